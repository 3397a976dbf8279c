// The visual_check tool over a folder of builder-made picture tests.

#include "RenderSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace rendertest;

namespace {

// The ASSERT can only leave this function, so a file that fails to open marks the test failed but
// does not stop the caller.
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
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 20, 40), swf::Fill::solid(0xffff0000)));
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    return b;
}

// Painted with QPainter instead of being rendered from the movie, so a pass means the tool's
// rendering agrees with an independent picture.
QImage redHalfPicture()
{
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 20, 40, Qt::red);
    return img;
}

TEST(VisualCheck, ReportsEachTestAndTheTotals)
{
    const QString tool = qEnvironmentVariable("MANTARO_BIN_DIR") + QStringLiteral("/visual_check");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "visual_check is not built";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // Builds one test folder below the root. A null picture writes no expected.png, which is how
    // e_nopicture gets its missing picture.
    auto test = [&](const char* name, const swf::SwfBuilder& movie, const QImage& picture, const char* toml) {
        dir.mkpath(QString::fromLatin1(name));
        const QString folder = dir.filePath(QString::fromLatin1(name));
        movie.save((folder + QStringLiteral("/test.swf")).toStdString());
        if (!picture.isNull())
            picture.save(folder + QStringLiteral("/expected.png"));
        writeText(folder + QStringLiteral("/test.toml"), toml);
    };
    QImage blue(40, 40, QImage::Format_ARGB32);
    blue.fill(Qt::blue);

    test("a_pass", redHalf(), redHalfPicture(), "num_frames = 1\n[image_comparisons.output]\ntolerance = 2\n");
    // Blue against red and white: at least one colour channel is 0 on one side and 255 on the
    // other, hence the 255 on the FAIL line.
    test("b_fail", redHalf(), blue, "num_frames = 1\n");
    test("c_known", redHalf(), blue, "known_failure = true # not yet\n");
    // redHalf() has already closed its first frame, so the stop action lands in a second one. With
    // num_frames = 1 the red half is still the right picture, and the line differs only by its
    // [scripts] mark.
    swf::SwfBuilder scripted = redHalf();
    swf::Actions stop;
    stop.stop();
    scripted.doAction(stop).showFrame();
    test("d_scripts", scripted, redHalfPicture(), "num_frames = 1\n");
    test("e_nopicture", redHalf(), QImage(), "num_frames = 1\n");
    swf::SwfBuilder as3 = redHalf();
    as3.tag(69, {0x08, 0, 0, 0});
    test("f_as3", as3, redHalfPicture(), "");
    // The second frame drops the square and turns the stage blue. Only a tool that advances to
    // frame 2 matches the blue picture; frame 1 would differ by 255.
    swf::SwfBuilder twoFrames = redHalf();
    twoFrames.setBackgroundColor(0x0000ff).removeObject2(1).showFrame();
    test("g_frames", twoFrames, blue, "num_frames = 2\n");

    QProcess run;
    run.start(tool, {root.path()});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Seven folders give one line each, and the totals make the eighth.
    ASSERT_EQ(lines.size(), 8) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"PASS a_pass ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"FAIL b_fail 255")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"FAIL c_known 255 [known failure]")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(u"PASS d_scripts 0 [scripts]")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(u"ERROR e_nopicture")) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith(u"PASS g_frames 0")) << lines[5].toStdString();
    // Counted are a, b, c, d and g, of which a, d and g pass. The folder without a picture and
    // f_as3 stay out of the total.
    EXPECT_EQ(lines[7], QStringLiteral("passed 3 of 5"));

    // The same folders without the scripted one: a and g pass out of a, b, c and g.
    run.start(tool, {root.path(), QStringLiteral("--script-free")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_FALSE(out.contains(u"d_scripts"));
    EXPECT_TRUE(out.trimmed().endsWith(u"passed 2 of 4")) << out.toStdString();
}

} // namespace
