#include "Src/Drovane/FileNames.h"

#include "Platform/FileNames.h"
#include "Player/Widget/ShockwaveFlash.h"

#include <fstream>
#include <iterator>

namespace Vorlane::Mantaro::Drovane {

QString NameFromBytes(const std::string& bytes)
{
    return platform::decodeFileName(QByteArray::fromStdString(bytes));
}

std::string NameToBytes(const QString& name)
{
    return platform::encodeFileName(name).toStdString();
}

QString ShownName(const QString& name)
{
    return platform::displayFileName(name);
}

bool IsPlainName(const QString& name)
{
    return !platform::hasForeignBytes(name);
}

void SetPlayerMovie(TShockwaveFlash& player, const std::filesystem::path& path)
{
    const QString name = NameOf(path);
    if (IsPlainName(name)) {
        player.setMovie(name);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    player.setMovieData(QByteArray(bytes.data(), qsizetype(bytes.size())), ShownName(name));
}

} // namespace Vorlane::Mantaro::Drovane
