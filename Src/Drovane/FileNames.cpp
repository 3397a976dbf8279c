/*
 * Picks between two ways of loading a movie into the player: by its name, or as contents read into
 * memory here.
 */
#include "Src/Drovane/FileNames.h"

#include "Platform/FileNames.h"
#include "Player/Widget/ShockwaveFlash.h"

#include <fstream>
#include <iterator>

namespace Vorlane::Mantaro::Drovane {

void SetPlayerMovie(TShockwaveFlash& player, const std::filesystem::path& path)
{
    const QString name = platform::fromFsPath(path);
    if (!platform::hasForeignBytes(name)) {
        player.setMovie(name);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // Without opening, the stream yields no bytes, and the player then gets an empty array.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    player.setMovieData(QByteArray(bytes.data(), qsizetype(bytes.size())), platform::displayFileName(name));
}

} // namespace Vorlane::Mantaro::Drovane
