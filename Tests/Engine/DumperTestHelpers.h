#pragma once
// Shared by the extraction tests: a movie from the builder loaded the way the
// export dialog loads one, a scratch folder, and checks on written movies.

#include "Tests/Support/Corpus.h"
#include "Engine/Convert.h"
#include "Engine/Dumper.h"
#include "Engine/InputScript.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace dumptest {

using Bytes = std::vector<std::uint8_t>;

// Lists filled and bytes kept.
inline std::unique_ptr<CInputScript> load(const Bytes& movie)
{
    auto script = std::make_unique<CInputScript>();
    EXPECT_TRUE(script->ParseBuffer(movie, true, true));
    EXPECT_FALSE(script->m_walkOverrun);
    return script;
}
inline std::unique_ptr<CInputScript> load(const swf::SwfBuilder& b)
{
    return load(b.bytes());
}

inline Bytes readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t le16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

class ScratchDir {
public:
    ScratchDir() { EXPECT_TRUE(m_dir.isValid()); }
    std::filesystem::path file(const char* name) const
    {
        return std::filesystem::path(m_dir.path().toStdString()) / name;
    }
    // Nothing but the files written (no partial files left behind).
    std::size_t entries() const
    {
        const std::filesystem::path dir(m_dir.path().toStdString());
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }

private:
    QTemporaryDir m_dir;
};

// A movie file as the export dialog loads it: a compressed one is first
// inflated into the scratch folder. Null when it cannot be loaded.
inline std::unique_ptr<CInputScript> loadFile(const std::filesystem::path& movie, const std::filesystem::path& scratch)
{
    std::filesystem::path plain = movie;
    const Bytes head = readFile(movie);
    if (!head.empty() && head[0] == 'C') {
        plain = scratch / "inflated.swf";
        if (!swf::DecompressSwf(movie, plain))
            return nullptr;
    }
    auto script = std::make_unique<CInputScript>();
    if (!script->ParseFileKeep(plain))
        return nullptr;
    return script;
}

using testsupport::corpusDir;

// The codes of a movie's top-level tags, after checking that the movie
// loads, walks without overrun, declares its own size and ends with End.
inline std::vector<std::uint16_t> walkMovie(const Bytes& movie)
{
    std::vector<std::uint16_t> codes;
    CInputScript script;
    EXPECT_TRUE(script.ParseBuffer(movie, true, true));
    EXPECT_FALSE(script.m_walkOverrun);
    EXPECT_FALSE(script.Overrun());
    EXPECT_GE(movie.size(), 23u);
    if (movie.size() < 23)
        return codes;
    EXPECT_EQ(le32(movie, 4), movie.size());
    EXPECT_EQ(movie[movie.size() - 2], 0);
    EXPECT_EQ(movie[movie.size() - 1], 0);
    dump::TagView tag;
    for (std::uint32_t pos = script.m_fileStart; pos < movie.size() && dump::tagAt(movie, pos, tag); pos = tag.end) {
        codes.push_back(tag.code);
        if (tag.code == stagEnd) {
            EXPECT_EQ(tag.end, movie.size());
            break;
        }
    }
    return codes;
}

} // namespace dumptest
