#include "Src/Mantaro/Dialogs/MailConf.h"

TMailConfForm::TMailConfForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMailConfForm"));
    setWindowTitle(QStringLiteral("SMTP Settings"));
}
