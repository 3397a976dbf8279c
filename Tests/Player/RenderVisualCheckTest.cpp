// The visual_check tool over a folder of builder-made picture tests.

#include "Tests/Player/RenderSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace rendertest;

namespace {

// ASSERT_TRUE returns from this helper alone, so after a failed open the calling test is marked
// failed but still runs on. That macro also needs the function to return void.
void writeText(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// White stage of 40 x 40 with a red square over its left half.
swf::SwfBuilder redHalf()
{
    swf::SwfBuilder b(6);
    b.stage(40, 40).setBackgroundColor(0xffffff);
    // The rectangle covers x 0 to 19 over the full height, so 800 of the stage's 1600 pixels are
    // red.
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 20, 40), swf::Fill::solid(0xffff0000)));
    // showFrame closes frame 1 here, so whatever a caller adds to the returned builder belongs to
    // frame 2.
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    return b;
}

// Drawn with Qt alone, so the expected picture does not depend on the player under test.
QImage redHalfPicture()
{
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 20, 40, Qt::red);
    return img;
}

// Builds one folder per situation, runs the tool as a separate process and compares its printed
// lines, then runs it twice more: with --script-free, and with a save folder inside the tests.
TEST(VisualCheck, ReportsEachComparisonAndTheTotals)
{
    const QString tool = qEnvironmentVariable("MANTARO_BIN_DIR") + QStringLiteral("/visual_check");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "visual_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // Makes one test folder from a movie, its pictures and its settings. The folder has to be made
    // first, since opening a file for writing does not create missing directories.
    auto test = [&](const char* name, const swf::SwfBuilder& movie,
                    std::vector<std::pair<const char*, QImage>> pictures, const char* toml) {
        dir.mkpath(QString::fromLatin1(name));
        const QString folder = dir.filePath(QString::fromLatin1(name));
        movie.save((folder + QStringLiteral("/test.swf")).toStdString());
        for (const auto& [file, picture] : pictures)
            picture.save(folder + u'/' + QString::fromLatin1(file));
        writeText(folder + QStringLiteral("/test.toml"), toml);
    };
    // Blue is wrong everywhere: red and white both differ from it by 255 in some channel, which
    // gives the 1600 pixels and 0.00% expected below.
    QImage blue(40, 40, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // the red half one pixel further right: not exact, but close
    QImage shifted(40, 40, QImage::Format_ARGB32);
    // Column 20 is red here and white in the movie, so exactly 40 pixels differ, each by 255 in
    // green and blue.
    shifted.fill(Qt::white);
    {
        QPainter p(&shifted);
        p.fillRect(0, 0, 21, 40, Qt::red);
    }

    test("a_pass", redHalf(), {{"output.expected.png", redHalfPicture()}},
        "num_frames = 1\n[image_comparisons.output]\ntolerance = 2\n");
    test("b_fail", redHalf(), {{"expected.png", blue}}, "num_frames = 1\n");
    // The trailing "# not yet" also makes the tool read past a comment in the settings. A known
    // failure is still printed as FAIL but is counted in a total of its own.
    test("c_known", redHalf(), {{"expected.png", blue}}, "known_failure = true # not yet\n");
    swf::SwfBuilder scripted = redHalf();
    swf::Actions stop;
    stop.stop();
    // The action lands in frame 2 although the test asks for one frame; the movie is still
    // expected to be labelled [scripts].
    scripted.doAction(stop).showFrame();
    test("d_scripts", scripted, {{"expected.png", redHalfPicture()}}, "num_frames = 1\n");
    // a folder without pictures is a trace test, not one of these
    test("e_nopicture", redHalf(), {}, "num_frames = 1\n");
    swf::SwfBuilder as3 = redHalf();
    // In the SWF format tag 69 holds the file attributes, and bit 0x08 marks an ActionScript 3
    // movie. Such a movie gets no result line and only raises the "left out" count.
    as3.tag(69, {0x08, 0, 0, 0});
    test("f_as3", as3, {{"expected.png", redHalfPicture()}}, "");
    swf::SwfBuilder twoFrames = redHalf();
    twoFrames.defineShape(2, swf::Shape::rectangle(rectPx(0, 0, 40, 40), swf::Fill::solid(0xff0000ff)));
    // Depth 1 is emptied before the blue shape takes it, so frame 2 is blue all over and each tick
    // has its own picture.
    twoFrames.removeObject2(1).placeObject2(swf::Place::of(2, 1)).showFrame();
    // each comparison at its own tick; the last one after num_ticks
    test("g_ticks", twoFrames,
        {{"output.01.expected.png", redHalfPicture()}, {"output.02.expected.png", blue}, {"last.expected.png", blue}},
        "num_ticks = 2\nimage_comparisons.\"output.02\".trigger = 2\n"
        "[image_comparisons.\"output.01\"]\ntrigger = 1\n[image_comparisons.last]\n");
    // No tolerance is given, and the result reads "over 0". The 40 shifted pixels fail the
    // comparison, yet it counts as 100% close.
    test("h_close", redHalf(), {{"output.expected.png", shifted}}, "[image_comparisons.output]\n");
    // scripts run: the first frame jumps to the blue second one
    swf::SwfBuilder jumps(6);
    jumps.stage(40, 40).setBackgroundColor(0xffffff);
    jumps.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 20, 40), swf::Fill::solid(0xffff0000)));
    // gotoFrame counts from 0, so 1 is the second frame. With num_frames = 1 the blue picture can
    // match only if this action has run.
    jumps.placeObject2(swf::Place::of(1, 1)).doAction(swf::Actions().gotoFrame(1).stop()).showFrame();
    jumps.defineShape(2, swf::Shape::rectangle(rectPx(0, 0, 40, 40), swf::Fill::solid(0xff0000ff)));
    jumps.removeObject2(1).placeObject2(swf::Place::of(2, 1)).showFrame();
    test("j_jumps", jumps, {{"output.expected.png", blue}}, "num_frames = 1\n[image_comparisons.output]\n");
    // every check of a comparison must hold
    test("i_checks", redHalf(), {{"output.expected.png", shifted}},
        "[[image_comparisons.output.checks]]\ntolerance = 0\nmax_outliers = 40\n"
        "[[image_comparisons.output.checks]]\ntolerance = 200\nmax_outliers = 0\n");

    // The save folder lies outside the test tree, as the tool refuses one inside it (see the last
    // run).
    QTemporaryDir saved;
    ASSERT_TRUE(saved.isValid());
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISUAL_CHECK_SAVE"), saved.path());
    run.setProcessEnvironment(env);
    run.start(tool, {root.path()});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Lines come sorted by folder and comparison name, not in the order made above. Totals count
    // comparisons: a, b, three of g, h and i make 7 script-free, of which a and g are exact and
    // all but b are close. In i_checks the first check allows its 40 outliers, the second allows
    // none over 200 and fails.
    const QStringList expected = {
        "PASS a_pass 0 close 100.00%",
        "FAIL b_fail 255 close 0.00% (1600 pixels over 0)",
        "FAIL c_known 255 close 0.00% [known failure] (1600 pixels over 0)",
        "PASS d_scripts 0 close 100.00% [scripts]",
        "PASS g_ticks:last 0 close 100.00%",
        "PASS g_ticks:output.01 0 close 100.00%",
        "PASS g_ticks:output.02 0 close 100.00%",
        "FAIL h_close 255 close 100.00% (40 pixels over 0)",
        "FAIL i_checks 255 close 100.00% (40 pixels over 200)",
        "PASS j_jumps 0 close 100.00% [scripts]",
        "ActionScript 3 movies left out: 1",
        "script-free: 7 tests, 4 exact, 6 close",
        "with scripts: 2 tests, 2 exact, 2 close",
        "known failures: 1 tests, 0 exact, 0 close",
    };
    // The loop below indexes both lists by one counter, so unequal lengths must end the test here.
    ASSERT_EQ(lines.size(), expected.size()) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString());
    const QDir out(saved.path());
    EXPECT_TRUE(out.exists(QStringLiteral("a_pass.actual.png")));
    EXPECT_TRUE(out.exists(QStringLiteral("g_ticks.output.02.side.png")));
    // The side picture is wider than the 40 pixel stage: 84 is twice 40 and 4 more.
    EXPECT_EQ(QImage(out.filePath(QStringLiteral("a_pass.side.png"))).width(), 84);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a_pass/actual.png"))));

    // Puts back the plain environment, without the save folder set for the first run.
    run.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    run.start(tool, {root.path(), QStringLiteral("--script-free")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString all = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_FALSE(all.contains(u"d_scripts"));
    // The scripts total is still printed when such tests are left out, with a count of 0.
    EXPECT_TRUE(all.contains(u"with scripts: 0 tests")) << all.toStdString();

    // pictures are never written among the tests
    env.insert(QStringLiteral("VISUAL_CHECK_SAVE"), dir.filePath(QStringLiteral("a_pass/out")));
    // QProcess keeps its own copy of the environment, so the changed variable has to be handed
    // over again.
    run.setProcessEnvironment(env);
    run.start(tool, {root.path()});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_NE(run.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a_pass/out/a_pass.actual.png"))));
}

} // namespace
