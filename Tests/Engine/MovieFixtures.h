#pragma once
// Tiny movies written bit by bit for the header, kind and conversion tests.

#include "Tests/Support/MovieBytes.h"
#include "Tools/Fixtures/PeBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>
#include <optional>
#include <stdexcept>
#include <zlib.h>

namespace fixtures {

// The file and executable helpers the kind and conversion tests use beside
// the movies, so that one `using namespace fixtures;` brings them all.
using testsupport::Bytes;
using testsupport::EnhancedProjectorBytes;
using testsupport::ProjectorBytes;
using testsupport::PutLe32;
using testsupport::ReadFile;
using testsupport::StubBytes;
using testsupport::WriteFile;

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder()
    {
        std::string t = (std::filesystem::temp_directory_path() / "mzr-engine-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp");
        m_dir = t;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const
    {
        const std::filesystem::path p = m_dir / name;
        testsupport::WriteFile(p, bytes);
        return p;
    }
    std::filesystem::path path(const std::string& name) const { return m_dir / name; }
    const std::filesystem::path& dir() const { return m_dir; }
    // Every entry's name, sorted: what a failed call left behind.
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

private:
    std::filesystem::path m_dir;
};

class BitWriter {
public:
    void bits(std::uint32_t value, unsigned n)
    {
        for (unsigned i = n; i-- > 0;) {
            m_acc = static_cast<std::uint8_t>((m_acc << 1) | ((value >> i) & 1));
            if (++m_count == 8)
                flush();
        }
    }
    void pad()
    {
        while (m_count)
            bits(0, 1);
    }
    void byte(std::uint8_t v)
    {
        pad();
        out.push_back(v);
    }
    void u16(std::uint16_t v)
    {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    Bytes out;

private:
    void flush()
    {
        out.push_back(m_acc);
        m_acc = 0;
        m_count = 0;
    }
    std::uint8_t m_acc = 0;
    unsigned m_count = 0;
};

struct Header {
    std::uint8_t version = 6;
    std::int32_t xmin = 0, xmax = 11000, ymin = 0, ymax = 8000;
    unsigned fieldBits = 16;     // RECT field size
    std::uint16_t rate = 0x0C00; // 8.8: integer byte high
    std::uint16_t frames = 1;
    std::optional<std::uint32_t> lengthField = std::nullopt; // default: the file's size
    std::optional<std::uint32_t> background = std::nullopt;  // 0x00BBGGRR: a SetBackgroundColor first tag
    std::size_t padding = 0;                                 // bytes of an unknown tag's body, to make the movie bigger
};

// "FWS", version, length, RECT, rate, frames, tags, End.
inline Bytes PlainMovie(const Header& h)
{
    BitWriter w;
    for (char c : {'F', 'W', 'S'})
        w.byte(static_cast<std::uint8_t>(c));
    w.byte(h.version);
    w.u16(0);
    w.u16(0);
    w.bits(h.fieldBits, 5);
    for (std::int32_t v : {h.xmin, h.xmax, h.ymin, h.ymax})
        w.bits(static_cast<std::uint32_t>(v), h.fieldBits);
    w.pad();
    w.byte(static_cast<std::uint8_t>(h.rate));
    w.byte(static_cast<std::uint8_t>(h.rate >> 8));
    w.u16(h.frames);
    if (h.background) {
        w.u16(0x0243);
        w.byte(static_cast<std::uint8_t>(*h.background));
        w.byte(static_cast<std::uint8_t>(*h.background >> 8));
        w.byte(static_cast<std::uint8_t>(*h.background >> 16));
    }
    if (h.padding) {
        w.u16(static_cast<std::uint16_t>((777 % 1024) << 6 | 0x3F)); // long tag of an unknown code
        const auto len = static_cast<std::uint32_t>(h.padding);
        w.u16(static_cast<std::uint16_t>(len));
        w.u16(static_cast<std::uint16_t>(len >> 16));
        std::uint32_t x = 7;
        for (std::size_t i = 0; i < h.padding; ++i) {
            x = x * 1664525u + 1013904223u;
            // Half text-like, half noise: compressible but not trivially.
            w.byte(static_cast<std::uint8_t>(i % 512 < 256 ? 'a' + (x >> 28) : x >> 24));
        }
    }
    w.u16(0x0040); // ShowFrame
    w.u16(0);      // End
    Bytes b = w.out;
    testsupport::PutLe32(b, 4, h.lengthField.value_or(static_cast<std::uint32_t>(b.size())));
    return b;
}

// The movie compressed as a "CWS" file: header with the plain length, then
// one zlib stream of bytes 8 onwards.
inline Bytes Compress(const Bytes& plain, int level = 6)
{
    return testsupport::CompressMovie(plain, level);
}

// The movie packed with LZMA as a "ZWS" file.
inline Bytes LzmaPack(const Bytes& plain)
{
    return testsupport::LzmaPackMovie(plain);
}

// A projector without a trailer: `offset` stub bytes, then the movie.
inline Bytes MovieAt(std::size_t offset, const Bytes& movie)
{
    Bytes b = testsupport::StubBytes(offset);
    b.insert(b.end(), movie.begin(), movie.end());
    return b;
}

// The bytes with a projector trailer of the given length appended.
inline Bytes Trailer(Bytes b, std::int32_t length)
{
    const std::size_t at = b.size();
    b.resize(at + 8);
    testsupport::PutLe32(b, at, 0xFA123456);
    testsupport::PutLe32(b, at + 4, static_cast<std::uint32_t>(length));
    return b;
}

inline Bytes Signature(const char* sig, std::size_t size)
{
    Bytes b(size, 0);
    for (std::size_t i = 0; i < 3 && i < size; ++i)
        b[i] = static_cast<std::uint8_t>(sig[i]);
    return b;
}

} // namespace fixtures
