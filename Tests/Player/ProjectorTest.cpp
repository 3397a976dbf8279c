// Projectors made by the engine from the built templates: they are
// executables that start (offscreen) and show their movie's first frame.
#include "Engine/Convert.h"
#include "Engine/PeResources.h"
#include "Engine/ProjectorMaker.h"
#include "Engine/SWFParser.h"
#include "Tools/Fixtures/HostileScripts.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds small movies, turns them into projectors with the templates found in the Data folder
// under the program folder, and runs the results as child processes, judging them by exit code,
// output text, file size and snapshot pixels. The environment variable wins over the folder
// compiled in; with neither, the path is empty and the fixture skips its tests. Each test works in
// the fixture's temporary folder: save a movie, make the projector, run it, then read back what it
// left there. The last test drives its own process instead, because it has to signal the program
// while it is running.
QString binFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("MANTARO_BIN_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef MANTARO_BUILD_BIN_DIR
    return QStringLiteral(MANTARO_BUILD_BIN_DIR);
#else
    return {};
#endif
}

// Derived from the program folder, so it only means something once SetUp has found that folder to
// be known.
QString dataFolder()
{
    return binFolder() + QStringLiteral("/Data");
}

// A movie of the given version: a blue background and a yellow square.
swf::SwfBuilder projectorMovie(std::uint8_t version, bool compressed)
{
    // The rectangle is in twips, 20 to a pixel, ordered x min, x max, y min, y max: 400 to 1200
    // and 200 to 1000 become pixels 20 to 60 and 10 to 50. On the 80 x 60 stage, (5, 5) is
    // therefore background and (40, 30) is square, the two points the tests sample. The two frames
    // give the total that the snapshot message is checked for.
    swf::SwfBuilder movie(version);
    movie.compressed(compressed).stage(80, 60).frameRate(12).setBackgroundColor(0x0000FF);
    movie.defineShape(1, swf::Shape::rectangle({400, 1200, 200, 1000}, swf::Fill::solid(0xFFFFFF00)));
    movie.placeObject2(swf::Place::of(1, 1));
    movie.showFrame();
    movie.showFrame();
    return movie;
}

// Outcome of one child process. An exit code of -1 means it did not finish or never started, -2
// that it crashed; other values are the program's own.
struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end with the caller's environment plus the offscreen platform, so no
// display is needed. It blocks for up to 30 seconds.
ProcessRun runProgram(const QString& program, const QStringList& args, const QString& workingDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDir);
    p.start(program, args);
    ProcessRun r;
    // This is also false when the program could not be started; the error string then tells the
    // reason. The early return leaves the exit code at -1, so a test expecting 0, 1 or 2 fails.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish: ") + p.errorString();
        return r;
    }
    // After a crash the process's exit code means nothing, so -2 stands in for it and cannot be
    // mistaken for an ordinary refusal.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err += QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// GoogleTest builds a new fixture for each test, so each gets its own empty folder, removed
// afterwards, and file names may repeat between tests.
class ProjectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // rely on a known program folder and a usable temporary one.
        if (binFolder().isEmpty())
            GTEST_SKIP() << "the program folder is unknown: set MANTARO_BIN_DIR";
        ASSERT_TRUE(m_dir.isValid());
    }
    QTemporaryDir m_dir;
};

// The stub a projector takes from a template of the program folder.
qint64 stubSize(const char* file, std::uint64_t nominal)
{
    const swf::ReadOnlyFile stub((dataFolder() + QLatin1Char('/') + QLatin1String(file)).toStdString());
    return qint64(swf::TemplateStubSize(stub, nominal));
}

// A template is its stub: the nominal size, or the runtime rounded up where
// this build's runtime is larger.
TEST_F(ProjectorTest, TemplatesHaveTheirExactSizes)
{
    EXPECT_EQ(QFileInfo(dataFolder() + QStringLiteral("/Template5.bin")).size(),
        stubSize("Template5.bin", swf::TEMPLATE5_SIZE));
    EXPECT_EQ(QFileInfo(dataFolder() + QStringLiteral("/Template6.bin")).size(),
        stubSize("Template6.bin", swf::TEMPLATE6_SIZE));
    // The comparisons above hold for whatever size the engine computes; these two pin that size to
    // at least the nominal one.
    EXPECT_GE(stubSize("Template5.bin", swf::TEMPLATE5_SIZE), qint64(swf::TEMPLATE5_SIZE));
    EXPECT_GE(stubSize("Template6.bin", swf::TEMPLATE6_SIZE), qint64(swf::TEMPLATE6_SIZE));
    QFile t5(dataFolder() + QStringLiteral("/Template5.bin"));
    ASSERT_TRUE(t5.open(QIODevice::ReadOnly));
    // The literal is split because E is a hexadecimal digit: written in one piece, the escape
    // would swallow it.
    EXPECT_EQ(t5.read(4), QByteArray("\x7F"
                                     "ELF"));
    // The padding is zeros up to the end; a runtime larger than the nominal
    // size (a sanitizer build's) leaves less than a growth step of it.
    const swf::ReadOnlyFile stub((dataFolder() + QStringLiteral("/Template5.bin")).toStdString());
    const auto runtimeEnd = qint64(swf::TemplateRuntimeEnd(stub));
    // The runtime must reach past the four magic bytes just read and may fill the file exactly, in
    // which case the padding is empty and the last check still holds.
    ASSERT_GT(runtimeEnd, 4);
    ASSERT_LE(runtimeEnd, t5.size());
    // The read above left the position at 4, so the padding has to be sought from the start of the
    // file.
    t5.seek(runtimeEnd);
    const QByteArray padding = t5.readAll();
    EXPECT_EQ(padding, QByteArray(padding.size(), '\0'));
}

TEST_F(ProjectorTest, MadeProjectorShowsItsMovieFirstFrame)
{
    // The stub size is kept per case because the expected projector size depends on which template
    // the movie's version selects.
    struct Case {
        const char* name;
        std::uint8_t version;
        bool compressed;
        qint64 stub;
    };
    const Case cases[] = {
        {"version 5 plain, Template5", 5, false, stubSize("Template5.bin", swf::TEMPLATE5_SIZE)},
        {"version 6 plain, Template6", 6, false, stubSize("Template6.bin", swf::TEMPLATE6_SIZE)},
        {"version 6 compressed, Template6", 6, true, stubSize("Template6.bin", swf::TEMPLATE6_SIZE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = projectorMovie(c.version, c.compressed);
        const QString moviePath = m_dir.filePath(QStringLiteral("movie.swf"));
        // The name holds a space, so paths with spaces are exercised too. Both version 6 cases use
        // the same name, so the second must replace the first projector.
        const QString projector = m_dir.filePath(QStringLiteral("Projector ") + QString::number(c.version));
        ASSERT_TRUE(movie.save(moviePath.toStdString()));
        swf::ConvertStatus status;
        ASSERT_TRUE(
            swf::MakeProjector(moviePath.toStdString(), projector.toStdString(), dataFolder().toStdString(), &status))
            << status.code << " " << status.text;
        // A projector is the stub, then the movie's bytes as saved, then an 8-byte trailer of two
        // 32-bit values. For the compressed case the compressed length counts.
        EXPECT_EQ(QFileInfo(projector).size(), c.stub + static_cast<qint64>(movie.bytes().size()) + 8);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(projector).constData(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR) << "the projector is made executable";

        // Started from another folder, as a user would.
        const QString png = m_dir.filePath(QStringLiteral("first.png"));
        // Without this, a picture left by the previous case could pass for this one's.
        QFile::remove(png);
        const ProcessRun run = runProgram(projector, {QStringLiteral("--snapshot"), png}, QDir::rootPath());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("first frame of 2"))) << run.out.toStdString();
        QImage picture(png);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(80, 60));
        // The mask drops the alpha byte, leaving only red, green and blue to compare.
        EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(picture.pixel(40, 30) & 0xFFFFFF, 0xFFFF00u);
    }
}

TEST_F(ProjectorTest, BareTemplateReportsThatItCarriesNoMovie)
{
    const QString copy = m_dir.filePath(QStringLiteral("bare"));
    ASSERT_TRUE(QFile::copy(dataFolder() + QStringLiteral("/Template5.bin"), copy));
    // The copy takes over the template's permissions, which need not include execution, so the
    // owner's execute bit is added to them.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    const ProcessRun run =
        runProgram(copy, {QStringLiteral("--snapshot"), m_dir.filePath(QStringLiteral("x.png"))}, m_dir.path());
    // Exit code 1 stands for a projector without a movie, as distinct from 2 for a movie that
    // cannot be used. No picture may be written either.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("no movie"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("x.png"))));
}

TEST_F(ProjectorTest, DamagedMovieIsRefusedWithoutACrash)
{
    // A trailer that points at bytes which are no movie.
    const QString path = m_dir.filePath(QStringLiteral("damaged"));
    QFile::copy(dataFolder() + QStringLiteral("/Template6.bin"), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    const QByteArray junk(300, 'J');
    f.write(junk);
    // The marker comes first, then the movie's length, here 300, so the program looks for its
    // movie exactly in the junk. Both are written in the machine's own byte order.
    const quint32 trailer[2] = {0xFA123456u, static_cast<quint32>(junk.size())};
    f.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    // Closing flushes the appended bytes, and Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    const ProcessRun run =
        runProgram(path, {QStringLiteral("--snapshot"), m_dir.filePath(QStringLiteral("y.png"))}, m_dir.path());
    // Exactly 2 is asked for: a crash would come back as -2 and a missed trailer as 1.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
}

// Looks up two icon groups by number in each file. The host is listed with 102 twice, so its
// second lookup merely repeats the first.
TEST_F(ProjectorTest, TemplatesAndHostCarryTheirIconGroups)
{
    struct Case {
        const char* file;
        std::uint16_t group;
        std::uint16_t group2;
    };
    for (const Case& c :
        {Case{"Template5.bin", 102, 118}, Case{"Template6.bin", 200, 608}, Case{"EProjector.bin", 102, 102}}) {
        const auto image = pe::ReadPeImage((dataFolder() + QLatin1Char('/') + QLatin1String(c.file)).toStdString());
        ASSERT_TRUE(image) << c.file;
        EXPECT_TRUE(image->find(pe::RT_GROUP_ICON, c.group)) << c.file;
        EXPECT_TRUE(image->find(pe::RT_GROUP_ICON, c.group2)) << c.file;
    }
}

// Goes through two stages: an ordinary projector is made from the movie, then its content is
// carried over into the enhanced host together with the settings text.
TEST_F(ProjectorTest, EnhancedProjectorShowsTheMovieItCarries)
{
    const auto movie = projectorMovie(6, false);
    const QString moviePath = m_dir.filePath(QStringLiteral("clip.swf"));
    const QString standard = m_dir.filePath(QStringLiteral("clip.exe"));
    const QString enhanced = m_dir.filePath(QStringLiteral("clip_projected.exe"));
    ASSERT_TRUE(movie.save(moviePath.toStdString()));
    ASSERT_TRUE(swf::MakeProjector(moviePath.toStdString(), standard.toStdString(), dataFolder().toStdString()));
    swf::EnhancedSettings settings;
    settings.title = "Clip";
    settings.width = 80;
    settings.height = 60;
    const swf::EnhancedResult r = swf::BuildEnhancedProjector(standard.toStdString(), enhanced.toStdString(),
        (dataFolder() + QStringLiteral("/EProjector.bin")).toStdString(), swf::MakeSettingsText(settings, "clip.exe"),
        nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    // It needs nothing beside it.
    QFile::remove(standard);
    // With both inputs deleted before the run, the picture can only come from what the enhanced
    // file holds itself.
    QFile::remove(moviePath);
    const QString png = m_dir.filePath(QStringLiteral("first.png"));
    const ProcessRun run = runProgram(enhanced, {QStringLiteral("--snapshot"), png}, QDir::rootPath());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QImage picture(png);
    // A picture that failed to load has size 0 x 0, so this stops the test before any pixel is
    // read.
    ASSERT_EQ(picture.size(), QSize(80, 60));
    EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(picture.pixel(40, 30) & 0xFFFFFF, 0xFFFF00u);
}

// A projector ended by SIGTERM writes the shared objects its movie did not
// flush, as a closed window does.
TEST_F(ProjectorTest, SigtermKeepsTheSharedObjectsNotYetFlushed)
{
    swf::SwfBuilder movie(8);
    movie.stage(80, 60).frameRate(12);
    // kept.data.v = "here" (never flushed); then ready.flush(): a file to wait for.
    movie.doAction(swf::hostile::compile(
        "'so' 'kept' 1 'SharedObject' get 'getLocal' callm set 'so' get 'data' getm 'v' 'here' setm "
        "'r' 'ready' 1 'SharedObject' get 'getLocal' callm set 0 'r' get 'flush' callm pop"));
    movie.showFrame();
    movie.showFrame();
    const QString moviePath = m_dir.filePath(QStringLiteral("keeps.swf"));
    const QString projector = m_dir.filePath(QStringLiteral("keeps.exe"));
    ASSERT_TRUE(movie.save(moviePath.toStdString()));
    ASSERT_TRUE(swf::MakeProjector(moviePath.toStdString(), projector.toStdString(), dataFolder().toStdString()));
    QFile::setPermissions(projector, QFile::permissions(projector) | QFileDevice::ExeOwner);

    const QString data = m_dir.filePath(QStringLiteral("data"));
    // Searches the whole tree, since the test does not fix the subfolder, and gives an empty
    // string when nothing matches or the folder does not exist yet.
    auto find = [&data](const QString& name) {
        QDirIterator it(data, {name}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Sends the shared objects into the temporary folder, so the user's own are left alone and no
    // file from an earlier run can be found.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    p.setProcessEnvironment(env);
    // Started without the snapshot option, so the program keeps playing until it is told to stop.
    p.start(projector, {});
    ASSERT_TRUE(p.waitForStarted(30000));
    QElapsedTimer waited;
    waited.start();
    // Ends when the file appears, after 30 seconds, or when the program exits early; the assertion
    // that follows tells the first from the other two.
    while (find(QStringLiteral("ready.json")).isEmpty() && waited.elapsed() < 30000 && p.state() == QProcess::Running)
        p.waitForFinished(50); // a wait with a way out, until the file shows
    ASSERT_FALSE(find(QStringLiteral("ready.json")).isEmpty()) << "the movie's first frame never ran";
    // If the file were already there, finding it after the signal would prove nothing.
    EXPECT_TRUE(find(QStringLiteral("kept.json")).isEmpty());
    // On Unix this sends SIGTERM. A process killed by the signal's default action would be
    // reported as a crash, so the normal exit below shows that the program handled it.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    QFile kept(find(QStringLiteral("kept.json")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "nothing was written at the signal";
    EXPECT_TRUE(kept.readAll().contains("\"here\""));
}

} // namespace
