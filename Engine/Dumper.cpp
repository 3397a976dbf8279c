/*
 * Turns a tag's offset into checked positions inside the movie's bytes, looks tags up by id or by
 * number, and writes finished parts to disk as one file.
 */
#include "Engine/Dumper.h"

#include "Platform/Core/AtomicFile.h"

namespace dump {

bool tagAt(std::span<const std::uint8_t> movie, std::uint32_t offset, TagView& tag)
{
    swf::TagHeader header;
    if (swf::frameTagAt(movie, offset, movie.size(), swf::TagTruncation::Refuse, header) != swf::TagFraming::Framed)
        return false;
    tag.code = header.code;
    tag.longHeader = header.longHeader;
    tag.header = offset;
    // A tag at offset 100 with a 6-byte header and 300 bytes of data gets body 106 and end 406.
    tag.body = offset + header.headerBytes;
    tag.end = tag.body + static_cast<std::uint32_t>(header.length);
    return true;
}

std::uint16_t tagId(std::span<const std::uint8_t> movie, const TagView& tag)
{
    if (tag.length() < 2)
        return 0;
    return swf::le16(movie.data() + tag.body);
}

DumpResult writeFile(const std::filesystem::path& path, std::initializer_list<std::span<const std::uint8_t>> parts)
{
    platform::AtomicFile file(path);
    if (!file.open())
        return DumpResult::failed(DUMP_ERR_CREATE_FILE);
    for (const auto& part : parts)
        file.write(part.data(), part.size());
    if (!file.ok() || !file.commit())
        return DumpResult::failed(DUMP_ERR_WRITE);
    return DumpResult::written();
}

} // namespace dump

std::uint32_t FindTagById(const CInputScript* pInputScript, const std::vector<std::uint32_t>& list, std::uint16_t id)
{
    const auto movie = pInputScript->Bytes();
    for (const std::uint32_t offset : list) {
        dump::TagView tag;
        // The length test matters for id 0: tagId also gives 0 for a body too short to hold an id,
        // and such a tag would otherwise match.
        if (dump::tagAt(movie, offset, tag) && tag.length() >= 2 && dump::tagId(movie, tag) == id)
            return offset;
    }
    return 0;
}

std::uint32_t FindTagOffset(const CInputScript* pInputScript, const std::vector<std::uint32_t>& list, std::uint16_t id)
{
    return FindTagById(pInputScript, list, id);
}

std::uint32_t GetTagOffsetAt(const std::vector<std::uint32_t>& list, std::uint32_t number)
{
    // Numbers count from 1, and 0 is refused because number - 1 would wrap around. With three
    // offsets, 3 gives list[2] and 4 gives 0.
    if (number == 0 || number > list.size())
        return 0;
    return list[number - 1];
}
