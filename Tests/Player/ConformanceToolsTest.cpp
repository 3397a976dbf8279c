// trace_check and the conformance gate over builder-made test folders: the
// movie gets its input.json, its requests are logged when the test asks,
// and the gate holds results to the expected failures both ways.
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace swf::action;

// Opening for writing truncates, so a second call on the same path replaces the text; the gate
// test rewrites its list this way. The folder must already exist. A failed open ends only this
// helper: ASSERT_TRUE returns from the function it stands in, and the caller goes on. The file is
// closed on return, so a tool started afterwards reads all of it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// An unset MANTARO_BIN_DIR reads as an empty string and gives a path such as "/trace_check". The
// tests look for the file first and skip when it is absent.
QString tool(const char* name)
{
    return qEnvironmentVariable("MANTARO_BIN_DIR") + u'/' + QString::fromLatin1(name);
}

// A test folder: its movie, test.toml, output.txt and (when given) input.json.
void makeTest(const QString& folder, const swf::SwfBuilder& movie, const QByteArray& toml, const QByteArray& output,
    const QByteArray& input = {})
{
    // Makes missing parents too, so a nested name like "avm1/good" needs no corpus folder
    // beforehand.
    QDir().mkpath(folder);
    ASSERT_TRUE(movie.save((folder + QStringLiteral("/test.swf")).toStdString()));
    writeText(folder + QStringLiteral("/test.toml"), toml);
    writeText(folder + QStringLiteral("/output.txt"), output);
    // Empty input means no input.json at all, not an empty one.
    if (!input.isEmpty())
        writeText(folder + QStringLiteral("/input.json"), input);
}

// A 40x40 button at the top left that traces "clicked" on release, and a
// getURL on the first frame.
swf::SwfBuilder clickMovie()
{
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    // Shape sizes are in twips, 20 to the pixel: 800 / 20 = 40. The press the input test sends at
    // (10, 10) therefore lands on the button.
    b.defineShape(1, swf::Shape::rectangle({0, 800, 0, 800}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord up;
    up.character = 1;
    swf::ButtonAction release;
    release.actions.push("clicked").trace();
    b.defineButton2(2, {up}, {release});
    b.placeObject2(swf::Place::of(2, 1));
    // The request belongs to the first frame, ahead of any click, which fixes its place before
    // "clicked" in the expected output. The two further frames leave time for the press and
    // release to be handled.
    b.doAction(swf::Actions().getURL("http://example.com/", "_blank")).showFrame();
    b.showFrame().showFrame();
    return b;
}

// One frame that traces one line, so whether its test passes depends only on the output.txt put
// beside it.
swf::SwfBuilder traceMovie(const char* line)
{
    swf::SwfBuilder b(6);
    b.doAction(swf::Actions().push(line).trace()).showFrame();
    return b;
}

// A code of -1 stands for a program that gave no exit code of its own: it did not start, ran out
// of time or crashed.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

Ran run(const QString& program, const QStringList& args,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    // False after 60 seconds, and also when the program could not start. The result then keeps -1
    // and empty texts, and QProcess kills a program still running as it is destroyed.
    if (!p.waitForFinished(60000))
        return r;
    // The exit code means something only after a normal exit; a crash is reported as -1 instead.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A movie whose scripts the player does not run is no silent success:
// trace_check --play says so and fails, for a movie and for a test folder.
TEST(TraceCheck, PlayingAnActionScript3MovieSaysSoAndFails)
{
    const QString traceCheck = tool("trace_check");
    if (!QFileInfo::exists(traceCheck))
        GTEST_SKIP() << "trace_check is not built";
    QTemporaryDir movies;
    ASSERT_TRUE(movies.isValid());
    struct Case {
        const char* name;
        std::uint8_t flags; // FileAttributes; 0: none
        bool said;
    };
    for (const Case& c : {Case{"as3", 0x08, true}, Case{"as2", 0x00, false}}) {
        SCOPED_TRACE(c.name);
        swf::SwfBuilder b(10);
        // Tag 69 is FileAttributes, and 0x08 in its first byte marks ActionScript 3. The "as2"
        // case still carries the tag, with that bit clear, so the two movies differ in the bit
        // alone.
        b.tag(69, {c.flags, 0, 0, 0});
        b.doAction(swf::Actions().push("timeline").trace()).showFrame();
        const QString folder = movies.filePath(QString::fromLatin1(c.name));
        makeTest(folder, b, "num_frames = 1\n", "timeline\n");
        for (const QString& target : {folder + QStringLiteral("/test.swf"), folder + QStringLiteral("/test.toml")}) {
            const Ran r = run(traceCheck, {QStringLiteral("--play"), target});
            // Any code but 0 counts as failing here, even the -1 of a run that never finished; the
            // message looked for on stderr tells the refusal from such a run.
            EXPECT_EQ(r.code != 0, c.said) << target.toStdString();
            EXPECT_EQ(r.err.contains(QStringLiteral("ActionScript 3 movie: its scripts are not run")), c.said)
                << r.err.toStdString();
        }
    }
}

// The test's viewport over its scale factor is the screen System.capabilities tells of.
TEST(TraceCheck, ViewportIsTheScreenTheMovieSees)
{
    if (!QFileInfo::exists(tool("trace_check")))
        GTEST_SKIP() << "trace_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    swf::SwfBuilder b(6);
    swf::Actions a;
    // Each pass walks System, capabilities, then the axis, and traces one line: width first, then
    // height.
    for (const char* axis : {"screenResolutionX", "screenResolutionY"})
        a.push("System").op(GetVariable).push("capabilities").op(GetMember).push(axis).op(GetMember).trace();
    b.doAction(a).showFrame();
    // 1000 / 2.5 = 400 and 600 / 2.5 = 240. The plain test below sets no viewport and expects 1024
    // by 768.
    makeTest(dir.filePath(QStringLiteral("scaled")), b,
        "num_frames = 1\n[player_options]\nviewport_dimensions = { width = 1000, height = 600, scale_factor = 2.5 }\n",
        "400\n240\n");
    makeTest(dir.filePath(QStringLiteral("plain")), b, "num_frames = 1\n", "1024\n768\n");
    const Ran r = run(tool("trace_check"), {root.path()});
    EXPECT_TRUE(r.out.contains(QStringLiteral("PASS scaled\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("PASS plain\n"))) << r.out.toStdString();
}

// A test's [approximations] let numbers differ by up to epsilon, and nothing else.
TEST(TraceCheck, ApproximationsForgiveSmallNumberDifferencesOnly)
{
    if (!QFileInfo::exists(tool("trace_check")))
        GTEST_SKIP() << "trace_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    swf::SwfBuilder b(6);
    b.doAction(swf::Actions().push("702.163").trace().push("blur angle=44.99999 q=1").trace()).showFrame();
    const QByteArray output = "702.15\nblur angle=45 q=1\n";
    const QByteArray patterns = "number_patterns = [\"angle=([\\\\d.]+)\"]\n";
    makeTest(dir.filePath(QStringLiteral("near")), b,
        "num_frames = 1\n[approximations]\nbare_numbers = true\nepsilon = 0.051\n" + patterns, output);
    makeTest(dir.filePath(QStringLiteral("tight")), b,
        "num_frames = 1\n[approximations]\nbare_numbers = true\nepsilon = 0.001\n" + patterns, output);
    makeTest(dir.filePath(QStringLiteral("exact")), b, "num_frames = 1\n", output);
    // Text around the numbers must still match.
    makeTest(dir.filePath(QStringLiteral("words")), b,
        "num_frames = 1\n[approximations]\nbare_numbers = true\nepsilon = 0.051\n" + patterns,
        "702.15\nglow angle=45 q=1\n");
    const Ran r = run(tool("trace_check"), {root.path()});
    EXPECT_TRUE(r.out.contains(QStringLiteral("PASS near\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("FAIL tight line 1"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("FAIL exact line 1"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("FAIL words line 2"))) << r.out.toStdString();
}

TEST(TraceCheck, GivesTheInputBeforeEachFrameAndLogsRequests)
{
    if (!QFileInfo::exists(tool("trace_check")))
        GTEST_SKIP() << "trace_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // Frame 1 plays, then the press and release (before frame 2), then frame 3.
    const QByteArray input = R"([{"type": "Wait"},
        {"type": "MouseDown", "pos": [10, 10], "btn": "Left"},
        {"type": "MouseUp", "pos": [10, 10], "btn": "Left"}, {"type": "Wait"}])";
    // One getURL makes three logged lines, and they come before "clicked" because frame 1 plays
    // before the mouse events.
    makeTest(dir.filePath(QStringLiteral("click")), clickMovie(), "num_frames = 3\nlog_fetch = true\n",
        "Navigator::navigate_to_url:\n  URL: http://example.com/\n  Target: _blank\nclicked\n", input);
    // Without log_fetch the request is the owner's business only.
    makeTest(dir.filePath(QStringLiteral("quiet")), clickMovie(), "num_frames = 3\n", "clicked\n", input);
    const Ran r = run(tool("trace_check"), {root.path()});
    EXPECT_TRUE(r.out.contains(QStringLiteral("PASS click\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("PASS quiet\n"))) << r.out.toStdString();
    EXPECT_EQ(r.code, 0);
}

// The corpus sweep plays movies that have no test folder: --play MOVIE FRAMES.
TEST(TraceCheck, PlaysALoneMovieForTheFramesAsked)
{
    if (!QFileInfo::exists(tool("trace_check")))
        GTEST_SKIP() << "trace_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    swf::SwfBuilder b(6);
    for (const char* line : {"one", "two", "three"})
        b.doAction(swf::Actions().push(line).trace()).showFrame();
    const QString movie = root.filePath(QStringLiteral("lone.swf"));
    ASSERT_TRUE(b.save(movie.toStdString()));
    // The movie has three frames and two are asked for, so "three" must not appear. Comparing the
    // whole of stdout also shows that nothing but the traces is printed there.
    const Ran two = run(tool("trace_check"), {QStringLiteral("--play"), movie, QStringLiteral("2")});
    EXPECT_EQ(two.code, 0);
    EXPECT_EQ(two.out, QStringLiteral("one\ntwo\n"));
    const Ran missing = run(tool("trace_check"),
        {QStringLiteral("--play"), root.filePath(QStringLiteral("none.swf")), QStringLiteral("2")});
    // A movie that cannot be found gives 2, distinct from the -1 of a tool that did not run.
    EXPECT_EQ(missing.code, 2);
}

TEST(ConformanceGate, FailsOnUnlistedFailuresAndOnListedTestsThatPass)
{
    if (!QFileInfo::exists(tool("conformance_check")))
        GTEST_SKIP() << "conformance_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir corpus(root.path() + QStringLiteral("/corpus"));
    makeTest(corpus.filePath(QStringLiteral("avm1/good")), traceMovie("yes"), "num_frames = 1\n", "yes\n");
    makeTest(corpus.filePath(QStringLiteral("avm1/bad")), traceMovie("no"), "num_frames = 1\n", "yes\n");
    // The reference player fails this one too: it is left out.
    makeTest(
        corpus.filePath(QStringLiteral("avm1/reference_fails")), traceMovie("no"), "known_failure = true\n", "yes\n");
    // Kept beside the corpus folder, not in it.
    const QString list = root.filePath(QStringLiteral("expected-failures.txt"));

    struct Case {
        const char* name;
        QByteArray list;
        int code;
        const char* says;
    };
    // A list line is the test's name, the kind of check, then free text; lines starting with # are
    // comments. In the last case "bad" is listed and fails as expected, so "good" alone turns the
    // result to 1.
    const Case cases[] = {
        {"listed as it fails", "# a comment\navm1/bad trace Array sort flags\n", 0, "conformance: passed"},
        {"a failure not listed", "", 1, "UNEXPECTED FAILURE trace avm1/bad"},
        {"a listed test that passes", "avm1/bad trace x\navm1/good trace x\n", 1, "NOW PASSES trace avm1/good"},
    };
    for (const Case& c : cases) {
        writeText(list, c.list);
        const Ran r =
            run(tool("conformance_check"), {corpus.path(), list, QStringLiteral("--jobs"), QStringLiteral("2")});
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(c.says))) << c.name << "\n" << r.out.toStdString();
        // Three folders exist but two are counted, the known failure being left out. The list
        // changes the verdict, not this tally, so it is the same in each case.
        EXPECT_TRUE(r.out.contains(QStringLiteral("trace avm1: 1 of 2 pass"))) << c.name;
    }

    // No corpus: skipped, unless CI is set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // On a CI machine the variable would be inherited and the skip could not be seen. 77 is the
    // exit code test runners commonly take as skipped.
    env.remove(QStringLiteral("CI"));
    EXPECT_EQ(run(tool("conformance_check"), {root.filePath(QStringLiteral("none")), list}, env).code, 77);
    env.insert(QStringLiteral("CI"), QStringLiteral("true"));
    // With CI set, the same absent corpus is a failure, so a gate that checked nothing cannot pass
    // there.
    EXPECT_EQ(run(tool("conformance_check"), {root.filePath(QStringLiteral("none")), list}, env).code, 1);
}

} // namespace
