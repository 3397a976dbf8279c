#include "Src/Mantaro/Dialogs/Publish.h"

TPublishForm::TPublishForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPublishForm"));
    setWindowTitle(QStringLiteral("Web publish"));
}
