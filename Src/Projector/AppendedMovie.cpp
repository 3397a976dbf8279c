/*
 * Gets the movie, icon and window settings out of a projector's executable. readAppendedMovie
 * takes the bytes between the movie's start and the trailer at the end of the file, while
 * readRuntimeResources goes through the PE resource image and finds an enhanced projector's movie
 * inside the standard projector stored there. Failures come back as empty or default values, not
 * as errors, and the settings text is turned into window values by parseWindowSettings.
 */
#include "Src/Projector/AppendedMovie.h"

#include "Engine/Convert.h"
#include "Engine/Icon.h"
#include "Engine/ProjectorMaker.h"
#include "Engine/SWFParser.h"

#include "Platform/FileNames.h"

#include <QFile>

#include <cstdio>
#include <memory>

namespace projector {

namespace {

// More than any movie the suite writes into a projector.
constexpr std::uint64_t kMaxMovieBytes = std::uint64_t(512) << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Goes through unsigned char so that high bytes are not sign-extended, and needs no alignment:
// bytes 56 34 12 FA give 0xFA123456.
std::uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

} // namespace

QByteArray readAppendedMovie(const QString& executable)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::encodeFileName(executable).constData(), "rb"));
    if (!file)
        return {};
    // An offset of 0 means that no trailer was found.
    const std::uint64_t start = swf::FindProjectorTrailer(file.get());
    if (start == 0 || std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    const long end = std::ftell(file.get());
    // Tested before the subtraction below, which is unsigned and would wrap; this also catches a
    // failed ftell, which gives -1.
    if (end < 8 || static_cast<std::uint64_t>(end) - 8 <= start)
        return {};
    // The length comes from the file size, not from the trailer: a 10,000-byte file with its movie
    // at 6,000 gives 3,992 bytes.
    const std::uint64_t length = static_cast<std::uint64_t>(end) - 8 - start;
    // The limit is checked before the buffer is allocated.
    if (length > kMaxMovieBytes || std::fseek(file.get(), static_cast<long>(start), SEEK_SET) != 0)
        return {};
    QByteArray movie(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (std::fread(movie.data(), 1, static_cast<std::size_t>(length), file.get()) != length)
        return {};
    return movie;
}

RuntimeResources readRuntimeResources(const QString& executable)
{
    RuntimeResources out;
    swf::ReadOnlyFile file(platform::encodeFileName(executable).toStdString());
    if (!file.isOpen())
        return out;
    pe::PeFileSource source(file.fd(), file.size());
    const auto image = pe::ReadPeImage(source);
    if (!image)
        return out;
    // Group 102 is preferred; 200 is tried only when 102 yields nothing.
    for (std::uint16_t group : {std::uint16_t(102), std::uint16_t(200)}) {
        const std::vector<std::uint8_t> ico = pe::IconFileFromGroup(source, *image, group);
        if (!ico.empty()) {
            out.iconFile = QByteArray(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
            break;
        }
    }
    // Gives an empty array for a resource that is absent, too large or unreadable, so callers need
    // only one test.
    auto resource = [&](std::uint16_t id) -> QByteArray {
        const pe::PeResource* r = image->find(pe::RT_RCDATA, id);
        if (!r || !r->fileOffset || r->size > kMaxMovieBytes)
            return {};
        QByteArray bytes(static_cast<qsizetype>(r->size), Qt::Uninitialized);
        if (!source.read(*r->fileOffset, bytes.data(), r->size))
            return {};
        return bytes;
    };
    const QByteArray projector = resource(swf::IDR_STANDARD_PROJECTOR);
    if (projector.isEmpty())
        return out;
    // Set before the movie is looked for, so a projector whose inner trailer does not match is
    // still enhanced, with an empty movie.
    out.enhanced = true;
    out.settingsText = resource(swf::IDR_PROJECTOR_SETTINGS);
    // The standard projector's trailer gives its movie.
    if (projector.size() > 8 && le32(projector.constData() + projector.size() - 8) == swf::PROJECTOR_SIGNATURE) {
        const std::uint32_t length = le32(projector.constData() + projector.size() - 4);
        // The stored length must fit in front of the trailer. In a 1,000-byte resource with length
        // 300, the movie starts at 692 and ends where the trailer begins, at 992.
        if (length > 0 && length <= projector.size() - 8)
            out.movie = projector.mid(projector.size() - 8 - length, length);
    }
    return out;
}

WindowSettings parseWindowSettings(const QByteArray& settingsText)
{
    const swf::EnhancedSettings s = swf::ParseSettingsText(
        std::string_view(settingsText.constData(), static_cast<std::size_t>(settingsText.size())));
    WindowSettings w;
    w.title = QString::fromUtf8(s.title.data(), static_cast<qsizetype>(s.title.size()));
    w.fullScreen = s.fullScreen;
    // Without a resolution change the requested size stays 0, which stands for none.
    if (s.changeResolution) {
        w.requestedWidth = swf::EnhancedResolutions[s.resolutionIndex].width;
        w.requestedHeight = swf::EnhancedResolutions[s.resolutionIndex].height;
    }
    // Borderless wins over resizing: with both set, the border is 0.
    w.border = s.borderless ? 0 : (s.allowResize ? 2 : 1);
    w.center = s.center;
    w.top = s.top;
    w.left = s.left;
    w.width = s.width;
    w.height = s.height;
    return w;
}

} // namespace projector
