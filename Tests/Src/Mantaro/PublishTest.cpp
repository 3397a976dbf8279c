// The web publish dialog: template filling and escaping, the album's texts
// and layout, the single page and album runs into temporary folders (scripted
// questions, a stand-in snapshot), and one real snapshot of a built movie.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QLineEdit>
#include <QComboBox>
#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>

#include "Platform/Core/AtomicFile.h"
#include "Src/Mantaro/Dialogs/Publish.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Tools/Fixtures/SwfBuilder.h"

using namespace mantaro;

using platform::MessageResult;
using testsupport::ScriptedDialogs;
using testsupport::TextMatch;

namespace {

// A file that cannot be opened reads as empty. Comparing two results proves something only if one
// of them is known to have content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, so it needs a void function. A failure ends
// this helper and marks the test as failed, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// One red rectangle over the whole stage, on a blue background, shown for the given number of
// frames. Shapes are measured in twentieths of a pixel, so a width of 240 becomes 4800. Any blue
// in a picture would mean that the shape was not drawn.
QByteArray builtMovie(int width = 240, int height = 200, int fps = 12, int frames = 3)
{
    swf::SwfBuilder b(6);
    b.stage(width, height).frameRate(double(fps));
    b.setBackgroundColor(0x0000FF);
    b.defineShape(1, swf::Shape::rectangle({0, width * 20, 0, height * 20}, swf::Fill::solid(0xFFFF0000)));
    b.placeObject2(swf::Place::of(1, 1));
    for (int i = 0; i < frames; ++i)
        b.showFrame();
    // Kept in a variable because the QByteArray below copies from its memory.
    const auto bytes = b.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The test run has to set MANTARO_SOURCE_DIR. Without it the path is just /Templates and the tests
// that read the project's templates fail.
QString projectTemplates()
{
    return qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Templates");
}

// The list is positional, in the order TI, BG, WI, HE, MO, ME, QU, SC, PL, LO, HA, VA.
QList<QByteArray> values(std::initializer_list<const char*> given)
{
    QList<QByteArray> v;
    for (const char* text : given)
        v.append(QByteArray(text));
    // Fills up to the full count with recognisable texts: after ten given values the next ones are
    // v10 and v11. A wrong index then shows in the output by its number.
    while (v.size() < publish::VARIABLE_COUNT)
        v.append(QByteArray("v") + QByteArray::number(v.size()));
    return v;
}

// True when owner, group and others all lack the write bit. The mode is read instead of trying to
// write, since the superuser may write in any case. A file that does not exist counts as not
// read-only.
bool isReadOnly(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// A dialog on a temporary folder with the project's templates and a
// snapshot that only writes a tiny JPEG.
struct PublishFixture : ::testing::Test {
    // Declared before the form, so it is destroyed after it and the folder outlasts the dialog
    // that works in it.
    QTemporaryDir dir;
    TPublishForm form;
    QStringList snapshots;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form.setTemplatesDir(projectTemplates());
        // Draws a grey picture for whatever file it is given, even one that is no movie. The album
        // tests can so check files and pages without rendering anything.
        form.setSnapshotter([this](const QString& movie, const QString& jpeg, QSize size) {
            snapshots.append(movie);
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::gray);
            return image.save(jpeg, "JPG", 90) ? publish::SnapshotResult::Drawn : publish::SnapshotResult::Failed;
        });
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The name may contain folders, such as src/m1.swf; they are created first, because opening a
    // file for writing does not create them.
    QString movie(const QString& name, const QByteArray& bytes = builtMovie())
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        writeFile(path(name), bytes);
        return path(name);
    }
    // Without a list the selected movie is the whole selection. The 240 by 200 matches the default
    // size of builtMovie.
    void open(const QString& selected, const QStringList& all = {})
    {
        form.Source = {selected, 240, 200, all.isEmpty() ? QStringList{selected} : all};
        form.FormActivate();
    }
};

} // namespace

// Each row gives a template, the values and the exact bytes that must come out. Together they fix
// how a dollar sign is read: two letters follow it in any case, and what fits no variable is left
// as it stands.
TEST(PublishTemplate, SubstitutionTable)
{
    const QList<QByteArray> v =
        values({"Title", "#000000", "550", "400", "m.swf", "false", "High", "showall", "true", "LOOP"});
    struct Row {
        const char* name;
        QByteArray tpl;
        QList<QByteArray> values;
        QByteArray expected;
    };
    // Some rows need a closer look. In "$$TI" the first dollar is kept and the search resumes at
    // the second. "$TIO" with the value "x$L" gives "x$LO", which looks like a variable but is not
    // replaced, as the text is passed over once. The NUL row gives its length, 3 + 1 + 3 = 7,
    // because a plain literal would end at the NUL.
    const Row rows[] = {
        {"every case", "<$TI|$ti|$Ti|$tI>", v, "<Title|Title|Title|Title>"},
        {"all twelve", "$TI$BG$WI$HE$MO$ME$QU$SC$PL$LO$HA$VA",
            values({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}), "abcdefghijkl"},
        {"unknown kept, search goes on", "$XY$TI $$TI", v, "$XYTitle $Title"},
        {"dollar among the last two", "a$T", v, "a$T"},
        {"dollar last", "a$", v, "a$"},
        {"empty title", "<title>$TI</title>", values({""}), "<title></title>"},
        {"cut at NUL", QByteArray("$TI\0$LO", 7), v, "Title"},
        {"inserted value not searched again", "$TIO", values({"x$L"}), "x$LO"},
        {"value holding a variable stays", "$TI", values({"$LO$BG"}), "$LO$BG"},
        {"line ends kept", "a\r\n$TI\nb\r", v, "a\r\nTitle\nb\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(publish::substituteTemplate(row.tpl, row.values), row.expected);
    }
}

TEST(PublishTemplate, EscapingOfTextsAndLinks)
{
    // For text in a page: quotes, angle brackets and the ampersand become entities, so a title can
    // neither close an attribute nor open a tag.
    EXPECT_EQ(publish::htmlEscape(QStringLiteral("a\"<b>&'c")), QStringLiteral("a&quot;&lt;b&gt;&amp;&#39;c"));
    EXPECT_EQ(publish::htmlUrl(QStringLiteral("a\"<b>.swf")), QStringLiteral("a%22%3Cb%3E.swf"));
    // The slash stays, since it separates folders. A bare # or ? would start a fragment or a query
    // and cut the file name short, so they become %23 and %3F.
    EXPECT_EQ(publish::htmlUrl(QStringLiteral("Flash/my movie#1?.swf")), QStringLiteral("Flash/my%20movie%231%3F.swf"));
    // The percent sign is encoded too, otherwise a browser would take it for the start of an
    // escape.
    EXPECT_EQ(publish::htmlUrl(QStringLiteral("100%.swf")), QStringLiteral("100%25.swf"));
}

TEST(PublishTemplate, NamesSizesAndChecks)
{
    // The page number goes before the last extension and is padded to two digits: page 3 of
    // album.html is album_03.html, and a.b.htm keeps its inner dot.
    EXPECT_EQ(publish::AlbumPageFileName(QStringLiteral("/x/album.html"), 3), QStringLiteral("album_03.html"));
    EXPECT_EQ(publish::AlbumPageFileName(QStringLiteral("/x/album.html"), 12), QStringLiteral("album_12.html"));
    EXPECT_EQ(publish::AlbumPageFileName(QStringLiteral("/x/a.b.htm"), 9), QStringLiteral("a.b_09.htm"));

    // The decimal is cut, not rounded: 1048575 / 1024 is 1023.999 and shows as 1023.9 KB.
    // Megabytes are the largest unit, so 5 GB is 5120.0 MB. The cast to qint64 comes before the
    // shift, which would overflow an int.
    const std::pair<qint64, const char*> sizes[] = {{0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.0 KB"},
        {1536, "1.5 KB"}, {1048575, "1023.9 KB"}, {1572864, "1.5 MB"}, {qint64(5) << 30, "5120.0 MB"}};
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(publish::FormatSize(size), QString::fromUtf8(text)) << size;

    // Up to 23 characters a name stays whole. From 24 on it is cut to 20 plus three dots, which is
    // 23 again.
    EXPECT_EQ(publish::shortName(QString(23, QLatin1Char('a'))), QString(23, QLatin1Char('a')));
    EXPECT_EQ(publish::shortName(QString(24, QLatin1Char('a'))), QString(20, QLatin1Char('a')) + QStringLiteral("..."));
    EXPECT_EQ(publish::ColorToHtml(QColor(17, 0, 0)), QStringLiteral("#110000"));
    // Rounded up: nine movies fill one page of nine, and the tenth starts a second.
    EXPECT_EQ(publish::albumPageCount(10, 9), 2);
    EXPECT_EQ(publish::albumPageCount(9, 9), 1);

    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    // The extension must be html or htm in any case, and the folder must exist. A bare a.html has
    // no folder and counts as an invalid directory, while a name of blanks in a good folder is an
    // invalid file.
    const std::pair<QString, publish::NameCheck> names[] = {
        {d + QStringLiteral("a.html"), publish::NameCheck::Ok},
        {d + QStringLiteral("a.HTM"), publish::NameCheck::Ok},
        {d + QStringLiteral("a.txt"), publish::NameCheck::InvalidFile},
        {d + QStringLiteral("a"), publish::NameCheck::InvalidFile},
        {d + QStringLiteral("   "), publish::NameCheck::InvalidFile},
        {d + QStringLiteral("missing/a.html"), publish::NameCheck::InvalidDirectory},
        {QStringLiteral("a.html"), publish::NameCheck::InvalidDirectory},
    };
    for (const auto& [name, check] : names)
        EXPECT_EQ(publish::checkOutputName(name), check) << name.toStdString();
}

// An album template has three parts, divided by the opening and closing $MAINTABLE markers: the
// head, one item that is repeated for each movie, and the tail. Each part is built here on its own
// from the same template.
TEST(PublishTemplate, AlbumHeadItemAndTail)
{
    // The second $TITLE and the unknown $Xstays are there to be left alone, and the text after the
    // closing HTML tag is there to be dropped.
    const QByteArray tpl = "<HTML><HEAD><TITLE>$PAGETITLE</TITLE></HEAD>\n<H1>$TITLE</H1>$Xstays $TITLE<TABLE>"
                           "<$MAINTABLE><TD>$NAME|$SWF|$JPG|$KSIZE|$WIDTH|$HEIGHT|$FPS|$VFRAMES\r\n</TD>"
                           "</$MAINTABLE></TABLE></HTML>\r\ndropped";
    // The title holds a dollar and an angle bracket: the bracket is escaped, and $Page is not
    // taken for a variable. The empty last argument gives the default colours in the BODY tag,
    // which is put in after the line of the closing HEAD tag.
    const QByteArray head = publish::BuildAlbumHead(tpl, QStringLiteral("P$Page<"), QStringLiteral("T"), {});
    EXPECT_EQ(head, "<HTML><HEAD><TITLE>P$Page&lt;</TITLE></HEAD>\n<BODY bgcolor=\"#110000\" text=\"#0000FF\" "
                    "link=\"#808080\" vlink=\"#808080\" alink=\"#808080\"><H1>T</H1>$Xstays $TITLE<TABLE>");
    // Here the tags are in small letters and no BODY tag is added, so the closing HEAD is matched
    // with its case.
    EXPECT_EQ(
        publish::BuildAlbumHead("<html><head></head>\n<$MAINTABLE></$MAINTABLE>", {}, {}, {}), "<html><head></head>\n");

    publish::AlbumItem item;
    item.name = QStringLiteral("a\"<b>");
    item.swf = QStringLiteral("Flash/a\"<b>.swf");
    item.jpg = QStringLiteral("Images/a\"<b>.jpg");
    item.size = QStringLiteral("1.5 KB");
    item.width = 550;
    item.height = 400;
    item.frameRate = 12;
    item.frameCount = 7;
    // The name is escaped as text, while the two links are percent-encoded. A carriage return in
    // the item becomes a space, which is why a blank stands before the line end.
    EXPECT_EQ(publish::BuildAlbumItem(tpl, item),
        "<TD>a&quot;&lt;b&gt;|Flash/a%22%3Cb%3E.swf|Images/a%22%3Cb%3E.jpg|1.5 KB|550|400|12|7 \n</TD>");
    EXPECT_EQ(publish::BuildAlbumTail(tpl), "</TABLE></HTML>");
    // Only a lone LF gets a CR. An existing CR LF is not doubled, and a CR on its own stays.
    EXPECT_EQ(publish::toCrLf("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\rd\r\n");
}

// The number of movies decides which tab opens: the page for one, the album for more. The
// proposals on the page come from the selected movie.
TEST_F(PublishFixture, OpeningPreparesThePageForOneMovieAndTheAlbumForSeveral)
{
    const QString a = movie(QStringLiteral("a.swf"));
    const QString b = movie(QStringLiteral("b.SWF"));
    const QString text = movie(QStringLiteral("c.txt"), "text");
    open(a);
    EXPECT_EQ(form.PageControl()->currentIndex(), 0);
    EXPECT_EQ(form.FileNameEdit()->text(), path(QStringLiteral("a.html")));
    EXPECT_EQ(form.TitleEdit()->text(), QStringLiteral("a"));
    EXPECT_EQ(form.WidthEdit()->value(), 240);
    // The size is the movie's own and cannot be edited in the first entry of the dimensions list.
    EXPECT_FALSE(form.WidthEdit()->isEnabled());
    EXPECT_EQ(form.TemplatesComboBox()->currentText(), QStringLiteral("polaroid.html"));
    EXPECT_FALSE(form.ItemWidthEdit()->isEnabled());

    // This entry lowers the maximum to 100, so the spin box pulls the 240 down to 100.
    form.DimensionsCombo()->setCurrentIndex(2);
    form.DimensionsComboClick();
    EXPECT_EQ(form.WidthEdit()->maximum(), 100);
    EXPECT_EQ(form.WidthEdit()->value(), 100);

    // Set before the dialog is opened again, because opening reads it for the proposed album name.
    form.AlbumLocation = path(QStringLiteral("album.html"));
    open(a, {a, text, b});
    EXPECT_EQ(form.PageControl()->currentIndex(), 1);
    // The text file is dropped and b.SWF is kept, so the extension is compared without case.
    EXPECT_EQ(form.AlbumFiles, (QStringList{a, b}));
    EXPECT_EQ(form.FileNameEdit()->text(), path(QStringLiteral("album.html")));
    EXPECT_EQ(form.ListBox()->item(1)->toolTip(), b);
    // The album page's Publish is off once the list is emptied.
    form.ClearButtonClick();
    EXPECT_FALSE(form.PublishButton()->isEnabled());
}

// Publishes one movie in two formats through the real dialog path and compares the page with the
// template filled in by plain replacing. That check does not use substituteTemplate, so an error
// there cannot hide itself.
TEST_F(PublishFixture, PagesMatchTheProjectTemplatesFilledIn)
{
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        // The first round leaves files behind. Without this the second round would meet an
        // existing page and ask a question that is not in the script.
        QDir(path(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("out")));
        const QString source = movie(QStringLiteral("in/movie one.swf"), builtMovie(320, 240));
        ScriptedDialogs dialogs;
        // The fields are set while the dialog is open, as opening it puts in its own proposals
        // first.
        dialogs.expectModal(QDialog::Accepted, [&](QDialog&) {
            form.FileNameEdit()->setText(path(QStringLiteral("out/page.html")));
            form.FormatCombo()->setCurrentIndex(format);
            form.FormatComboClick();
            form.LoopCheck()->setChecked(true);
            form.QualityCombo()->setCurrentIndex(1);
            form.PublishButtonClick();
        });
        // What was written and where, then the page in the browser.
        dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0",
            QStringLiteral("2 files written to %1:\n\npage.html\nmovie one.swf").arg(path(QStringLiteral("out"))));
        dialogs.expectOpenUrl(true, TextMatch::contains(QStringLiteral("out/page.html")));
        form.ShowFor({source, 320, 240, {source}});
        EXPECT_EQ(dialogs.pending(), 0u);

        QByteArray expected = readAll(projectTemplates() + (format ? "/PocketPC.html" : "/Default.html"));
        // The replacing is done one variable after the other. This works because no value contains
        // a dollar sign, so nothing filled in earlier can be replaced again. The title keeps its
        // blank, the link has %20.
        const std::pair<const char*, const char*> filled[] = {{"$TI", "movie one"}, {"$BG", "#000000"}, {"$WI", "320"},
            {"$HE", "240"}, {"$MO", "movie%20one.swf"}, {"$ME", "false"}, {"$QU", "Medium"}, {"$SC", "showall"},
            {"$PL", "false"}, {"$LO", "true"}, {"$HA", "Center"}, {"$VA", "Middle"}};
        for (const auto& [name, value] : filled)
            expected.replace(name, value);
        EXPECT_EQ(readAll(path(QStringLiteral("out/page.html"))), expected);
        EXPECT_EQ(readAll(path(QStringLiteral("out/movie one.swf"))), readAll(source));
        // The second format also makes the copied movie read-only; the first leaves it writable.
        EXPECT_EQ(isReadOnly(path(QStringLiteral("out/movie one.swf"))), format == 1);
    }
}

// A browser that does not start is said, after what was written.
TEST_F(PublishFixture, ABrowserThatDoesNotStartIsReported)
{
    QDir().mkpath(path(QStringLiteral("out")));
    const QString source = movie(QStringLiteral("in/m.swf"), builtMovie(320, 240));
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted, [&](QDialog&) {
        form.FileNameEdit()->setText(path(QStringLiteral("out/page.html")));
        form.PublishButtonClick();
    });
    dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0", TextMatch::contains(QStringLiteral("2 files written to ")));
    // The false makes the script answer as a browser that did not start. The files are already
    // written by then, so the summary comes first and the error box follows.
    dialogs.expectOpenUrl(false, TextMatch::contains(QStringLiteral("out/page.html")));
    dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0",
        QStringLiteral("The web browser could not be started for ") + path(QStringLiteral("out/page.html")));
    form.ShowFor({source, 320, 240, {source}});
    EXPECT_EQ(dialogs.pending(), 0u);
}

// Quotes and angle brackets are legal in a file name here. The same name goes into the page as a
// link and as a title, and each place needs its own encoding.
TEST_F(PublishFixture, HostileMovieNameMakesAWellFormedPage)
{
    const QString source = movie(QStringLiteral("a\"<b>.swf"));
    open(source);
    ScriptedDialogs dialogs;
    // Called directly, PublishPage writes the page and the movie's copy. The summary box and the
    // browser belong to the button's path, so nothing is scripted.
    ASSERT_TRUE(form.PublishPage(path(QStringLiteral("p.html")), source));
    const QByteArray page = readAll(path(QStringLiteral("p.html")));
    EXPECT_TRUE(page.contains("data=\"a%22%3Cb%3E.swf\"")) << page.constData();
    EXPECT_TRUE(page.contains("<title>a&quot;&lt;b&gt;</title>"));
    EXPECT_FALSE(page.contains("<b>"));
}

// A chain of publishing steps in which each block builds on the files and settings left by the one
// before. The blocks cannot be reordered.
TEST_F(PublishFixture, SameFolderAndReadOnlyCopiesAndTheQuestions)
{
    const QString source = movie(QStringLiteral("m.swf"));
    const QByteArray bytes = readAll(source);
    // The link alias leads back to the same folder, so alias/m.swf and m.swf are one file under
    // two paths. Comparing the path texts would not notice it.
    QFile::link(dir.path(), path(QStringLiteral("alias")));
    open(source);
    // The second format is chosen because it marks the copied movie read-only, which most of the
    // steps below are about.
    form.FormatCombo()->setCurrentIndex(1);
    form.FormatComboClick();
    {
        // The page beside the movie, reached through another path: the
        // movie is neither copied onto itself nor made read-only.
        ScriptedDialogs dialogs;
        ASSERT_TRUE(form.PublishPage(path(QStringLiteral("alias/m.html")), source));
        EXPECT_EQ(readAll(source), bytes);
        EXPECT_FALSE(isReadOnly(source));
    }
    QDir().mkpath(path(QStringLiteral("out")));
    {
        ScriptedDialogs dialogs;
        ASSERT_TRUE(form.PublishPage(path(QStringLiteral("out/m.html")), source));
        EXPECT_TRUE(isReadOnly(path(QStringLiteral("out/m.swf"))));
    }
    // The source gets new content, so the comparison after the second publishing can tell a
    // replaced copy from the old one.
    writeFile(source, builtMovie(100, 100));
    {
        // Publishing again replaces the read-only copy after one question.
        ScriptedDialogs dialogs;
        // The question names the page only. The movie's copy is replaced along with it, although
        // it is read-only.
        dialogs.expectMessage(
            MessageResult::Yes, path(QStringLiteral("out/m.html")), "File already exists. Overwrite?");
        ASSERT_TRUE(form.PublishPage(path(QStringLiteral("out/m.html")), source));
        EXPECT_EQ(readAll(path(QStringLiteral("out/m.swf"))), readAll(source));
    }
    const QByteArray page = readAll(path(QStringLiteral("out/m.html")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::No, {}, "File already exists. Overwrite?");
        // With another title a rewritten page would differ, so equal bytes below prove that No
        // left the file alone.
        form.TitleEdit()->setText(QStringLiteral("changed"));
        EXPECT_FALSE(form.PublishPage(path(QStringLiteral("out/m.html")), source));
        EXPECT_EQ(readAll(path(QStringLiteral("out/m.html"))), page);
    }
    {
        ScriptedDialogs dialogs;
        // This folder holds no templates. The missing one is named in the caption, and the page is
        // not created. The setting stays for the block below, which is stopped by the name checks
        // before a template matters.
        form.setTemplatesDir(dir.path());
        dialogs.expectMessage(
            MessageResult::OK, "PocketPC.html", "A required file is missing! Please reinstall Mantaro!");
        EXPECT_FALSE(form.PublishPage(path(QStringLiteral("out/other.html")), source));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out/other.html"))));
    }
    {
        ScriptedDialogs dialogs;
        // Both bad names are caught before anything is written: first a wrong extension, then a
        // folder that does not exist. Each answer is queued before its click.
        form.FileNameEdit()->setText(path(QStringLiteral("out/x.txt")));
        dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0", "Invalid file!");
        form.PublishButtonClick();
        form.FileNameEdit()->setText(path(QStringLiteral("nowhere/x.html")));
        dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0", "Invalid output directory!");
        form.PublishButtonClick();
    }
}

// Follows a whole album from the button to the disk, with one page more than fits in a three by
// three grid and one file that is not a movie.
TEST_F(PublishFixture, TenMoviesInThreeByThreeMakeTwoLinkedPages)
{
    QStringList movies;
    // Each movie has its own width and frame count, so the texts can be told apart: m1 is 101 wide
    // and has 2 + 1 = 3 frames, the values looked for below.
    for (int i = 0; i < 10; ++i)
        movies.append(movie(QStringLiteral("src/m%1.swf").arg(i), builtMovie(100 + i, 50, 24, 2 + i)));
    // The false movie goes in at index 3 and the last real one, m9, is taken off. The list is then
    // m0 to m2, the note, and m3 to m8.
    movies.insert(3, movie(QStringLiteral("src/note.swf"), "not a movie"));
    movies.removeLast(); // still ten
    QDir().mkpath(path(QStringLiteral("out")));
    open(movies.first(), movies);
    form.FileNameEdit()->setText(path(QStringLiteral("out/album.html")));
    // Three columns by three lines are nine places on a page, so ten movies need two pages.
    ASSERT_EQ(form.ColumnsEdit()->text(), QStringLiteral("3"));
    ScriptedDialogs dialogs;
    // Two pages, the style, and a copy and a picture of each movie.
    dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0",
        TextMatch::contains(QStringLiteral("23 files written to %1:\n\nstyle.css\nFlash/m0.swf\nImages/m0.jpg")
                                .arg(path(QStringLiteral("out")))));
    dialogs.expectOpenUrl(true, TextMatch::contains(QStringLiteral("album_01.html")));
    // The counter is shared by the whole process, so only the difference across the click counts.
    const std::uint64_t syncs = platform::AtomicFile::syncCount();
    form.PublishButtonClick();
    EXPECT_EQ(platform::AtomicFile::syncCount() - syncs, 1u) << "one wait for the disk, not one per file";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The dialog remembers the name as it was typed. With several pages only the numbered files
    // are written, so album.html itself does not exist.
    EXPECT_EQ(form.AlbumLocation, path(QStringLiteral("out/album.html")));
    EXPECT_EQ(form.ProgressBar()->value(), 100);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out/album.html"))));

    const QByteArray one = readAll(path(QStringLiteral("out/album_01.html")));
    const QByteArray two = readAll(path(QStringLiteral("out/album_02.html")));
    EXPECT_TRUE(one.startsWith("<META Made with Mantaro 2.0 | "));
    // Three full rows, then one unclosed; each page also has the navigation's row.
    EXPECT_EQ(one.count("<TR>"), 3 + 1);
    EXPECT_EQ(one.count("</TR>"), 3 + 1);
    // The second page holds a single movie: one row opened and not closed, plus the complete row
    // of the navigation.
    EXPECT_EQ(two.count("<TR>"), 1 + 1);
    EXPECT_EQ(two.count("</TR>"), 0 + 1);
    // The page being shown stands bold in brackets and without a link; the other one is a link.
    EXPECT_TRUE(one.contains("(2) :[ <B>1</B> ]\r\n<A href=\"album_02.html\">2</A>\r\n"));
    EXPECT_TRUE(two.contains("(2) :<A href=\"album_01.html\">1</A>\r\n[ <B>2</B> ]\r\n"));
    // Every line ends in CR LF, none in CR CR LF.
    EXPECT_EQ(one.count("\n"), one.count("\r\n"));
    EXPECT_FALSE(one.contains("\r\r\n"));
    EXPECT_TRUE(one.contains("101 x 50, 24 fps, 3 frames"));
    EXPECT_TRUE(one.contains("150 x 150, 0 fps, 0 frames<BR>0<")); // the file that is no movie
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/style.css"))));
    // The file that is no movie is in this list too, so it must also have its copy and a readable
    // picture.
    for (const QString& m : std::as_const(movies)) {
        const QString name = QFileInfo(m).fileName();
        EXPECT_EQ(readAll(path(QStringLiteral("out/Flash/") + name)), readAll(m)) << name.toStdString();
        EXPECT_FALSE(QImage(path(QStringLiteral("out/Images/") + QFileInfo(m).completeBaseName() + ".jpg")).isNull());
    }
    // One snapshot for each movie, none drawn twice for the second page.
    EXPECT_EQ(snapshots.size(), 10);
}

// Nine movies just fill one page. The later blocks then use the output of the first as their input
// and switch to the frame template, which puts the movies on one page whatever their number.
TEST_F(PublishFixture, NineMoviesMakeOnePageAndTheSpecialTemplatesKeepEveryMovie)
{
    QStringList movies;
    for (int i = 0; i < 9; ++i)
        movies.append(movie(QStringLiteral("m%1.swf").arg(i)));
    open(movies.first(), movies);
    form.FileNameEdit()->setText(path(QStringLiteral("album.html")));
    // Without the preview no browser is opened, so only the summary box is scripted.
    form.PreviewCheck()->setChecked(false);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            MessageResult::OK, "Mantaro 2.0", TextMatch::contains(QStringLiteral("files written to ")));
        form.PublishButtonClick();
        const QByteArray page = readAll(path(QStringLiteral("album.html")));
        EXPECT_EQ(page.count("<TD class=\"polaroid\""), 9);
        // A single page keeps the plain name album.html and gets no navigation.
        EXPECT_FALSE(page.contains("Pages</B>"));
        // The movies already lay in the output folder's parent: their own
        // files are untouched.
        EXPECT_EQ(readAll(movies.first()), builtMovie());
    }
    {
        // An album of the album's own copies: nothing is copied onto itself.
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Yes, "Album generator",
            path(QStringLiteral("album.html")) + " already exists. Do you want to replace it?");
        // The list is emptied and filled with the copies in the Flash folder. Source and target
        // are then the same file, and copying a file onto itself could destroy it.
        form.ClearButtonClick();
        for (const QString& m : std::as_const(movies))
            form.AlbumFiles.append(path(QStringLiteral("Flash/")) + QFileInfo(m).fileName());
        form.TemplatesComboBox()->setEditText(QStringLiteral("top.html"));
        // Choosing top.html changes the columns to 500, so the movies are not broken into rows of
        // three.
        ASSERT_EQ(form.ColumnsEdit()->text(), QStringLiteral("500"));
        ASSERT_TRUE(form.GenerateAlbum());
        EXPECT_EQ(readAll(path(QStringLiteral("Flash/m0.swf"))), builtMovie());
        // With this template the album file is the frame set, taken unchanged from frame.html. The
        // links to the movies are in top.html and open in the frame called main.
        EXPECT_EQ(readAll(path(QStringLiteral("album.html"))), readAll(projectTemplates() + "/frame.html"));
        EXPECT_EQ(readAll(path(QStringLiteral("top.html"))).count("target=\"main\""), 9);
    }
    {
        // Many movies with the frame set: all on its one page.
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Yes, "Album generator");
        form.AlbumFiles.clear();
        // Twelve entries from nine movies: the index wraps, so m0, m1 and m2 come twice. Repeated
        // movies are not merged, and each entry gets its own link.
        for (int i = 0; i < 12; ++i)
            form.AlbumFiles.append(movies.at(i % 9));
        // Two by two would be 12 / 4 = 3 pages with an ordinary template. The frame set ignores
        // this, so there is no album_01.html.
        form.ColumnsEdit()->setText(QStringLiteral("2"));
        form.LinesEdit()->setText(QStringLiteral("2"));
        ASSERT_TRUE(form.GenerateAlbum());
        EXPECT_EQ(readAll(path(QStringLiteral("top.html"))).count("target=\"main\""), 12);
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("album_01.html"))));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0", "Please add the movies of the album first.");
        // An empty list ends in a message, and GenerateAlbum returns false before it asks about
        // replacing the album.
        form.AlbumFiles.clear();
        EXPECT_FALSE(form.GenerateAlbum());
    }
}

// This template adds a page for each movie in the Flash folder, beside the movie's copy.
TEST_F(PublishFixture, PolaroidExWritesAPageForEachMovieAndRunsAgainOverReadOnlyCopies)
{
    const QString a = movie(QStringLiteral("src/a movie.swf"));
    const QString b = movie(QStringLiteral("src/b.swf"));
    QDir().mkpath(path(QStringLiteral("out")));
    open(a, {a, b});
    form.FormatCombo()->setCurrentIndex(1);
    form.FormatComboClick();
    form.TemplatesComboBox()->setEditText(QStringLiteral("polaroidex.html"));
    form.FileNameEdit()->setText(path(QStringLiteral("out/index.html")));
    // The first run leaves read-only movies behind, and the second has to replace them. Only one
    // question is asked, for the album as a whole, and none for the movies or their own pages.
    for (int run = 0; run < 2; ++run) {
        ScriptedDialogs dialogs;
        if (run == 1)
            dialogs.expectMessage(MessageResult::Yes, "Album generator");
        ASSERT_TRUE(form.GenerateAlbum()) << run;
        // The link has no Flash/ in front, because the page and the movie lie in the same folder.
        EXPECT_TRUE(readAll(path(QStringLiteral("out/Flash/a movie.html"))).contains("data=\"a%20movie.swf\""));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/Flash/b.html"))));
        EXPECT_TRUE(readAll(path(QStringLiteral("out/index.html"))).contains("href=\"Flash/a movie.html\""));
    }
}

// Builds the expected album page from each project template with simple cuts and replacements, and
// compares it byte for byte with the written one. This keeps the check independent of the album
// functions.
TEST_F(PublishFixture, AlbumPagesMatchTheProjectTemplatesFilledIn)
{
    const QString source = movie(QStringLiteral("src/m.swf"), builtMovie(240, 200, 12, 3));
    const QString size = publish::FormatSize(QFileInfo(source).size());
    for (const char* name : {"polaroid.html", "polaroidex.html", "top.html"}) {
        SCOPED_TRACE(name);
        // Starts each template with an empty folder, so no overwrite question comes up.
        QDir(path(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("out")));
        form.Source = {source, 240, 200, {source}};
        form.FormActivate();
        form.TemplatesComboBox()->setEditText(QString::fromUtf8(name));
        form.FileNameEdit()->setText(path(QStringLiteral("out/index.html")));
        ScriptedDialogs dialogs;
        ASSERT_TRUE(form.GenerateAlbum());

        // The template cut at its markers and filled in by plain replacing.
        const QByteArray tpl = readAll(projectTemplates() + QLatin1Char('/') + QString::fromUtf8(name));
        const qsizetype begin = tpl.indexOf("<$MAINTABLE>");
        const qsizetype end = tpl.indexOf("</$MAINTABLE>");
        QByteArray head = tpl.left(begin);
        // My Page and My Gallery are the titles the dialog starts with; the test does not set
        // them.
        head.replace("$PAGETITLE", "My Page").replace("$TITLE", "My Gallery");
        head.replace("</HEAD>\n", "</HEAD>\n<BODY bgcolor=\"#110000\" text=\"#0000FF\" link=\"#808080\" "
                                  "vlink=\"#808080\" alink=\"#808080\">");
        // The opening marker is 12 characters long, the closing one below 13, and the closing HTML
        // tag 7. Changing a marker means changing these numbers with it.
        QByteArray item = tpl.mid(begin + 12, end - begin - 12);
        item.replace("$NAME", "m").replace("$SWF", "Flash/m.swf").replace("$JPG", "Images/m.jpg");
        item.replace("$WIDTH", "240").replace("$HEIGHT", "200").replace("$FPS", "12").replace("$VFRAMES", "3");
        item.replace("$KSIZE", size.toUtf8());
        QByteArray tail = tpl.mid(end + 13);
        tail.truncate(tail.indexOf("</HTML>") + 7);
        // A single movie opens a row without filling it, so the expected page has a row start and
        // no row end.
        const QByteArray page =
            "<META Made with Mantaro 2.0 | www.vorlane.example>\n\n" + head + "\n<TR>" + item + tail;
        QByteArray expected = page;
        // This relies on project templates with plain LF line ends. A CR LF in a template would
        // become CR CR LF here and no longer match.
        expected.replace("\n", "\r\n");
        // For the frame template the filled page is top.html, and index.html is the frame set.
        const bool top = QByteArray(name) == "top.html";
        EXPECT_EQ(readAll(path(top ? QStringLiteral("out/top.html") : QStringLiteral("out/index.html"))), expected);
        EXPECT_EQ(readAll(path(QStringLiteral("out/Flash/m.swf"))), readAll(source));
    }
}

// A folder with the page's name makes writing fail without touching any rights, so the test also
// works for a superuser. The folder counts as existing, which is why both paths ask about
// replacing it first.
TEST_F(PublishFixture, APageThatCannotBeWrittenIsReported)
{
    const QString a = movie(QStringLiteral("a.swf"));
    const QString b = movie(QStringLiteral("b.swf"));
    // A folder where the page should go: no write can replace it.
    QDir().mkpath(path(QStringLiteral("out/page.html")));
    open(a, {a, b});
    form.FileNameEdit()->setText(path(QStringLiteral("out/page.html")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Yes, "Album generator");
        dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0", "An error has occured!");
        EXPECT_FALSE(form.GenerateAlbum());
        // After a failed run the buttons must come back on, so the user can try another name.
        EXPECT_TRUE(form.AddButton()->isEnabled());
    }
    {
        ScriptedDialogs dialogs;
        form.PageControl()->setCurrentIndex(0);
        dialogs.expectMessage(MessageResult::Yes, {}, "File already exists. Overwrite?");
        dialogs.expectMessage(MessageResult::OK, "Mantaro 2.0", "An error has occured!");
        EXPECT_FALSE(form.PublishPage(path(QStringLiteral("out/page.html")), a));
        // Even after Yes the folder is still there: replacing a page never removes a folder.
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("out/page.html"))).isDir());
    }
}

TEST(AlbumSnapshot, RendersTheMovieAndGivesFilesItCannotDrawABlankPicture)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("m.swf")), builtMovie(200, 100));
    writeFile(dir.filePath(QStringLiteral("x.swf")), "no movie");
    EXPECT_EQ(publish::MakeSnapshotJpeg(
                  dir.filePath(QStringLiteral("m.swf")), dir.filePath(QStringLiteral("m.jpg")), QSize(150, 150)),
        publish::SnapshotResult::Drawn);
    const QImage picture(dir.filePath(QStringLiteral("m.jpg")));
    ASSERT_EQ(picture.size(), QSize(150, 150));
    // The red stage fills the width; above and below it the letterbox.
    const QColor centre = picture.pixelColor(75, 75);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    // A file that cannot be drawn is told apart by the result Blank, but a picture is still
    // written, so an album page has no broken image.
    EXPECT_EQ(publish::MakeSnapshotJpeg(
                  dir.filePath(QStringLiteral("x.swf")), dir.filePath(QStringLiteral("x.jpg")), QSize(150, 150)),
        publish::SnapshotResult::Blank);
    EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("x.jpg"))).isNull());
}

// An album of up to 200 real movies: those of the shared corpus, or of the
// folder MANTARO_ALBUM_MOVIES names, copied under names of their own (the
// corpus calls most of its movies "test.swf"); written to MANTARO_ALBUM_OUT
// (or a temporary folder) with the template MANTARO_ALBUM_TEMPLATE (or the
// first one). It prints what the snapshots show.
TEST_F(PublishFixture, AlbumOfAFolderOfRealMovies)
{
    QString source = qEnvironmentVariable("MANTARO_ALBUM_MOVIES");
    if (source.isEmpty())
        source = qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/../shared/corpus");
    if (!QFileInfo(source).isDir())
        GTEST_SKIP() << "the shared corpus is not present and MANTARO_ALBUM_MOVIES is not set";
    const QString copies = path(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(copies));
    QMap<QString, QString> byName;
    QDirIterator it(
        source, {QStringLiteral("*.swf"), QStringLiteral("*.SWF")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QString name = QDir(source).relativeFilePath(file);
        // Turns the path below the source into one flat name: a/test.swf becomes a_test.swf. If
        // two paths give the same name, the later one takes its place in the map.
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        byName.insert(name, file);
    }
    const QStringList all = byName.values();
    QStringList movies;
    // Spreads the choice over the whole folder instead of taking the first 200. With 500 files the
    // step is 2.5, giving the indexes 0, 2, 5, 7 and so on; with 200 or fewer it is 1 and takes
    // them all.
    const double step = std::max(1.0, double(all.size()) / 200.0);
    // keys() and values() of a QMap come in the same order, so one index fits both lists.
    const QStringList names = byName.keys();
    for (double i = 0; qsizetype(i) < all.size() && movies.size() < 200; i += step) {
        const QString copy = copies + QLatin1Char('/') + names.at(qsizetype(i));
        ASSERT_TRUE(QFile::copy(all.at(qsizetype(i)), copy));
        movies.append(copy);
    }
    ASSERT_FALSE(movies.isEmpty());

    QString out = qEnvironmentVariable("MANTARO_ALBUM_OUT");
    if (out.isEmpty())
        out = path(QStringLiteral("album"));
    // Whatever the output folder held is deleted, including a folder named by MANTARO_ALBUM_OUT.
    // Point it only at a folder that may be lost.
    QDir(out).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(out));

    TPublishForm real;
    real.setTemplatesDir(projectTemplates());
    real.Source = {movies.first(), 0, 0, movies};
    real.FormActivate();
    if (const QString chosen = qEnvironmentVariable("MANTARO_ALBUM_TEMPLATE"); !chosen.isEmpty())
        real.TemplatesComboBox()->setEditText(chosen);
    real.FileNameEdit()->setText(out + QStringLiteral("/index.html"));
    real.PreviewCheck()->setChecked(false);
    ScriptedDialogs dialogs;
    QElapsedTimer clock;
    // The clock covers the generation alone, not the copying before it or the second rendering
    // below.
    clock.start();
    ASSERT_TRUE(real.GenerateAlbum());
    const qint64 elapsed = clock.elapsed();

    int drawn = 0, blank = 0, uniform = 0, laterContent = 0;
    for (const QString& m : std::as_const(movies)) {
        const QString name = QFileInfo(m).fileName();
        const QImage jpeg(out + QStringLiteral("/Images/") + name.left(name.size() - 4) + QStringLiteral(".jpg"));
        ASSERT_FALSE(jpeg.isNull()) << name.toStdString();
        // The movie is rendered again to learn whether it can be drawn, since the album has a
        // picture for it either way. A null image means that the JPEG is the blank one.
        if (publish::renderSnapshot(m, QSize(150, 150), 3000).isNull()) {
            ++blank;
            continue;
        }
        ++drawn;
        // Reduced to 16 by 16 grey points, which evens out small JPEG noise. If the darkest and
        // the brightest point are less than 8 levels apart, the picture counts as one colour.
        const QImage small = jpeg.scaled(16, 16).convertToFormat(QImage::Format_Grayscale8);
        int lo = 255, hi = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) {
                lo = std::min<int>(lo, small.pixelColor(x, y).value());
                hi = std::max<int>(hi, small.pixelColor(x, y).value());
            }
        if (hi - lo < 8) {
            ++uniform;
            // Whether the timeline draws anything in its first frames.
            int shown = -1;
            // Looks for the first of 30 frames that has some contrast and stops there. A frame
            // that cannot be rendered has no points, so the difference stays 0 - 255 and it is
            // passed over.
            for (int frame = 0; frame < 30 && shown < 0; ++frame) {
                const QImage other =
                    publish::renderSnapshot(m, QSize(16, 16), 3000, frame).convertToFormat(QImage::Format_Grayscale8);
                int a = 255, b = 0;
                for (int y = 0; y < other.height(); ++y)
                    for (int x = 0; x < other.width(); ++x) {
                        a = std::min<int>(a, other.pixelColor(x, y).value());
                        b = std::max<int>(b, other.pixelColor(x, y).value());
                    }
                if (b - a >= 8)
                    shown = frame;
            }
            if (shown >= 0)
                ++laterContent;
            std::cout << "one colour: " << name.toStdString() << " (first frame with content: " << shown << ")\n";
        }
    }
    // These numbers are for reading only. A picture in one colour does not fail the test, but a
    // missing one has already done so above.
    std::cout << movies.size() << " movies in " << elapsed << " ms; drawn " << drawn << " (one colour " << uniform
              << ", of them with content in another of the first 30 frames " << laterContent << "), not drawable "
              << blank << "\n";
}

// Enter in a number box beeps and stays (it never publishes and closes the
// dialog); Ctrl+A selects the number, digits go in.
TEST_F(PublishFixture, TheNumberBoxesTakeDigitsAndShortcutsButNotEnter)
{
    open(movie(QStringLiteral("a.swf")));
    // The second entry of the list opens the size boxes for typing.
    form.DimensionsCombo()->setCurrentIndex(1);
    form.DimensionsComboClick();
    ASSERT_TRUE(form.WidthEdit()->isEnabled());
    form.show();
    ScriptedDialogs dialogs;
    // Counts how often the dialog has closed, for whatever reason.
    QSignalSpy finished(&form, &QDialog::finished);
    for (QSpinBox* box : {form.WidthEdit(), form.HeightEdit()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The record of beeps keeps growing over both boxes, so each round counts from where it
        // starts.
        const std::size_t beeps = dialogs.callsOf(testsupport::DialogKind::Beep).size();
        QTest::keyClick(box, Qt::Key_Return);
        // Return is the main key and Enter the one on the number pad. Qt reports them as different
        // keys, so both are tried.
        QTest::keyClick(box, Qt::Key_Enter);
        EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), beeps + 2);
        EXPECT_EQ(finished.count(), 0) << "still open, nothing published";
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), beeps + 2) << "Ctrl+A is no typing";
        EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), box->text());
        // The digits replace the selection made by Ctrl+A. Without it they would be added to the
        // number already there.
        QTest::keyClicks(box, "320");
        EXPECT_EQ(box->value(), 320);
    }
    // No browser was opened, so none of the keys set off a publishing run.
    EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::OpenUrl).size(), 0u);
}
