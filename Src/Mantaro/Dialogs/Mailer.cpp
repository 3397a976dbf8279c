#include "Src/Mantaro/Dialogs/Mailer.h"

TSendMailForm::TSendMailForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSendMailForm"));
    setWindowTitle(QStringLiteral("Send mail"));
}
