#pragma once
// The program's fixed texts (titles, keys) are UTF-8 string views shared with
// the engine; the windows want QStrings.
#include "Engine/Constants.h"

#include <QString>
#include <string_view>

namespace mantaro {

inline QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A folder's path as the window shows and compares it: without the slashes
// at its end (the root stays "/").
inline QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Where the program's settings live.
inline QString registryKey()
{
    return fromView(swf::PRODUCT_REGISTRY_KEY);
}

} // namespace mantaro
