#include "Src/Drovane/FileNames.h"

#include "Player/ShockwaveFlash.h"
#include "Vcl/GraphicManager/Canvas.h"

#include <fstream>
#include <iterator>

namespace Vorlane::Mantaro::Drovane {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool IsEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at `i` and its code point; 0 when
// the bytes there are not one.
std::size_t Utf8Sequence(const std::string& s, std::size_t i, char32_t& cp)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        n = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString NameFromBytes(const std::string& bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = Utf8Sequence(bytes, i, cp);
        if (n == 0) {
            out.append(QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        out.append(QString::fromUcs4(&cp, 1));
        i += n;
    }
    return out;
}

std::string NameToBytes(const QString& name)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool pairs = QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        if (!pairs && IsEscape(c)) {
            out.push_back(static_cast<char>(c - EscapeBase));
            continue;
        }
        const QString one = pairs ? name.mid(i++, 2) : QString(QChar(c));
        out += one.toStdString();
    }
    return out;
}

QString ShownName(const QString& name)
{
    return VCL::TextFrom8Bit(NameToBytes(name));
}

bool IsPlainName(const QString& name)
{
    for (const QChar c : name)
        if (IsEscape(c.unicode()))
            return false;
    return true;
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
