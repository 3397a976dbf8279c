#pragma once
// File names are bytes, and not every name is UTF-8 (a name written under a
// Western code page, say). A name travels through the windows as a QString
// that carries each byte that is not part of valid UTF-8 as one of the code
// points U+DC80..U+DCFF, so that every name comes back to its bytes.

#include <QString>

class TShockwaveFlash;

#include <filesystem>
#include <string>

namespace Vorlane::Mantaro::Drovane {

QString NameFromBytes(const std::string& bytes);
std::string NameToBytes(const QString& name);

inline QString NameOf(const std::filesystem::path& p) { return NameFromBytes(p.native()); }
inline std::filesystem::path PathOf(const QString& name) { return std::filesystem::path(NameToBytes(name)); }

// A name for people: bytes that are not UTF-8 read as the Western code page.
QString ShownName(const QString& name);

// True when the name's bytes are valid UTF-8 (Qt's own file classes open it).
bool IsPlainName(const QString& name);

// Loads a movie file into a player by any name: the player opens names
// through Qt, which cannot spell the ones that are not UTF-8, so those are
// handed over as their bytes.
void SetPlayerMovie(TShockwaveFlash& player, const std::filesystem::path& path);

} // namespace Vorlane::Mantaro::Drovane
