/*
 * Gives the search window its object name and its title.
 */
#include "AdvFind.h"

TfrmAdvFind::TfrmAdvFind(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmAdvFind"));
    setWindowTitle(QStringLiteral("Search"));
}
