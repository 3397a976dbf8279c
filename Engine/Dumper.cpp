#include "Engine/Dumper.h"

#include "Platform/Core/AtomicFile.h"

namespace dump {

bool tagAt(std::span<const std::uint8_t> movie, std::uint32_t offset, TagView& tag)
{
    if (offset >= movie.size())
        return false;
    swf::SwfReader r(movie);
    r.seek(offset);
    const std::uint16_t header = r.u16();
    std::uint32_t length = header & 0x3f;
    tag.longHeader = length == 0x3f;
    if (tag.longHeader)
        length = r.u32();
    if (r.overrun() || length > r.remaining())
        return false;
    tag.code = static_cast<std::uint16_t>(header >> 6);
    tag.header = offset;
    tag.body = static_cast<std::uint32_t>(r.pos());
    tag.end = tag.body + length;
    return true;
}

std::uint16_t tagId(std::span<const std::uint8_t> movie, const TagView& tag)
{
    if (tag.length() < 2)
        return 0;
    return static_cast<std::uint16_t>(movie[tag.body] | (movie[tag.body + 1] << 8));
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
    if (number == 0 || number > list.size())
        return 0;
    return list[number - 1];
}
