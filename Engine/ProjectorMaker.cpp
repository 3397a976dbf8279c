/*
 * Builds standalone projector programs from SWF movies and packages them further: with a chosen
 * icon, inside a host program that carries window settings, or in a folder with an autorun.inf. A
 * plain projector is a stub program followed by the movie and an eight-byte trailer; the enhanced
 * one holds a finished projector and its settings text as resources of the host. Resource changes
 * are made on byte vectors through the pe functions, and the results reach disk through
 * AtomicFile, whose commit comes last. The last two functions make a runtime template by building
 * a small resource image and joining it to an ELF program.
 */
#include "Engine/ProjectorMaker.h"
#include "Engine/MovieSignature.h"

#include "Engine/Constants.h"
#include "Engine/SWFParser.h"
#include "Platform/Core/AtomicFile.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace swf {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MinMovieBytes = 21;
constexpr std::size_t MovieBlock = 4096;
// An enhanced projector holds a whole standard projector in memory while it
// is made.
constexpr std::uint64_t MaxEmbeddedProjectorBytes = std::uint64_t(512) << 20;

// Returns false in every case, so a caller can report and leave in one statement. A null status is
// allowed, and a call without text clears any text left from before.
bool fail(ConvertStatus* status, int code, std::string text = {})
{
    if (status) {
        status->code = code;
        status->text = std::move(text);
    }
    return false;
}

// Fills out with exactly length bytes, repeating the read because readAt may deliver fewer than
// asked. A read of zero bytes before the end is a failure, which also keeps the loop from
// spinning. The buffer is allocated up front, so callers compare length with the file size or a
// cap first.
bool readRange(const ReadOnlyFile& in, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out)
{
    out.resize(length);
    std::uint64_t done = 0;
    while (done < length) {
        const std::size_t n = in.readAt(offset + done, out.data() + done, length - done);
        if (n == 0)
            return false;
        done += n;
    }
    return true;
}

// Copies the whole of `in` in blocks.
bool appendFile(const ReadOnlyFile& in, platform::AtomicFile& out)
{
    std::uint8_t block[MovieBlock];
    for (std::uint64_t pos = 0; pos < in.size();) {
        const std::size_t n =
            in.readAt(pos, block, static_cast<std::size_t>(std::min<std::uint64_t>(MovieBlock, in.size() - pos)));
        // Zero bytes before the known size is reached means the source can't be read further;
        // without this test pos would stop advancing and the loop would never end.
        if (n == 0 || !out.write(block, n))
            return false;
        pos += n;
    }
    return true;
}

bool copyFile(const fs::path& from, const fs::path& to)
{
    ReadOnlyFile in(from);
    if (!in.isOpen())
        return false;
    platform::AtomicFile out(to);
    // The copy keeps the source's permissions: a projector stays runnable.
    std::error_code ec;
    const fs::perms perms = fs::status(from, ec).permissions();
    // If the source's permissions can't be read, the copy still goes ahead with the mode
    // AtomicFile gives it.
    if (!ec)
        out.setMode(static_cast<unsigned>(perms & fs::perms::mask));
    return out.open(from) && appendFile(in, out) && out.commit();
}

// Settings are stored one key per line, so a title of "A", a line break and "Top=5" would
// otherwise add a key of its own; here it becomes "ATop=5".
std::string withoutLineBreaks(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    return out;
}

// Folds only the ASCII letters, so the result doesn't depend on the locale; other bytes must match
// exactly.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

bool isMovieName(const fs::path& source)
{
    return iequals(source.extension().string(), ".swf");
}

} // namespace

// Picks the stub from the movie's first bytes. A version byte of 6 or more selects the newer
// template, and so does a Zlib or Lzma signature at a lower version; an uncompressed version 5
// movie gets the older one. With fewer than four bytes the version test is skipped.
ProjectorStub ProjectorStubFor(std::span<const std::uint8_t> head)
{
    // The version byte decides even for bytes that are no movie's.
    const bool newerVersion = head.size() > 3 && head[3] > 5;
    if (newerVersion || hasMovieSignature(head, {MoviePacking::Zlib, MoviePacking::Lzma}))
        return {swf::TEMPLATE6_FILE, TEMPLATE6_SIZE, 200, 608};
    return {swf::TEMPLATE5_FILE, TEMPLATE5_SIZE, 102, 118};
}

// Writes the stub with the new icon, the movie, PROJECTOR_SIGNATURE and the movie's size, in that
// order. Without an icon MakeProjector does the whole job. The stub is completed in memory before
// the output is opened, so a missing template or a failed icon leaves the target untouched.
bool CreateAdvancedProjector(const fs::path& movie, const fs::path& projector, const fs::path& dataFolder,
    const pe::CIcon* icon, ConvertStatus* status)
{
    if (!icon)
        return MakeProjector(movie, projector, dataFolder, status);

    ReadOnlyFile in(movie);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the movie");
    if (in.size() < MinMovieBytes)
        return fail(status, ConvertNotAMovie);
    // The trailer stores the size in 32 bits; this limit keeps the cast below lossless, even for a
    // reader that takes the value as signed.
    if (in.size() > 0x7FFFFFFF)
        return fail(status, ConvertTooLarge);
    std::uint8_t head[4];
    if (in.readAt(0, head, sizeof head) != sizeof head)
        return fail(status, ConvertIoError, "cannot read the movie");
    const ProjectorStub stub = ProjectorStubFor(head);
    const fs::path stubPath = dataFolder / std::string(stub.file);
    ReadOnlyFile stubFile(stubPath);
    if (!stubFile.isOpen())
        return fail(status, ConvertMissingTemplate, stubPath.string());
    std::vector<std::uint8_t> stubBytes;
    // Only the stub's own length is read, so whatever follows it in the template file stays out of
    // the projector. The size check comes before readRange allocates its buffer.
    const std::uint64_t stubSize = TemplateStubSize(stubFile, stub.size);
    if (stubFile.size() < stubSize || !readRange(stubFile, 0, stubSize, stubBytes))
        return fail(status, ConvertShortTemplate);

    // The icon goes into the stub before the movie follows it; the stub may
    // change size.
    auto withIcon = pe::UpdateExeIconInMemory(std::move(stubBytes), *icon, stub.group, stub.group2);
    if (!withIcon)
        return fail(status, ConvertIconFailed, pe::RsrcGetLastErrorText());

    platform::AtomicFile out(projector);
    if (!out.open(movie))
        return fail(status, platform::sameFile(movie, projector) ? ConvertSameFile : ConvertIoError, out.error());
    // The trailer counts the movie alone, so the movie can be found from the end of the file: a
    // 1000-byte stub and a 300-byte movie give 1308 bytes, and 1308 - 8 - 300 leads back to offset
    // 1000.
    if (!out.write(withIcon->data(), withIcon->size()) || !appendFile(in, out) || !out.put32(PROJECTOR_SIGNATURE)
        || !out.put32(static_cast<std::uint32_t>(in.size())))
        return fail(status, ConvertIoError, out.error());
    out.setMode(0755);
    if (!out.commit())
        return fail(status, ConvertIoError, out.error());
    if (status) {
        status->code = ConvertOk;
        status->bytesWritten = out.written();
    }
    return true;
}

// Writes the text that ParseSettingsText reads back. Each key brings its line break in front, so
// the text ends without one. In full screen the border, position and size keys are left out, and
// the parser then keeps its defaults for them.
std::string MakeSettingsText(const EnhancedSettings& s, std::string_view projectorFileName)
{
    std::string text = "[Projector]\nFileName=";
    text += withoutLineBreaks(projectorFileName);
    text += "\n\n[Window]\nFullScreen=";
    text += s.fullScreen ? "1" : "0";
    text += "\nTitle=";
    text += withoutLineBreaks(s.title);
    if (s.fullScreen) {
        if (s.changeResolution) {
            // The clamp maps an index outside 0 to 4 to the nearest end, so EnhancedResolutions
            // must keep at least five entries.
            const std::size_t i = static_cast<std::size_t>(std::clamp(s.resolutionIndex, 0, 4));
            text += "\nReqWidth=" + std::to_string(EnhancedResolutions[i].width);
            text += "\nReqHeight=" + std::to_string(EnhancedResolutions[i].height);
        }
        return text;
    }
    text += "\nBorder=";
    // 0 is no border, 1 a fixed one and 2 a resizable one. Borderless wins over allowResize, so a
    // window with both set reads back with allowResize off.
    text += s.borderless ? "0" : (s.allowResize ? "2" : "1");
    text += "\nCenter=";
    text += s.center ? "1" : "0";
    text += "\nTop=" + std::to_string(std::max(0, s.top));
    text += "\nLeft=" + std::to_string(std::max(0, s.left));
    text += "\nWidth=" + std::to_string(std::max(0, s.width));
    text += "\nHeight=" + std::to_string(std::max(0, s.height));
    return text;
}

// Reads key=value lines in any order. Section headings and other lines without '=' are skipped,
// unknown keys are ignored, a repeated key takes its last value, and a missing one keeps the
// default. Keys are compared with case. The file name is handed out only if the caller passes a
// string for it.
EnhancedSettings ParseSettingsText(std::string_view text, std::string* projectorFileName)
{
    EnhancedSettings s;
    int reqWidth = 0;
    int reqHeight = 0;
    // The whole value must be a number that fits an int: "12" gives 12, while "12px", an empty
    // value or an overflow gives the fallback.
    auto number = [](std::string_view v, int fallback) {
        int n = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
        return r.ec == std::errc() && r.ptr == v.data() + v.size() ? n : fallback;
    };
    while (!text.empty()) {
        // For a last line without a line break find returns npos, which min turns into the
        // remaining length. The same clipping two lines down keeps remove_prefix within the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Splits at the first '=', so a title such as "a=b" survives whole.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "FileName" && projectorFileName)
            *projectorFileName = std::string(value);
        else if (key == "FullScreen")
            s.fullScreen = value == "1";
        else if (key == "Title")
            s.title = std::string(value);
        else if (key == "ReqWidth")
            reqWidth = number(value, 0);
        else if (key == "ReqHeight")
            reqHeight = number(value, 0);
        else if (key == "Border") {
            const int b = number(value, 1);
            s.borderless = b == 0;
            s.allowResize = b == 2;
        } else if (key == "Center")
            s.center = value == "1";
        else if (key == "Top")
            s.top = number(value, 0);
        else if (key == "Left")
            s.left = number(value, 0);
        else if (key == "Width")
            s.width = number(value, s.width);
        else if (key == "Height")
            s.height = number(value, s.height);
    }
    // The text holds a width and a height, not an index, and they arrive on separate lines, so the
    // lookup waits until both are known. A pair that isn't in the table leaves the resolution
    // settings at their defaults.
    for (std::size_t i = 0; i < std::size(EnhancedResolutions); ++i) {
        if (EnhancedResolutions[i].width == reqWidth && EnhancedResolutions[i].height == reqHeight) {
            s.changeResolution = true;
            s.resolutionIndex = static_cast<int>(i);
        }
    }
    return s;
}

// Adds the settings and the finished projector to the host as RCDATA resources, then the icon, and
// writes the file last. Failures are told in result.error, with hostMissing set as well when the
// host can't be opened.
EnhancedResult BuildEnhancedProjector(const fs::path& projector, const fs::path& target, const fs::path& host,
    const std::string& settingsText, const pe::CIcon* icon)
{
    EnhancedResult result;
    ReadOnlyFile hostFile(host);
    if (!hostFile.isOpen()) {
        result.hostMissing = true;
        result.error = "Can't find file " + std::string(ENHANCED_HOST_FILE);
        return result;
    }
    ReadOnlyFile projectorFile(projector);
    if (!projectorFile.isOpen() || projectorFile.size() > MaxEmbeddedProjectorBytes) {
        result.error = "Cannot read the projector " + projector.string();
        return result;
    }
    // Both size limits are tested before readRange allocates the buffers; the projector's limit
    // also makes its later cast to 32 bits lossless.
    if (hostFile.size() > pe::MaxRewriteFileBytes) {
        result.error = "The host program is too large";
        return result;
    }
    std::vector<std::uint8_t> hostBytes;
    std::vector<std::uint8_t> projectorBytes;
    if (!readRange(hostFile, 0, hostFile.size(), hostBytes)
        || !readRange(projectorFile, 0, projectorFile.size(), projectorBytes)) {
        result.error = "Cannot read the host program or the projector";
        return result;
    }

    // With false the host keeps its existing resources, apart from those replaced under the same
    // type, name and language. A failed begin gives a null handle, which the test below catches
    // before the handle is used.
    pe::RsrcHandle update = pe::RsrcBeginUpdateResourceInMemory(std::move(hostBytes), false);
    const auto rcdata = pe::IdKey(pe::RT_RCDATA);
    if (!update
        || !pe::RsrcUpdateResourceW(update.get(), rcdata, pe::IdKey(IDR_PROJECTOR_SETTINGS), pe::LANGUAGE_EN_US,
            settingsText.data(), static_cast<std::uint32_t>(settingsText.size()))
        || !pe::RsrcUpdateResourceW(update.get(), rcdata, pe::IdKey(IDR_STANDARD_PROJECTOR), pe::LANGUAGE_EN_US,
            projectorBytes.data(), static_cast<std::uint32_t>(projectorBytes.size()))) {
        result.error = pe::RsrcGetLastErrorText();
        return result;
    }
    projectorBytes = {};
    auto bytes = pe::RsrcEndUpdateResourceInMemory(std::move(update));
    if (!bytes) {
        result.error = pe::RsrcGetLastErrorText();
        return result;
    }
    // The bytes are passed without a move because they are still needed if the icon fails; in that
    // case ok becomes true along with iconFailed.
    if (icon) {
        // A failed icon leaves the projector with the host's own icon.
        if (auto withIcon = pe::UpdateExeIconInMemory(*bytes, *icon, ENHANCED_ICON_GROUP, 0))
            bytes = std::move(withIcon);
        else
            result.iconFailed = true;
    }

    platform::AtomicFile out(target);
    out.setMode(0755);
    if (!out.open(projector) || !out.write(bytes->data(), bytes->size()) || !out.commit()) {
        result.error = out.error().empty() ? "Cannot write " + target.string() : out.error();
        return result;
    }
    result.ok = true;
    return result;
}

// Inserts the name as it stands; WriteCDPresentation refuses names with line breaks before it
// calls this.
std::string AutorunInfText(std::string_view projectorFileName)
{
    std::string text = "[autorun]\r\nopen=";
    text += projectorFileName;
    text += "\r\nicon=";
    text += CD_ICON_FILE;
    return text;
}

// A movie is named after the projector made from it, "Show.SWF" giving "Show.exe"; any other file
// keeps its name.
std::string CDProjectorName(const fs::path& source)
{
    fs::path name = source.filename();
    if (isMovieName(source))
        name.replace_extension(".exe");
    return name.string();
}

// Puts the projector, the icon and autorun.inf into the folder. A movie is converted first,
// anything else is copied as a ready program. autorun.inf comes last, so it is written only once
// the two files it names are in place; a later failure doesn't remove files already written.
bool WriteCDPresentation(const fs::path& source, const fs::path& folder, const fs::path& iconFile,
    const fs::path& dataFolder, ConvertStatus* status)
{
    const fs::path target = folder / source.filename();
    const std::string name = CDProjectorName(source);
    // A line break in the name would add lines to autorun.inf.
    if (source.filename().empty() || name.find_first_of(std::string_view("\r\n", 2)) != std::string::npos)
        return fail(status, ConvertIoError, "unsuitable file name");
    const fs::path projector = folder / name;

    if (isMovieName(source)) {
        if (!MakeProjector(source, projector, dataFolder, status))
            return false;
    } else if (!platform::sameFile(source, target) && !copyFile(source, target)) {
        return fail(status, ConvertCopyFailed);
    }
    const fs::path icon = folder / std::string(CD_ICON_FILE);
    // An icon that already is the one in the folder is left alone instead of being copied onto
    // itself, as with the source above.
    if (!platform::sameFile(iconFile, icon) && !copyFile(iconFile, icon))
        return fail(status, ConvertShortTemplate);

    const std::string text = AutorunInfText(name);
    platform::AtomicFile out(folder / std::string(AUTORUN_FILE));
    if (!out.open() || !out.write(text.data(), text.size()) || !out.commit())
        return fail(status, ConvertIoError, out.error());
    if (status)
        status->code = ConvertOk;
    return true;
}

// Lays out the smallest PE32 image the resource rewriter needs, then lets the rewriter add the
// icon. Every group gets the same directory, so all of them share one set of images.
std::optional<std::vector<std::uint8_t>> MakeRuntimeResources(
    const pe::CIcon& icon, const std::vector<std::uint16_t>& groups)
{
    // Headers of one file-alignment block, then ".rsrc" holding an empty root.
    constexpr std::uint32_t fileAlign = 0x200, sectionAlign = 0x1000;
    // The first 0x200 bytes are headers, the second the section's data. The zero fill matters:
    // sixteen zero bytes at the section's start are a resource directory without entries.
    std::vector<std::uint8_t> b(2 * fileAlign, 0);
    // Stores the low byte first, as PE requires, whatever the byte order of the machine running
    // this.
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, static_cast<std::uint16_t>(v));
        put16(at + 2, static_cast<std::uint16_t>(v >> 16));
    };
    b[0] = 'M';
    b[1] = 'Z';
    put32(0x3C, 0x40);
    // Gives 0x40, 0x58 and 0x138. The one 40-byte section header ends at 0x160, inside the 0x200
    // bytes set aside for headers.
    const std::size_t pe = 0x40, opt = pe + 24, sec = opt + 224;
    b[pe] = 'P';
    b[pe + 1] = 'E';
    put16(pe + 4, 0x014C);  // i386
    put16(pe + 6, 1);       // one section
    put16(pe + 20, 224);    // optional header
    put16(pe + 22, 0x2102); // an executable 32-bit library: data only
    put16(opt, 0x10B);      // PE32
    put32(opt + 32, sectionAlign);
    put32(opt + 36, fileAlign);
    put16(opt + 40, 4); // operating system version 4.0
    put16(opt + 48, 4); // subsystem version 4.0
    // Image size in memory: one 0x1000 page for the headers and one for the section.
    put32(opt + 56, 2 * sectionAlign);
    put32(opt + 60, fileAlign);
    put16(opt + 68, 2);  // GUI
    put32(opt + 92, 16); // data directories
    // Directory entry 2 is the resource table, an address and a size of four bytes each; both must
    // agree with the section header below.
    put32(opt + 96 + 2 * 8, sectionAlign);
    put32(opt + 96 + 2 * 8 + 4, 16);
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(std::begin(name), std::end(name), b.begin() + static_cast<std::ptrdiff_t>(sec));
    // Size in memory, address in memory, size in the file and offset in the file; the data starts
    // right after the header block.
    put32(sec + 8, 16);
    put32(sec + 12, sectionAlign);
    put32(sec + 16, fileAlign);
    put32(sec + 20, fileAlign);
    put32(sec + 36, 0x40000040); // initialised data, readable

    pe::RsrcHandle update = pe::RsrcBeginUpdateResourceInMemory(std::move(b), false);
    // The count must match the vector, because the loop below indexes Images by it.
    if (!update || icon.ImageCount == 0 || icon.Images.size() != icon.ImageCount)
        return std::nullopt;
    // Images are numbered from 1, so three images get ids 1, 2 and 3. The group directory refers
    // to them by these ids and must be built from the same list.
    std::vector<std::uint16_t> ids;
    for (std::uint16_t i = 1; i <= icon.ImageCount; ++i) {
        ids.push_back(i);
        const auto& image = icon.Images[i - 1];
        pe::RsrcUpdateResourceW(update.get(), pe::IdKey(pe::RT_ICON), pe::IdKey(i), pe::LANGUAGE_EN_US, image.data(),
            static_cast<std::uint32_t>(image.size()));
    }
    const std::vector<std::uint8_t> dir = pe::BuildGroupIconDir(icon, ids);
    for (std::uint16_t group : groups)
        pe::RsrcUpdateResourceW(update.get(), pe::IdKey(pe::RT_GROUP_ICON), pe::IdKey(group), pe::LANGUAGE_EN_US,
            dir.data(), static_cast<std::uint32_t>(dir.size()));
    return pe::RsrcEndUpdateResourceInMemory(std::move(update));
}

// Joins the ELF program and the PE image into one template. Whatever follows the end of the ELF
// image in program is dropped, and a program whose end can't be determined gives nullopt.
std::optional<std::vector<std::uint8_t>> MakeRuntimeTemplate(
    const std::vector<std::uint8_t>& program, const std::vector<std::uint8_t>& resources, std::uint64_t size)
{
    pe::PeMemorySource source(program);
    const auto end = pe::ElfImageEnd(source);
    if (!end)
        return std::nullopt;
    // Rounds up to the next multiple, leaving exact ones alone: with an alignment of 16, 100
    // becomes 112 and 96 stays 96. The gap is filled with zeros.
    const std::uint64_t at =
        (*end + pe::EmbeddedImageAlignment - 1) / pe::EmbeddedImageAlignment * pe::EmbeddedImageAlignment;
    std::vector<std::uint8_t> out(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(*end));
    out.resize(at, 0);
    out.insert(out.end(), resources.begin(), resources.end());
    // A size of 0 means no padding. Otherwise the length comes from TemplateStubSize, which
    // CreateAdvancedProjector also asks how much of a template to read, so the two uses must stay
    // in step.
    if (size)
        out.resize(TemplateStubSize(out.size(), size), 0);
    return out;
}

} // namespace swf
