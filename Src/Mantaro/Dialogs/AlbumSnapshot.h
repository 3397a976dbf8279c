#pragma once
// The album's picture of a movie: one frame rendered by the project's player
// without a window, saved as a JPEG of quality 90. It touches no widget, so
// the album runs it on a worker thread while the dialog shows its progress.

#include <QImage>
#include <QSize>
#include <QString>

namespace mantaro {

namespace publish {

enum class SnapshotResult {
    Drawn,  // the movie's frame was drawn and saved
    Blank,  // the file could not be drawn (no movie, damaged): a blank picture was saved
    Failed, // nothing could be written
};

// Frame `frame` (from 0; by default the one the browser's thumbnails show:
// the second, or the last of a shorter movie), shown whole in `size`;
// scripts do not run. A movie that takes longer than `timeLimitMs` keeps
// what was drawn by then. Null when the file cannot be read as a movie.
QImage renderSnapshot(const QString& movie, QSize size, int timeLimitMs, int frame = -1);

// Renders `movie` and replace-writes the JPEG at `jpeg`. A file that cannot
// be drawn still gets a blank picture of the size, so the page's link holds.
SnapshotResult MakeSnapshotJpeg(const QString& movie, const QString& jpeg, QSize size, int timeLimitMs = 3000);

// Replace-writes `bytes` to `path`; false leaves an existing file as it was.
// It does not wait for the disk: the publishing syncs once when it ends.
bool replaceWrite(const QString& path, const QByteArray& bytes);

} // namespace publish

} // namespace mantaro
