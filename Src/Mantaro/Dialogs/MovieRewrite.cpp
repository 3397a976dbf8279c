/*
 * Makes changed copies of SWF movies in memory, writes them to disk, and converts movie text to
 * and from QString. Both rewriters use a CInputScript as reader and writer at once: m_filePos
 * moves through the input while the Put calls append to a MemorySink. What does not change is
 * copied byte for byte, and the file length at offset 4 is patched last, once the new size is
 * known. A rewriter returns no value when the input does not fit what it expects, so the caller
 * never gets half a movie. writeMovie then stores such a buffer plain or compressed.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/MovieRewrite.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

#include <QFile>

#include "Engine/Convert.h"
#include "Engine/InputScript.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/TempArea.h"
#include "Engine/SwfWriter.h"

namespace mantaro::rewrite {

namespace {

// SWF measures in twentieths of a pixel, so a width of 550 pixels is stored as 11000.
constexpr std::uint32_t TWIPS = 20;

// Stores the value with its lowest byte first, as SWF does: 0x00012345 becomes 45 23 01 00. The
// caller makes sure that four bytes exist from `at` on.
void patch32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies the movie's tags to `out`, writing the changed edit texts anew.
class EditTextWriter {
public:
    // `changed` must be sorted by m_tagStart without duplicates, and it points into the script's
    // text list, which therefore has to stay unchanged while the writer lives.
    EditTextWriter(CInputScript& script, std::vector<const TEXTINFO*> changed)
        : m_s(script), m_changed(std::move(changed))
    {
        m_s.SetOutput(&m_out);
    }
    // The sink is a member of this object, so the script must let go of it before it is destroyed.
    ~EditTextWriter() { m_s.SetOutput(nullptr); }

    std::optional<std::vector<std::uint8_t>> run()
    {
        const std::span<const std::uint8_t> bytes = m_s.Bytes();
        // An overrun left from earlier reading would make the first check in copyTags fail.
        m_s.m_overrun = false;
        m_s.PutBytes(bytes.data(), m_s.m_fileStart);
        m_s.m_filePos = m_s.m_fileStart;
        // Reaching the end is not enough: m_next must have passed the whole list, or an edit would
        // be lost without notice.
        if (!copyTags(static_cast<std::uint32_t>(bytes.size())) || m_next != m_changed.size() || !m_s.OutOk())
            return std::nullopt;
        std::vector<std::uint8_t> result = m_out.take();
        // The length field has 32 bits and occupies bytes 4 to 7, which gives both limits.
        if (result.size() > 0xFFFFFFFFu || result.size() < 8)
            return std::nullopt;
        patch32(result, 4, static_cast<std::uint32_t>(result.size()));
        return result;
    }

private:
    void copyRaw(std::uint32_t from, std::uint32_t to)
    {
        if (to > from)
            m_s.PutBytes(m_s.Bytes().data() + from, to - from);
    }

    // The tags from the read position up to `limit`: whole tags until no
    // changed field lies before `limit`, then the rest as it is.
    bool copyTags(std::uint32_t limit)
    {
        // m_next is shared with the nested calls for sprites, so edits written inside a sprite are
        // already done when the outer level goes on.
        while (m_next < m_changed.size() && m_changed[m_next]->m_tagStart < limit) {
            const std::uint32_t start = m_s.m_filePos;
            const std::uint16_t code = m_s.GetTag();
            const std::uint32_t end = m_s.m_tagEnd;
            // A tag must end after it starts and within its container. The first keeps the loop
            // moving forward, the second stops a damaged length from reaching into what follows
            // the sprite.
            if (m_s.Overrun() || end > limit || end <= start)
                return false;
            const std::uint32_t target = m_changed[m_next]->m_tagStart;
            if (target < start)
                return false; // the record lies inside a tag already copied
            // The next edit lies behind this tag. With tags at 100 to 150 and 150 to 200 and an
            // edit at 150, the first is copied whole and the second is rewritten.
            if (target >= end) {
                copyRaw(start, end);
            } else if (target == start && code == stagDefineEditText) {
                if (!writeEditText(*m_changed[m_next], end))
                    return false;
                ++m_next;
            } else if (code == stagDefineSprite) {
                // The edit lies within this sprite, so its tags are walked in turn. Copying it raw
                // would keep the old text.
                if (!copySprite(end))
                    return false;
            } else {
                return false;
            }
            // The branches leave the read position at different places: a raw copy does not move
            // it beyond the tag header. The next tag starts at `end` in each case.
            m_s.m_filePos = end;
        }
        if (m_s.m_filePos > limit)
            return false;
        copyRaw(m_s.m_filePos, limit);
        m_s.m_filePos = limit;
        return true;
    }

    // A sprite holding a changed field: its id and frame count, then its own
    // tags, under a long header whose length is set afterwards.
    bool copySprite(std::uint32_t end)
    {
        const std::uint32_t header = m_s.BeginLongTag(stagDefineSprite);
        // GetTag has already read the tag header, so these four bytes are the two 16-bit values,
        // id and frame count.
        const std::uint32_t inner = m_s.m_filePos + 4;
        if (inner > end)
            return false;
        copyRaw(m_s.m_filePos, inner);
        m_s.m_filePos = inner;
        if (!copyTags(end))
            return false;
        return m_s.EndLongTag(header, stagDefineSprite);
    }

    bool writeEditText(const TEXTINFO& ti, std::uint32_t end)
    {
        const std::uint32_t header = m_s.BeginLongTag(stagDefineEditText);

        const std::uint16_t id = m_s.GetWord();
        RECT bounds;
        m_s.GetRect(bounds);
        const std::uint16_t flags = m_s.GetWord();
        // Id and flags must match what was parsed earlier. A difference means that this is not the
        // record the edit belongs to.
        if (m_s.Overrun() || id != ti.m_TextID || flags != ti.m_Flags)
            return false;
        // A field that had no text gets the flag once there is some to write. A field that had
        // text keeps the flag even when emptied, and then an empty string is written. Reading
        // below goes by `flags`, writing by `written`.
        std::uint16_t written = flags;
        if (!(flags & ETF_HAS_TEXT) && !ti.m_editedText.empty())
            written |= ETF_HAS_TEXT;
        m_s.PutWord(id);
        if (!m_s.PutRect(bounds))
            return false;
        m_s.PutWord(written);

        // The optional fields between the flags and the variable name, as
        // they are.
        const std::uint32_t fieldsStart = m_s.m_filePos;
        // These reads only move the position, to find where the variable name ends. Their order
        // and sizes follow the record, and skipping one would shift all that come after it.
        if (flags & ETF_HAS_FONT)
            m_s.GetWord();
        if (flags & ETF_HAS_FONT_CLASS)
            m_s.GetString();
        // One word follows for either way of naming a font, so it is read once even if both flags
        // are set.
        if (flags & (ETF_HAS_FONT | ETF_HAS_FONT_CLASS))
            m_s.GetWord();
        if (flags & ETF_HAS_TEXT_COLOR)
            m_s.GetDWord();
        if (flags & ETF_HAS_MAX_LENGTH)
            m_s.GetWord();
        if (flags & ETF_HAS_LAYOUT) {
            m_s.GetByte();
            m_s.GetDWord();
            m_s.GetDWord();
        }
        m_s.GetString(); // the variable name
        const std::uint32_t nameEnd = m_s.m_filePos;
        // The old text is stepped over so that the bounds check covers it too. It lies behind
        // nameEnd and is thus left out of the copy.
        if (flags & ETF_HAS_TEXT)
            m_s.GetString();
        if (m_s.Overrun() || m_s.m_filePos > end)
            return false;
        copyRaw(fieldsStart, nameEnd);
        if (written & ETF_HAS_TEXT) {
            // A NUL would end the field early.
            std::string text = ti.m_editedText;
            text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            m_s.PutString(text); // with its one terminator
        }
        return m_s.EndLongTag(header, stagDefineEditText);
    }

    CInputScript& m_s;
    std::vector<const TEXTINFO*> m_changed;
    std::size_t m_next = 0;
    swf::MemorySink m_out;
};

} // namespace

std::optional<std::vector<std::uint8_t>> rewriteStageSize(std::span<const std::uint8_t> movie, const StageEdit& edit)
{
    if (edit.width < 1 || edit.height < 1 || edit.frameRate < 0 || edit.frameRate > 255)
        return std::nullopt;
    CInputScript script;
    if (!script.ParseBuffer(std::vector<std::uint8_t>(movie.begin(), movie.end()), false))
        return std::nullopt;
    swf::MemorySink out;
    script.SetOutput(&out);
    const std::span<const std::uint8_t> bytes = script.Bytes();
    // Signature, version and the old length, which is replaced at the end.
    script.PutBytes(bytes.data(), 8);
    script.m_filePos = 8;
    RECT stage;
    script.GetRect(stage);
    const std::uint16_t rate = script.GetWord();
    if (script.Overrun())
        return std::nullopt;
    // The upper left corner stays and the far edge moves: xmin of -100 and a width of 550 give
    // xmax 10900. The sum is made in 64 bits because a large width times 20 would overflow 32.
    const std::int64_t xmax = std::int64_t(stage.xmin) + std::int64_t(edit.width) * TWIPS;
    const std::int64_t ymax = std::int64_t(stage.ymin) + std::int64_t(edit.height) * TWIPS;
    if (xmax > swf::MAX_RECORD_MAGNITUDE || ymax > swf::MAX_RECORD_MAGNITUDE)
        return std::nullopt;
    stage.xmax = static_cast<std::int32_t>(xmax);
    stage.ymax = static_cast<std::int32_t>(ymax);
    if (!script.PutRect(stage))
        return std::nullopt;
    // The rate is a fixed-point word with the fraction in its first byte and whole frames in the
    // second, so 24 is written as 0 and 24. An unedited rate is put back as read, which keeps its
    // fraction.
    if (edit.frameRateEdited) {
        script.PutByte(0);
        script.PutByte(static_cast<std::uint8_t>(edit.frameRate));
    } else {
        script.PutWord(rate);
    }
    // The rest starts after the rate in the input. In the output it may lie elsewhere, since the
    // new rectangle can take a different number of bytes.
    script.PutBytes(bytes.data() + script.m_filePos, bytes.size() - script.m_filePos);
    const bool ok = script.OutOk();
    script.SetOutput(nullptr);
    if (!ok)
        return std::nullopt;
    std::vector<std::uint8_t> result = out.take();
    patch32(result, 4, static_cast<std::uint32_t>(result.size()));
    return result;
}

std::optional<std::vector<std::uint8_t>> rewriteEditTexts(CInputScript& script)
{
    // The header must hold at least the eight bytes that include the length field patched by the
    // writer.
    if (script.Bytes().size() < script.m_fileStart || script.m_fileStart < 8)
        return std::nullopt;
    std::vector<const TEXTINFO*> changed;
    for (const TEXTINFO& text : script.TextList()) {
        if (text.m_editedText != text.m_initialText)
            changed.push_back(&text);
    }
    // copyTags goes through the movie once, forwards, and takes the edits in file order.
    std::sort(changed.begin(), changed.end(),
        [](const TEXTINFO* a, const TEXTINFO* b) { return a->m_tagStart < b->m_tagStart; });
    // Two edits of one tag cannot both be written. Sorting has put equal positions side by side,
    // so comparing neighbours finds them.
    if (std::adjacent_find(changed.begin(), changed.end(),
            [](const TEXTINFO* a, const TEXTINFO* b) { return a->m_tagStart == b->m_tagStart; })
        != changed.end())
        return std::nullopt;
    EditTextWriter writer(script, std::move(changed));
    return writer.run();
}

bool writeMovie(
    const std::vector<std::uint8_t>& movie, const QString& target, bool compress, const QString& source, QString* error)
{
    const auto fsPath = [](const QString& p) {
        return std::filesystem::path(platform::encodeFileName(p).toStdString());
    };
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Both paths are compared as files, so another spelling of the same path is meant to be caught
    // too. With an empty source there is nothing to compare.
    if (!source.isEmpty() && platform::sameFile(fsPath(source), fsPath(target)))
        return fail(QStringLiteral("The target is the movie itself."));
    if (!compress) {
        platform::AtomicFile file(fsPath(target));
        if (!file.open(fsPath(source)) || !file.write(movie.data(), movie.size()) || !file.commit())
            return fail(QString::fromStdString(file.error()));
        return true;
    }
    // CompressSwf works from file to file, so the plain movie goes to a temporary file first.
    const std::filesystem::path plain = platform::TempArea::uniqueFile("M_Z", ".swf");
    if (plain.empty())
        return fail(QStringLiteral("No temporary file could be made."));
    bool ok = false;
    QString why;
    {
        // The inner block ends the life of `file` before the compressor opens the same path.
        platform::AtomicFile file(plain);
        ok = file.open() && file.write(movie.data(), movie.size()) && file.commit();
        if (!ok)
            why = QString::fromStdString(file.error());
    }
    if (ok) {
        swf::ConvertStatus status;
        ok = swf::CompressSwf(plain, fsPath(target), swf::DefaultDeflateLevel, &status);
        if (!ok)
            why = status.text.empty() ? QStringLiteral("The movie could not be compressed.")
                                      : QString::fromStdString(status.text);
    }
    std::error_code ec;
    // Runs after success and failure alike. The error_code form does not throw, and a leftover
    // temporary file does not change the result.
    std::filesystem::remove(plain, ec);
    return ok || fail(why);
}

// Movies from version 6 on hold UTF-8, older ones are read as Windows-1252. Where Qt offers no
// such decoder Latin-1 stands in, which differs for bytes 0x80 to 0x9F.
QString decodeMovieText(std::string_view bytes, int version)
{
    if (version >= 6)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder decoder("Windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// The reverse of decodeMovieText, with the same version limit: "é" becomes C3 A9 for version 6 and
// E9 for version 5. NULs are removed because movie strings end at the first one.
std::string encodeMovieText(const QString& text, int version)
{
    QString clean = text;
    clean.remove(QChar(0));
    QByteArray encoded;
    if (version >= 6) {
        encoded = clean.toUtf8();
    } else {
        QStringEncoder encoder("Windows-1252", QStringConverter::Flag::Default);
        encoded = encoder.isValid() ? QByteArray(encoder.encode(clean)) : clean.toLatin1();
    }
    encoded.replace('\0', QByteArray()); // an unencodable character must not become a NUL
    return std::string(encoded.constData(), std::size_t(encoded.size()));
}

} // namespace mantaro::rewrite
