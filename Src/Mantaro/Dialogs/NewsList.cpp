#include "Src/Mantaro/Dialogs/NewsList.h"

TfrmNews::TfrmNews(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmNews"));
    setWindowTitle(QStringLiteral("News"));
}
