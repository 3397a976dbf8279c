#pragma once
// The five most recently opened or saved files, newest first.

#include <QString>
#include <array>

namespace kelvo {

inline constexpr int RECENT_FILE_COUNT = 5;
using RecentFileList = std::array<QString, RECENT_FILE_COUNT>; // "" is a free slot

// Puts `path` in slot 0 and moves the others down, the last dropping out;
// nothing happens when slot 0 already holds it. A copy further down stays,
// so a path can be listed twice. True when the list changed.
bool addRecentFile(RecentFileList& list, const QString& path);

// The menu caption of slot `index`: "&1 intro.as".
QString recentFileCaption(int index, const QString& path);

} // namespace kelvo
