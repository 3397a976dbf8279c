#include "Src/Mantaro/Dialogs/Props.h"

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPropertiesForm"));
    setWindowTitle(QStringLiteral("Properties"));
}
