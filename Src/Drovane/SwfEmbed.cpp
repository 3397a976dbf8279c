#include "Src/Drovane/SwfEmbed.h"

#include "Engine/Inflate.h"
#include "Engine/MovieSignature.h"
#include "Engine/SwfRecords.h"
#include "Engine/SwfStream.h"
#include "Engine/SwfWriter.h"
#include "Engine/TagHeader.h"

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/TempArea.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace Vorlane::Mantaro::Drovane {

namespace {

constexpr std::size_t IdLength = sizeof(ANNOTATION_TAG_IDENTIFIER) - 1;

bool SameIdentifier(const std::uint8_t* bytes)
{
    for (std::size_t i = 0; i < IdLength; ++i)
        if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(ANNOTATION_TAG_IDENTIFIER[i])))
            return false;
    return true;
}

// Copies [from, to) of the open file into the output.
bool CopyRange(const swf::ReadOnlyFile& in, std::int64_t from, std::int64_t to, platform::AtomicFile& out)
{
    std::vector<std::uint8_t> buffer(1 << 16);
    while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(to - from, buffer.size()));
        if (in.readAt(static_cast<std::uint64_t>(from), buffer.data(), n) != n)
            return false;
        if (!out.write(buffer.data(), n))
            return false;
        from += static_cast<std::int64_t>(n);
    }
    return true;
}

// The plain copy of a compressed movie is scratch of our own, made again
// whenever it is lost: it is changed in place from `cut` on (the new tag,
// then `tail`) and its length field set, instead of written anew.
bool ChangeScratchCopy(const std::filesystem::path& file, std::int64_t cut, const std::vector<std::uint8_t>& tag,
    const std::vector<std::uint8_t>& tail)
{
    const std::uint64_t newSize = static_cast<std::uint64_t>(cut) + tag.size() + tail.size();
    if (newSize > 0xFFFFFFFFu)
        return false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::uint8_t length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<std::uint8_t>(newSize >> (8 * i));
    const auto at = static_cast<std::uint64_t>(cut);
    const bool ok = platform::writeAllAt(fd, tag.data(), tag.size(), at)
                    && platform::writeAllAt(fd, tail.data(), tail.size(), at + tag.size())
                    && ::ftruncate(fd, static_cast<off_t>(newSize)) == 0
                    && platform::writeAllAt(fd, length, sizeof length, 4);
    return ::close(fd) == 0 && ok;
}

void RemoveQuietly(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

} // namespace

TSwfEmbed::TSwfEmbed() = default;

TSwfEmbed::~TSwfEmbed()
{
    Close();
    DropWorkFile();
}

void TSwfEmbed::SetMovie(const std::filesystem::path& FileName)
{
    if (FileName != m_MovieName) {
        Close();
        DropWorkFile();
    }
    m_MovieName = FileName;
    m_Scanned = false;
    m_MovieFault.clear();
}

bool TSwfEmbed::WorkFileCurrent() const
{
    std::error_code ec;
    return !m_WorkSource.empty() && m_WorkSource == m_MovieName && std::filesystem::exists(m_WorkFileName, ec)
           && std::filesystem::file_size(m_MovieName, ec) == m_WorkSourceSize && !ec
           && std::filesystem::last_write_time(m_MovieName, ec) == m_WorkSourceTime && !ec;
}

void TSwfEmbed::StampWorkFile()
{
    std::error_code ec;
    m_WorkSource = m_MovieName;
    m_WorkSourceSize = std::filesystem::file_size(m_MovieName, ec);
    m_WorkSourceTime = std::filesystem::last_write_time(m_MovieName, ec);
    if (ec)
        m_WorkSource.clear();
}

bool TSwfEmbed::Open()
{
    if (m_SwfStream)
        return true; // still open from the scan before
    if (m_MovieName.empty())
        return false;
    const swf::TSWFFileKind kind = TSwfParser(m_MovieName).GetFileKind();
    if (kind != swf::skSWF && kind != swf::skCSWF)
        return false;
    // Saving packs the movie again the way it came: only zlib can be
    // written back, so an LZMA movie is refused before anything is touched.
    std::uint8_t head[3] = {};
    const std::size_t got = swf::ReadOnlyFile(m_MovieName).readAt(0, head, sizeof head);
    if (swf::hasMovieSignature({head, got}, {swf::MoviePacking::Lzma})) {
        m_MovieFault = "it is packed with LZMA, which cannot be written back (only movies packed with zlib or not "
                       "packed can keep annotations)";
        return false;
    }
    m_SourceCompressed = kind == swf::skCSWF;
    if (m_SourceCompressed) {
        if (!WorkFileCurrent()) {
            DropWorkFile();
            m_WorkFileName = platform::TempArea::uniqueFile("DV_", ".swf");
            if (m_WorkFileName.empty())
                return false;
            swf::ConvertStatus status;
            // A body that breaks off would be saved back shorter: refused.
            // The copy is scratch, made again when lost: no wait for the disk.
            if (!DecompressSwf(m_MovieName, m_WorkFileName, &status, false) || status.truncated) {
                DropWorkFile();
                return false;
            }
            StampWorkFile();
        }
    } else {
        DropWorkFile();
        m_WorkFileName = m_MovieName;
    }
    m_SwfStream = std::make_unique<swf::ReadOnlyFile>(m_WorkFileName);
    if (!m_SwfStream->isOpen()) {
        Close();
        DropWorkFile();
        return false;
    }
    return true;
}

void TSwfEmbed::Close()
{
    m_SwfStream.reset();
    m_Window.clear();
    m_WindowStart = -1;
}

void TSwfEmbed::DropWorkFile()
{
    if (!m_WorkFileName.empty() && m_WorkFileName != m_MovieName)
        RemoveQuietly(m_WorkFileName);
    m_WorkFileName.clear();
    m_WorkSource.clear();
}

std::size_t TSwfEmbed::ReadBuffered(std::int64_t pos, std::uint8_t* out, std::size_t n)
{
    // Small: tags of pictures and sounds are often larger than a window, and
    // a header past the window costs a whole window's read.
    constexpr std::size_t WindowSize = 1 << 12;
    const auto inWindow = [&] {
        return m_WindowStart >= 0 && pos >= m_WindowStart
               && pos + static_cast<std::int64_t>(n) <= m_WindowStart + static_cast<std::int64_t>(m_Window.size());
    };
    if (!inWindow()) {
        m_Window.resize(WindowSize);
        m_Window.resize(m_SwfStream->readAt(static_cast<std::uint64_t>(pos), m_Window.data(), WindowSize));
        m_WindowStart = pos;
    }
    const std::size_t offset = static_cast<std::size_t>(pos - m_WindowStart);
    const std::size_t got = std::min(n, m_Window.size() - std::min(offset, m_Window.size()));
    std::copy_n(m_Window.begin() + static_cast<std::ptrdiff_t>(offset), got, out);
    return got;
}

bool TSwfEmbed::Scan()
{
    if (!ReadHeader() || !FindAnnotationTag())
        return false;
    m_Scanned = true;
    return true;
}

bool TSwfEmbed::ReadHeader()
{
    std::uint8_t head[50] = {};
    const std::size_t got = m_SwfStream->readAt(0, head, sizeof head);
    if (got < 8 || !swf::hasMovieSignature({head, got}, {swf::MoviePacking::Plain}))
        return false; // code 1
    const std::uint32_t declared = swf::le32(head + 4);
    if (declared != m_SwfStream->size())
        return false; // code 2
    swf::SwfReader r(std::span<const std::uint8_t>(head, got));
    r.skip(8);
    swf::readRect(r); // the stage
    r.skip(4);        // frame rate and count
    if (r.overrun())
        return false;
    m_FirstTag = static_cast<std::int64_t>(r.pos());
    return true;
}

bool TSwfEmbed::FindAnnotationTag()
{
    m_TagStart = m_PayloadStart = m_PayloadLength = m_TagEnd = m_EndTagStart = 0;
    m_Compressed = 0;
    m_WalkedToEnd = false;
    const std::int64_t size = static_cast<std::int64_t>(m_SwfStream->size());
    std::int64_t pos = m_FirstTag;
    while (pos < size) {
        const std::int64_t tagStart = pos;
        std::uint8_t h[6];
        const std::size_t got = ReadBuffered(pos, h, sizeof h);
        if (got < 2)
            return m_EndTagStart != 0;
        // A tag that runs past the end: damage (or bytes after the last
        // End tag, where the walk may stop).
        swf::TagHeader tag;
        if (swf::frameTag({h, got}, static_cast<std::uint64_t>(size - pos), swf::TagTruncation::Refuse, tag)
            != swf::TagFraming::Framed)
            return m_EndTagStart != 0;
        const unsigned code = tag.code;
        const auto length = static_cast<std::int64_t>(tag.length);
        const std::int64_t bodyStart = pos + tag.headerBytes;
        if (code == ANNOTATION_TAG_CODE && length >= static_cast<std::int64_t>(IdLength) + 1) {
            std::uint8_t body[IdLength + 1];
            if (ReadBuffered(bodyStart, body, sizeof body) != sizeof body)
                return false;
            if (SameIdentifier(body)) {
                m_Compressed = body[IdLength];
                m_TagStart = tagStart;
                m_PayloadStart = bodyStart + static_cast<std::int64_t>(IdLength) + 1;
                m_PayloadLength = length - static_cast<std::int64_t>(IdLength + 1);
                m_TagEnd = bodyStart + length;
                return true;
            }
        }
        if (code == 0)
            m_EndTagStart = tagStart;
        pos = bodyStart + length;
        if (OnProgress)
            OnProgress(pos, size);
    }
    m_WalkedToEnd = pos == size;
    return true;
}

bool TSwfEmbed::Prepare()
{
    if (m_Scanned)
        return m_PayloadStart != 0;
    if (!Open())
        return false;
    const bool scanned = Scan();
    Close();
    return scanned && m_PayloadStart != 0;
}

vcl::TMemoryStream* TSwfEmbed::GetAnnotationStream()
{
    if (m_MemStream) {
        m_MemStream->Rewind();
        return m_MemStream.get();
    }
    if (!Open())
        return nullptr;
    if (!Scan()) {
        Close();
        return nullptr;
    }
    std::vector<std::uint8_t> data;
    if (m_PayloadStart != 0) {
        // A tag too short for its end marker holds what there is.
        const std::int64_t n = std::max<std::int64_t>(0, m_PayloadLength - 4);
        if (static_cast<std::uint64_t>(n) > ANNOTATION_INFLATE_CAP) {
            Close();
            return nullptr;
        }
        data.resize(static_cast<std::size_t>(n));
        if (n > 0
            && m_SwfStream->readAt(static_cast<std::uint64_t>(m_PayloadStart), data.data(), data.size())
                   != data.size()) {
            Close();
            return nullptr;
        }
        if (m_Compressed) {
            swf::InflateOutcome outcome;
            data = swf::inflateBytes(data, ANNOTATION_INFLATE_CAP, &outcome);
            if (!outcome.ended || outcome.damaged || outcome.capped) {
                Close();
                return nullptr;
            }
        }
    }
    Close();
    m_MemStream = std::make_unique<vcl::TMemoryStream>(std::move(data));
    return m_MemStream.get();
}

bool TSwfEmbed::WriteTag(const std::vector<std::uint8_t>& data)
{
    m_MovieFault.clear();
    m_KeptCopyFault.clear();
    if (!Open())
        return false; // the movie disappeared
    // The places are taken from the file as it is now.
    if (!Scan()) {
        m_MovieFault = "its header or its tags are damaged";
        Close();
        return false;
    }
    const bool tagFound = m_PayloadStart != 0;
    if (data.empty() && !tagFound) {
        Close();
        return true; // nothing to store, nothing to remove
    }
    // Without a tag or an End tag the new tag goes after the last tag, when
    // the tags were walked to the file's end; anywhere else is no safe place.
    if (!tagFound && m_EndTagStart == 0 && !m_WalkedToEnd) {
        m_MovieFault = "it has no End tag and its last tag is damaged, so there is no safe place for the annotations";
        Close();
        return false;
    }
    std::vector<std::uint8_t> payload;
    std::uint8_t flag = 0;
    if (!m_SourceCompressed && data.size() > ANNOTATION_RAW_LIMIT) {
        bool ok = false;
        payload = swf::deflateBytes(data, 6, &ok);
        if (ok)
            flag = 1;
    }
    if (!flag)
        payload = data;

    const std::int64_t size = static_cast<std::int64_t>(m_SwfStream->size());
    const std::int64_t insert = m_EndTagStart != 0 ? m_EndTagStart : size;
    const std::int64_t cut = tagFound ? m_TagStart : insert;
    const std::int64_t resume = tagFound ? m_TagEnd : insert;
    // The tag as it is written: always the long form, as every annotated
    // movie written so far has it, so a tag of the same annotations keeps
    // the same bytes. No tag for empty data.
    std::vector<std::uint8_t> tag;
    if (!data.empty()) {
        const auto header =
            swf::encodeTagHeader(ANNOTATION_TAG_CODE, IdLength + payload.size() + 5, swf::TagForm::Long);
        if (!header) {
            m_MovieFault = "the annotations are too large for one tag";
            Close();
            if (m_SourceCompressed)
                DropWorkFile();
            return false;
        }
        swf::SwfWriter w;
        w.bytes(header->span());
        w.bytes(std::string_view(ANNOTATION_TAG_IDENTIFIER, IdLength));
        w.u8(flag);
        w.bytes(payload);
        w.u32(ANNOTATION_TAG_TRAILER);
        tag = w.take();
    }
    bool ok = true;
    if (m_SourceCompressed) {
        // What follows the changed place, usually no more than the End tag.
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - resume));
        ok = m_SwfStream->readAt(static_cast<std::uint64_t>(resume), tail.data(), tail.size()) == tail.size();
        Close();
        ok = ok && ChangeScratchCopy(m_WorkFileName, cut, tag, tail);
    } else {
        platform::AtomicFile out(m_WorkFileName);
        ok = out.open() && CopyRange(*m_SwfStream, 0, cut, out) && out.write(tag.data(), tag.size())
             && CopyRange(*m_SwfStream, resume, size, out);
        const std::uint64_t newSize = out.written();
        ok = ok && newSize <= 0xFFFFFFFFu && out.seek(4) && out.put32(static_cast<std::uint32_t>(newSize))
             && out.commit();
        if (!out.keptCopy().empty())
            m_KeptCopyFault = out.error();
    }
    Close();
    if (ok && m_SourceCompressed) {
        swf::ConvertStatus status;
        if (CompressSwf(m_WorkFileName, m_MovieName, 6, &status)) {
            StampWorkFile(); // the plain copy is the saved movie's
            return true;
        }
        if (platform::finishInterruptedWrites(m_MovieName) == false) {
            // Cut off in the movie itself: its complete copy waits in the journal.
            m_KeptCopyFault = status.text;
            DropWorkFile();
            return false;
        }
        // The movie stays readable, though uncompressed; it is replaced,
        // never deleted first.
        swf::ReadOnlyFile plain(m_WorkFileName);
        platform::AtomicFile out(m_MovieName);
        ok = plain.isOpen() && out.open() && CopyRange(plain, 0, static_cast<std::int64_t>(plain.size()), out)
             && out.commit();
        if (!out.keptCopy().empty())
            m_KeptCopyFault = out.error();
    }
    // The plain copy may now hold what the movie does not.
    if (m_SourceCompressed)
        DropWorkFile();
    return ok;
}

bool TSwfEmbed::Commit(bool Write)
{
    if (!m_MemStream)
        return false;
    bool ok = true;
    if (Write)
        ok = WriteTag(m_MemStream->Bytes());
    m_MemStream.reset();
    Close();
    m_Scanned = false;
    return ok;
}

TSaveFault TSwfEmbed::WriteAnnotations(const std::filesystem::path& movie, std::span<const std::uint8_t> data)
{
    SetMovie(movie);
    m_KeptCopyFault.clear();
    bool ok = GetAnnotationStream() != nullptr;
    if (ok)
        ok = WriteTag(std::vector<std::uint8_t>(data.begin(), data.end()));
    m_MemStream.reset();
    Close();
    m_Scanned = false;
    if (ok)
        return {};
    if (!m_KeptCopyFault.empty())
        return {TSaveFault::Kind::KeptCopy, m_KeptCopyFault};
    if (!m_MovieFault.empty())
        return {TSaveFault::Kind::Movie, m_MovieFault};
    return {TSaveFault::Kind::Place, {}};
}

} // namespace Vorlane::Mantaro::Drovane
