// The movie buffer and the tag walk over arbitrary bytes: ParseFile with the
// walk (through an in-memory file), a caller's own GetTag loop over the kept
// bytes, and every recorded offset checked against the buffer.
//
// The signature and the length field are set from the input's own size for
// most inputs, so the fuzzer spends its time inside the tag stream; input
// byte 3 (the version) bit 7 keeps the header as given instead.

#include "Tests/Fuzz/FuzzSupport.h"
#include "Engine/InputScript.h"

#include <cstdint>
#include <vector>

namespace {

using fuzz::check;

void checkLists(const CInputScript& s, std::size_t size)
{
    for (const auto* list : {&s.m_DefineBitsList, &s.m_DefineBitsJPEG2List, &s.m_DefineBitsJPEG3List,
             &s.m_DefineBitsLosslessList, &s.m_DefineBitsLossless2List, &s.m_DefineSpriteList, &s.m_DefineSoundList,
             &s.m_SoundStreamHeadList, &s.m_SoundStreamBlockList, &s.m_EndList, &s.m_DefineVideoStreamList})
        for (const std::uint32_t at : *list)
            check(at + 2 <= size);
    for (const SHAPEINFO& i : s.ShapeList())
        check(i.m_tag.m_tagEnd <= size && i.m_tag.m_tagStart < i.m_tag.m_tagEnd);
    for (const PLACEOBJINFO& i : s.PlaceObjList())
        check(i.m_tag.m_tagEnd <= size);
    for (const VIDEOFRAMEINFO& i : s.VideoFrameList())
        check(i.m_tag.m_tagEnd <= size);
    for (const TEXTINFO& t : s.TextList())
        check(t.m_tagStart + 2 <= size && t.m_editedText == t.m_initialText);
    check(s.m_bgTag.m_tagEnd <= size && s.m_jpegTablesTag.m_tagEnd <= size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> movie = fuzz::movieOfOwnLength(data, size);

    // The file path, two calls as the extractors make them.
    static fuzz::MemoryFile memory("fuzz_walk");
    memory.replace(movie.data(), movie.size());
    const std::string& path = memory.path();
    CInputScript s;
    const bool walked = s.ParseFile(path, true);
    check(s.m_fileBuf.empty());
    const bool loaded = s.ParseFile(path, false);
    check(walked == loaded);
    if (!loaded)
        return 0;
    checkLists(s, s.m_fileBuf.size());

    // A caller's own loop, as the text-field editor copies tags.
    s.m_filePos = s.m_fileStart;
    for (std::size_t guard = 0; guard <= size && s.m_filePos < s.m_fileSize; ++guard) {
        const std::uint16_t code = s.GetTag();
        check(s.m_tagStart <= s.m_tagEnd && s.m_tagEnd <= s.m_fileSize);
        check(s.TagBytes(s.m_lastTag).size() == s.m_tagEnd - s.m_tagStart);
        if (code == stagDefineEditText) {
            RECT r;
            s.GetWord();
            s.GetRect(r);
            s.GetString();
        }
        if (code == stagEnd || s.Overrun())
            break;
        s.m_filePos = s.m_tagEnd;
    }

    // The same bytes from memory, walked and kept.
    CInputScript m;
    check(m.ParseBuffer(movie, true, true));
    checkLists(m, m.m_fileBuf.size());
    check(m.m_EndList.size() == s.m_EndList.size() && m.m_walkOverrun == s.m_walkOverrun);
    return 0;
}
