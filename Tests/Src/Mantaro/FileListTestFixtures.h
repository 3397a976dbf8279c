/*
 * Builds small movies in memory, wraps them as projectors if asked, writes them into a temporary
 * folder and reads back what a FileListModel shows for them. The bytes from movie() go to
 * MovieFolder::write() directly or by way of projector() and enhancedProjector(). The model
 * helpers look rows up by file name, so tests need not know the sort order. Cells filled from
 * facts are only worth comparing after waitForFacts() has returned true.
 */
#pragma once
// Folders of movies for the file list tests: builder-made movies, projectors
// and other files written into a temporary folder.

#include "Tools/Fixtures/PeBuilder.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Src/Mantaro/Browser/FileListModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace filelisttest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes movie(int version, int frames, int fps, int width, int height, bool compressed = false)
{
    // Only the low byte of the version is kept: 256 would become 0.
    swf::SwfBuilder builder(std::uint8_t(version & 0xFF));
    builder.stage(width, height).frameRate(double(fps)).compressed(compressed);
    for (int i = 0; i < frames; ++i)
        builder.showFrame();
    return builder.bytes();
}

// The movie behind a stub and a trailer, as projectors carry it.
inline Bytes projector(const Bytes& movieBytes)
{
    return testsupport::ProjectorBytes(testsupport::StubBytes(4096), movieBytes);
}

inline Bytes enhancedProjector(const Bytes& movieBytes)
{
    return testsupport::EnhancedProjectorBytes(projector(movieBytes));
}

class MovieFolder {
public:
    MovieFolder() { EXPECT_TRUE(m_dir.isValid()); }
    QString path() const { return QDir::cleanPath(m_dir.path()); }
    QString file(const QString& name) const { return path() + QLatin1Char('/') + name; }
    QString write(const QString& name, const Bytes& bytes) const
    {
        // The QFile closes as it goes out of scope, so the bytes are written out before the caller
        // uses the returned path.
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    }
    QString writeText(const QString& name, const QByteArray& text) const
    {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(text);
        return f.fileName();
    }
    QString makeFolder(const QString& name) const
    {
        // mkpath() also creates missing parents and succeeds for a folder that already exists.
        EXPECT_TRUE(QDir(path()).mkpath(name));
        return file(name);
    }

private:
    // Deletes the folder and its contents when the MovieFolder is destroyed.
    QTemporaryDir m_dir;
};

// Waits until every row of the model has its facts.
inline bool waitForFacts(mantaro::FileListModel& model, int timeoutMs = 10000)
{
    if (model.pendingFacts() == 0)
        return true;
    QSignalSpy spy(&model, &mantaro::FileListModel::factsComplete);
    // The second look at the count covers a wait that ended without the signal although nothing is
    // pending any more.
    return spy.wait(timeoutMs) || model.pendingFacts() == 0;
}

inline int rowOf(const mantaro::FileListModel& model, const QString& name)
{
    return model.rowOfName(name);
}

inline QString cell(const mantaro::FileListModel& model, const QString& name, int column)
{
    return model.index(model.rowOfName(name), column).data().toString();
}

} // namespace filelisttest
