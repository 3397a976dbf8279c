#pragma once
// The program's fixed texts (titles, keys) are UTF-8 string views shared with
// the engine; the windows want QStrings.
#include "Engine/Constants.h"

#include <QString>
#include <string_view>

namespace mantaro {

inline QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Where the program's settings live.
inline QString registryKey() { return fromView(swf::PRODUCT_REGISTRY_KEY); }

} // namespace mantaro
