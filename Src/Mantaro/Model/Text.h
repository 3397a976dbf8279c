#pragma once
// The program's fixed texts (titles, keys) are UTF-8 string views shared with
// the engine; the windows want QStrings.
#include <QString>
#include <string_view>

namespace mantaro {

inline QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace mantaro
