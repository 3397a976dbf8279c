#include "Src/Mantaro/Dialogs/AdvFind.h"

TfrmAdvFind::TfrmAdvFind(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmAdvFind"));
    setWindowTitle(QStringLiteral("Search"));
}
