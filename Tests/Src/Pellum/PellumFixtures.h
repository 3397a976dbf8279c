/*
 * Gives each test a temporary folder of its own and a cleared settings key, so nothing one test
 * stores reaches the next. Tests build movies in memory with movie(), put them on disk with
 * write() and compare copies through read(), byte for byte. Names are relative to the folder;
 * path() and url() turn the same name into a local path or a file URL.
 */
#pragma once
// A temporary folder with pages and movies written by the test, and the
// settings key cleared before each test.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "Tools/Fixtures/SwfBuilder.h"

#include "Platform/SettingsStore.h"
#include "Src/Pellum/Helper.h"

#include <cstdint>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pellumtest {

// A small movie whose bytes differ by `colour` and `frames`.
inline QByteArray movie(std::uint32_t colour, int frames = 3)
{
    swf::SwfBuilder builder(6);
    builder.stage(120, 80).frameRate(12).setBackgroundColor(colour);
    // The fill is the inverse of the background with full alpha, so the shape shows on any colour:
    // 0xFF0000 gives 0xFF00FFFF.
    builder.defineShape(1, swf::Shape::rectangle({0, 1200, 0, 800}, swf::Fill::solid(0xFF000000u | ~colour)));
    builder.placeObject2(swf::Place::of(1, 1));
    for (int i = 0; i < frames; ++i)
        builder.showFrame();
    const std::vector<std::uint8_t> bytes = builder.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        platform::SettingsStore::deleteKey(pellum::PELLUM_KEY);
    }
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    QString url(const QString& relative) const
    {
        return QUrl::fromLocalFile(path(relative)).toString(QUrl::FullyEncoded);
    }
    // Makes missing parent folders and replaces an existing file, then returns the full path.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write(bytes);
        return file;
    }
    QString mkdir(const QString& relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    // A file that cannot be opened reads as empty, just like an empty one.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

} // namespace pellumtest
