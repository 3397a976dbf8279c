/*
 * Builds an empty main window with its object name, product title and starting size.
 */
#include "Main.h"

#include "Constants.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QString::fromUtf8(mantaro::PRODUCT_TITLE.data(), qsizetype(mantaro::PRODUCT_TITLE.size())));
    resize(900, 600);
}
