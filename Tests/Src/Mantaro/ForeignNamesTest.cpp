// A movie whose folder and name were written by an older system (Latin-1
// bytes, not UTF-8) works as any other: the preview and full screen play it,
// a projector in such a folder starts, Find's View reaches it, and what the
// windows show of its name is its letters, never replacement marks.
#include "Tools/Fixtures/SwfBuilder.h" // before Qt: its writer has a function named emit

#include "Engine/Convert.h"
#include "Platform/FileNames.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Dialogs/AdvFind.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"
#include "Tests/Support/Programs.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Tests/Support/QtChecksInGtest.h"

using namespace mantaro;

namespace {

constexpr int kFrames = 4;

std::vector<std::uint8_t> movieBytes()
{
    swf::SwfBuilder b(6);
    b.stage(160, 120).frameRate(12).setBackgroundColor(0x3060C0);
    for (int f = 0; f < kFrames; ++f)
        b.showFrame();
    return b.bytes();
}

bool writeBytes(const QByteArray& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

// Runs `program` with `arguments`, all as their own bytes, and answers its
// exit code (-1 when it did not end normally).
int runWithBytes(const QByteArray& program, const std::vector<QByteArray>& arguments)
{
    std::vector<QByteArray> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ForeignNamesTest : public ::testing::Test {
public: // the cases below reach the folder through a reference to the fixture
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folderBytes = QFile::encodeName(m_dir.path()) + "/Jeux d'\xe9t\xe9";
        ASSERT_EQ(::mkdir(m_folderBytes.constData(), 0755), 0);
        ASSERT_TRUE(writeBytes(m_folderBytes + "/caf\xe9.swf", movieBytes()));
        ASSERT_TRUE(writeBytes(QFile::encodeName(m_dir.path()) + "/idle.swf", movieBytes()));
    }
    void TearDown() override
    {
        // QTemporaryDir cannot remove names that are not UTF-8.
        std::error_code ec;
        std::filesystem::remove_all(platform::fsPath(m_dir.path()), ec);
    }
    QString folder() const { return platform::decodeFileName(m_folderBytes); }
    QString movie() const { return platform::decodeFileName(m_folderBytes + "/caf\xe9.swf"); }
    QString idle() const { return m_dir.path() + QStringLiteral("/idle.swf"); }

    QTemporaryDir m_dir;
    QByteArray m_folderBytes;
};

// What each command shows of the movie, and what it says of its name.
struct Outcome {
    int frames = -1;     // the frames the player holds; -1 for commands without one
    QString shown;       // a text of the window that names the movie
    bool reached = true; // the command got to the file
};

TEST_F(ForeignNamesTest, CommandsReachAndNameAMovieInALatin1Folder)
{
    ASSERT_TRUE(platform::isRegularFile(movie()));
    struct Case {
        const char* name;
        std::function<Outcome(ForeignNamesTest&)> run;
    };
    const Case cases[] = {
        {"preview",
            [](ForeignNamesTest& t) {
                TPreviewPlayer preview;
                preview.setDefaultMovie(t.idle());
                preview.resize(300, 240);
                preview.show();
                preview.LoadMovie(t.movie());
                return Outcome{preview.FlashControl()->TotalFrames(), {}, true};
            }},
        {"full screen",
            [](ForeignNamesTest& t) {
                TFullScreenForm form;
                TFullScreenSource source;
                source.FlashInfo = preview::readFlashInfo(t.movie()).value_or(TFlashInfo{});
                source.DefaultMovie = t.idle();
                source.ListPaths = {t.movie()};
                form.setSource(source);
                form.show();
                Outcome o{form.FullScreenFlash()->TotalFrames(), form.fileInfoText(), true};
                form.Leave();
                return o;
            }},
        {"projector run",
            [](ForeignNamesTest& t) {
                const QString source = t.m_dir.path() + QStringLiteral("/for projector.swf");
                EXPECT_TRUE(writeBytes(QFile::encodeName(source), movieBytes()));
                const QByteArray projector = t.m_folderBytes + "/Cr\xe8me";
                const QString data = testsupport::programPath(QStringLiteral("Data"));
                EXPECT_TRUE(swf::MakeProjector(
                    platform::fsPath(source), std::filesystem::path(projector.toStdString()), platform::fsPath(data)));
                const QByteArray shot = t.m_folderBytes + "/premi\xe8re.png";
                const int code = runWithBytes(projector, {"--snapshot", shot});
                EXPECT_EQ(code, 0);
                return Outcome{-1, {}, ::access(shot.constData(), R_OK) == 0};
            }},
        {"the file list entering its folder",
            [](ForeignNamesTest& t) {
                FileListWidget list;
                Outcome o;
                o.reached = list.setFolder(t.folder());
                return o;
            }},
        {"Find's View",
            [](ForeignNamesTest& t) {
                TfrmAdvFind form;
                QString shownFolder, shownName;
                form.ShowFor({[&t] { return t.folder(); },
                    [&](const QString& f, const QString& n) {
                        shownFolder = f;
                        shownName = n;
                    }});
                form.FindButtonClick();
                form.Search().waitForDone();
                Outcome o;
                EXPECT_EQ(form.FoundFiles()->topLevelItemCount(), 1) << form.statusText().toStdString();
                if (form.FoundFiles()->topLevelItemCount() != 1) {
                    o.reached = false;
                    return o;
                }
                QTreeWidgetItem* row = form.FoundFiles()->topLevelItem(0);
                form.FoundFiles()->setCurrentItem(row);
                form.ViewButtonClick();
                o.shown = row->text(0) + QLatin1Char(' ') + row->text(1) + QLatin1Char(' ') + form.Location()->text();
                o.reached = !shownName.isEmpty() && platform::isRegularFile(shownFolder + QLatin1Char('/') + shownName);
                return o;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.run(*this);
        EXPECT_TRUE(o.reached);
        if (o.frames >= 0) {
            EXPECT_EQ(o.frames, kFrames) << "the movie itself, not a blank stage";
        }
        if (!o.shown.isEmpty()) {
            EXPECT_FALSE(o.shown.contains(QChar::ReplacementCharacter)) << o.shown.toStdString();
            EXPECT_TRUE(o.shown.contains(QString::fromUtf8("é"), Qt::CaseInsensitive)
                        || o.shown.contains(QString::fromUtf8("É")))
                << o.shown.toStdString();
        }
    }
}

} // namespace
