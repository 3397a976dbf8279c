/*
 * Reads text metrics straight from TrueType files. load() finds the tables it needs through the
 * file's directory, then collects the em size, the heights, the advances by glyph and the map from
 * characters to glyphs. deviceFontMetrics() loads the four faces once and returns references into
 * a static array, and advance() joins the two lookups for one character.
 */
#include "Player/Display/DeviceFont.h"

#include <QFile>
#include <QString>

#include <array>
#include <mutex>

namespace flash {

namespace {

// The faces as Debian's Noto package installs them; a missing one falls
// back to the regular face, and no face at all to fixed proportions.
const char* const kFaceFiles[4] = {
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Italic.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-BoldItalic.ttf",
};
constexpr qint64 kMaxFaceBytes = 64 * 1024 * 1024;

// A read past the end returns 0 and clears ok, which is never set again, so load() can test it at
// loops and at the end instead of after each read. The bytes are held by reference and must
// outlive the reader.
struct Reader {
    const QByteArray& d;
    bool ok = true;
    std::uint32_t u(std::size_t at, int bytes)
    {
        if (at + static_cast<std::size_t>(bytes) > static_cast<std::size_t>(d.size())) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        // Font files are big-endian: the bytes 01 F4 give 500.
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(d[static_cast<qsizetype>(at) + i]);
        return v;
    }
    std::int16_t s16(std::size_t at) { return static_cast<std::int16_t>(u(at, 2)); }
};

DeviceFontMetrics load(const char* path)
{
    DeviceFontMetrics m;
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFaceBytes)
        return m;
    const QByteArray d = f.readAll();
    Reader r{d};
    std::size_t head = 0, hhea = 0, hmtx = 0, cmap = 0;
    const std::uint32_t tables = r.u(4, 2);
    for (std::uint32_t i = 0; i < tables && r.ok; ++i) {
        const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
        const std::uint32_t tag = r.u(rec, 4), at = r.u(rec + 8, 4);
        // Tags are four ASCII letters read as one number, 0x68656164 being "head"; the offsets
        // stored with them count from the start of the file.
        if (tag == 0x68656164)
            head = at;
        else if (tag == 0x68686561)
            hhea = at;
        else if (tag == 0x686d7478)
            hmtx = at;
        else if (tag == 0x636d6170)
            cmap = at;
    }
    if (!head || !hhea || !hmtx || !cmap || !r.ok)
        return m;
    // The lower bound keeps a zero em size away from callers that divide by it.
    m.unitsPerEm = std::max<std::uint32_t>(16, r.u(head + 18, 2));
    m.ascent = r.s16(hhea + 4);
    // The file stores the descender as negative below the baseline, so -200 becomes 200.
    m.descent = -r.s16(hhea + 6);
    const std::uint32_t metrics = r.u(hhea + 34, 2);
    for (std::uint32_t g = 0; g < metrics && r.ok; ++g)
        m.advances.push_back(static_cast<std::uint16_t>(r.u(hmtx + 4 * static_cast<std::size_t>(g), 2)));
    // The Unicode map: segments of format 4 (the basic plane).
    const std::uint32_t subtables = r.u(cmap + 2, 2);
    std::size_t map = 0;
    for (std::uint32_t i = 0; i < subtables && r.ok; ++i) {
        const std::size_t rec = cmap + 4 + 8 * static_cast<std::size_t>(i);
        if (r.u(rec, 2) == 3 && r.u(rec + 2, 2) == 1 && r.u(cmap + r.u(rec + 4, 4), 2) == 4)
            map = cmap + r.u(rec + 4, 4);
    }
    if (!map || m.advances.empty() || !r.ok)
        return m;
    const std::size_t segments = r.u(map + 6, 2) / 2;
    // The extra 2 skips a padding word after the end codes. With 3 segments, ends lie at map + 14,
    // starts at + 22, deltas at + 28 and offsets at + 34.
    const std::size_t ends = map + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                      offsets = deltas + 2 * segments;
    for (std::size_t s = 0; s < segments && r.ok; ++s) {
        const std::uint32_t first = r.u(starts + 2 * s, 2), last = r.u(ends + 2 * s, 2);
        const std::uint32_t delta = r.u(deltas + 2 * s, 2), offset = r.u(offsets + 2 * s, 2);
        // 0xffff belongs to the closing segment and maps no character.
        for (std::uint32_t c = first; c <= last && c != 0xffff && r.ok; ++c) {
            std::uint32_t g = 0;
            if (offset == 0) {
                // The sum wraps at 16 bits, which is how a delta goes downwards: 0x41 + 0xFFE3
                // gives glyph 0x24.
                g = (c + delta) & 0xffff;
            } else {
                // The offset counts from its own entry in the offsets array, not from the start of
                // the table. A 0 found there means no glyph and gets no delta.
                g = r.u(offsets + 2 * s + offset + 2 * (c - first), 2);
                if (g)
                    g = (g + delta) & 0xffff;
            }
            if (g)
                m.glyphs.emplace(c, static_cast<std::uint16_t>(g));
        }
    }
    m.valid = r.ok;
    return m;
}

} // namespace

double DeviceFontMetrics::advance(char32_t c) const
{
    const auto it = glyphs.find(c);
    if (it == glyphs.end() || advances.empty())
        return unitsPerEm / 2;
    // Glyphs beyond the last stored advance share it: with 3 advances, glyph 7 uses the third.
    return advances[std::min<std::size_t>(it->second, advances.size() - 1)];
}

const DeviceFontMetrics& deviceFontMetrics(bool bold, bool italic)
{
    static std::array<DeviceFontMetrics, 4> faces;
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < faces.size(); ++i)
            faces[i] = load(kFaceFiles[i]);
        // Runs after all four loads, so a styled face that failed can borrow the regular one; if
        // that failed too, each keeps what load() returned.
        for (DeviceFontMetrics& f : faces)
            if (!f.valid && faces[0].valid)
                f = faces[0];
    });
    return faces[(bold ? 1u : 0u) + (italic ? 2u : 0u)];
}

} // namespace flash
