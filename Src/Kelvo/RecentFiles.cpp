/*
 * Keeps the recent-file list in order and builds its menu captions.
 */
#include "Src/Kelvo/RecentFiles.h"

#include <QFileInfo>

namespace kelvo {

bool addRecentFile(RecentFileList& list, const QString& path)
{
    if (list[0] == path)
        return false;
    // Runs from the end so that each slot is copied before it is overwritten.
    for (int i = RECENT_FILE_COUNT - 1; i > 0; --i)
        list[std::size_t(i)] = list[std::size_t(i - 1)];
    list[0] = path;
    return true;
}

QString recentFileCaption(int index, const QString& path)
{
    return QStringLiteral("&%1 %2").arg(index + 1).arg(QFileInfo(path).fileName());
}

} // namespace kelvo
