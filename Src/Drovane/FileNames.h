#pragma once
// File names are bytes, and not every name is UTF-8; Platform/FileNames.h
// carries them through QStrings. Drovane's one addition: handing the player
// a movie by any name.

class TShockwaveFlash;

#include <filesystem>

namespace Vorlane::Mantaro::Drovane {

// Loads a movie file into a player by any name: the player opens names
// through Qt, which cannot spell the ones that are not UTF-8, so those are
// handed over as their bytes.
void SetPlayerMovie(TShockwaveFlash& player, const std::filesystem::path& path);

} // namespace Vorlane::Mantaro::Drovane
