/*
 * Renders one frame of a movie to a JPEG, going from file bytes through the parsed movie, the
 * drawn image and the encoded bytes to a replaced file. A null image is renderSnapshot's only
 * failure signal. MakeSnapshotJpeg turns it into a white picture and reports Blank, keeping Failed
 * for encoding or writing errors.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/AlbumSnapshot.h"

#include "Platform/Core/AtomicFile.h"
#include "Player/Model/Movie.h"
#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"
#include "Src/Mantaro/Model/MovieLimits.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <algorithm>

namespace mantaro {

namespace publish {

QImage renderSnapshot(const QString& movie, QSize size, int timeLimitMs, int frame)
{
    QFile file;
    // The size is checked before readAll, so a file over the limit is never loaded into memory.
    if (!platform::openForReading(file, movie) || file.size() > thumbs::MAX_MOVIE_BYTES)
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    flash::ParseOptions options;
    options.maxBodyBytes = thumbs::MAX_MODEL_BYTES;
    options.maxModelBytes = std::size_t(64) << 20;
    const auto parsed = flash::Movie::parse(
        flash::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), options);
    if (!parsed)
        return {};
    flash::RenderOptions render;
    render.scaleMode = flash::ScaleMode::ShowAll;
    render.timeLimitMs = timeLimitMs;
    // With no frame loaded, last is 0. In a movie of 3 loaded frames, a request for frame 10 is
    // clamped to 2.
    const int last = std::max(parsed->framesLoaded() - 1, 0);
    return flash::renderFrame(*parsed, std::clamp(frame < 0 ? thumbs::THUMBNAIL_FRAME : frame, 0, last), size, render);
}

bool replaceWrite(const QString& path, const QByteArray& bytes)
{
    platform::AtomicFile out(platform::fsPath(path));
    out.setSync(false); // the publishing syncs once at its end
    if (!out.open())
        return false;
    out.write(bytes.constData(), std::size_t(bytes.size()));
    return out.commit();
}

SnapshotResult MakeSnapshotJpeg(const QString& movie, const QString& jpeg, QSize size, int timeLimitMs)
{
    // A zero or negative side becomes 1, because an empty QImage is null and the blank picture
    // could not be encoded.
    size = size.expandedTo(QSize(1, 1));
    QImage picture = renderSnapshot(movie, size, timeLimitMs);
    const bool drawn = !picture.isNull();
    if (!drawn) {
        picture = QImage(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    // Encoding ends in memory first, so an encoder error leaves an existing JPEG untouched.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)) || !replaceWrite(jpeg, bytes))
        return SnapshotResult::Failed;
    return drawn ? SnapshotResult::Drawn : SnapshotResult::Blank;
}

} // namespace publish

} // namespace mantaro
