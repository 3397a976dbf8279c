#include "Src/Mantaro/Dialogs/TextEdit.h"

TTextEditForm::TTextEditForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TTextEditForm"));
    setWindowTitle(QStringLiteral("Text Fields Editor"));
}
