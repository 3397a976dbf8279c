#pragma once
// A program folder of its own for main-window tests: "Data/Default.mzr"
// (made by the movie builder), a folder of files to browse, an empty
// settings key, and scripted dialogs. Every test starts from nothing stored.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Platform/Core/AppPaths.h"
#include "Platform/FileNames.h"
#include "Engine/Constants.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Platform/SettingsStore.h"
#include "Tools/Fixtures/SwfBuilder.h"

namespace frametest {

inline QString registryKey()
{
    return QString::fromUtf8(swf::PRODUCT_REGISTRY_KEY.data(), qsizetype(swf::PRODUCT_REGISTRY_KEY.size()));
}

inline void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    // By the name's bytes: a test may name a file with bytes that are not UTF-8.
    std::ofstream file(platform::fsPath(path), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file) << path.toStdString();
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> smallMovie(int version = 6, int frames = 1)
{
    swf::SwfBuilder movie(static_cast<std::uint8_t>(version));
    movie.stage(200, 100).frameRate(12).setBackgroundColor(0xFFFFFF);
    for (int i = 0; i < frames; ++i)
        movie.showFrame();
    return movie.bytes();
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(QDir(m_program.path()).mkpath(QStringLiteral("Data")));
        ASSERT_TRUE(QDir(m_program.path()).mkpath(QStringLiteral("Movies/Sub")));
        m_previousHome = qgetenv("MANTARO_HOME");
        m_previousUserHome = qgetenv("HOME");
        qputenv("MANTARO_HOME", m_program.path().toLocal8Bit());
        // The default start folder is the user's home: keep it small.
        qputenv("HOME", (m_program.path() + QStringLiteral("/Movies/Sub")).toLocal8Bit());
        platform::AppPaths::setProgramDir(m_program.path().toStdString());
        platform::SettingsStore::deleteKey(registryKey());
        writeBytes(idleMoviePath(), smallMovie());
        writeBytes(moviesFolder() + QStringLiteral("/movie.swf"), smallMovie(6, 3));
        writeBytes(moviesFolder() + QStringLiteral("/other.swf"), smallMovie(5, 2));
        writeBytes(moviesFolder() + QStringLiteral("/notes.txt"), {'h', 'i'});
        m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    }

    void TearDown() override
    {
        m_dialogs.reset();
        platform::SettingsStore::deleteKey(registryKey());
        platform::AppPaths::setProgramDir({});
        qputenv("HOME", m_previousUserHome);
        if (m_previousHome.isEmpty())
            qunsetenv("MANTARO_HOME");
        else
            qputenv("MANTARO_HOME", m_previousHome);
        // QTemporaryDir cannot remove names that are not UTF-8.
        std::error_code ec;
        std::filesystem::remove_all(platform::fsPath(m_program.path()), ec);
    }

    QString programFolder() const { return m_program.path(); }
    QString idleMoviePath() const { return m_program.path() + QStringLiteral("/Data/Default.mzr"); }
    QString moviesFolder() const { return m_program.path() + QStringLiteral("/Movies"); }
    testsupport::ScriptedDialogs& dialogs() { return *m_dialogs; }

    std::size_t countOf(testsupport::DialogKind kind) const { return m_dialogs->callsOf(kind).size(); }

private:
    QTemporaryDir m_program;
    QByteArray m_previousHome;
    QByteArray m_previousUserHome;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
};

} // namespace frametest
