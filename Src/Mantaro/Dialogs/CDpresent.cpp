#include "Src/Mantaro/Dialogs/CDpresent.h"

TCDPresentForm::TCDPresentForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCDPresentForm"));
    setWindowTitle(QStringLiteral("Autorun CD files"));
}
