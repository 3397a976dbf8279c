// The page scan: which elements give movies and in what order, URL
// resolution, the frames walk and where a movie's local copy is found.
#include "Tests/Src/Pellum/PellumFixtures.h"

#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/PageScan.h"

#include <sys/stat.h>

using namespace pellum;
using PellumPages = pellumtest::Folder;

namespace {

// Mixes markup the scan must take with markup it must pass over. The class id comes in two letter
// cases and the parameter as "Movie" and "src". The object with a foreign class id,
// "game.swf?level=2", the bare ".swf" and "clip.mov" must give no movie.
const char* kFixturePage = R"(<html><head><title>Movies</title></head><body>
<object classid="CLSID:d27cdb6e-ae6d-11cf-96b8-444553540000" width="100" height="80">
  <param name="quality" value="high">
  <PARAM NAME="Movie" VALUE="movies/intro.swf">
  <embed src="movies/intro.swf" width="100" height="80">
</object>
<object classid="clsid:11111111-2222-3333-4444-555555555555" data="other.swf"></object>
<object type="application/x-shockwave-flash" data="plain.swf"></object>
<embed src="/banner.SWF">
<embed src="game.swf?level=2">
<embed src=".swf">
<embed src="clip.mov">
<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000"><param name="src" value="http://cdn.example.com:8080/a.swf"></object>
<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" data="./data/last.swf"></object>
</body></html>)";

} // namespace

// ScanPage itself keeps duplicates: intro.swf is listed for the object and again for the embed
// inside it. Dropping repeats is left to PageScanner, as EachMovieAddressIsOneRow checks.
TEST(PellumScan, FixturePageGivesFlashObjectsAndSwfEmbedsInDocumentOrder)
{
    const PageContent content = ScanPage(kFixturePage, QStringLiteral("http://host/dir/page.html"));
    EXPECT_EQ(content.movies, (QStringList{
                                  QStringLiteral("http://host/dir/movies/intro.swf"), // the object's movie
                                  QStringLiteral("http://host/dir/movies/intro.swf"), // its embed, kept twice
                                  QStringLiteral("http://host/dir/plain.swf"), // the standard markup: type and data
                                  QStringLiteral("http://host/banner.SWF"),
                                  QStringLiteral("http://cdn.example.com:8080/a.swf"),
                                  QStringLiteral("http://host/dir/data/last.swf"),
                              }));
    EXPECT_TRUE(content.frames.isEmpty());
}

TEST(PellumScan, MovieUrlsResolveByTheStandardRules)
{
    struct Case {
        const char* page;
        const char* movie;
        const char* expected;
    };
    const Case cases[] = {
        {"http://host/dir/sub/page.html", "a.swf", "http://host/dir/sub/a.swf"},
        {"http://host/dir/sub/page.html", "../a.swf", "http://host/dir/a.swf"},
        {"http://host/dir/sub/page.html", "/a.swf", "http://host/a.swf"},
        {"http://host/dir/sub/page.html", "http://other/a.swf", "http://other/a.swf"},
        {"http://host/dir/sub/page.html", "./a.swf", "http://host/dir/sub/a.swf"},
        {"http://host/dir/sub/page.html", "//cdn/x/a.swf", "http://cdn/x/a.swf"},
        {"http://host/dir/sub/page.html", "  a b.swf ", "http://host/dir/sub/a%20b.swf"},
        {"http://host:8080/dir/page.html", "a.swf", "http://host:8080/dir/a.swf"},
        {"http://user:pw@host/dir/page.html", "a.swf", "http://user:pw@host/dir/a.swf"},
        {"http://host/page.html", "../a.swf", "http://host/a.swf"},
        {"file:///home/u/web/page.html", "page_files/a.swf", "file:///home/u/web/page_files/a.swf"},
        {"file:///home/u/web/page.html", "../a.swf", "file:///home/u/a.swf"},
        {"http://host/dir/page.html", "", ""},
        {"http://host/dir/page.html", "   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveMovieUrl(QString::fromUtf8(c.page), QString::fromUtf8(c.movie)), QString::fromUtf8(c.expected))
            << c.page << " + " << c.movie;
}

TEST(PellumScan, FileNamesFromUrlsAreCleaned)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // The query goes before the last slash is sought, so "a.swf?x=1/2" gives "a.swf" and not "2".
    // The segment is judged after percent-decoding: "%2e%2e" counts as ".." and
    // "a%2F..%2F..%2Fb.swf" as a path. Both give an empty name, since joining them to a folder
    // could lead out of it.
    const Case cases[] = {
        {"http://host/dir/a.swf", "a.swf"},
        {"http://host/dir/a.swf?x=1/2", "a.swf"},
        {"C:\\movies\\b.swf", "b.swf"},
        {"http://host/my%20movie.swf", "my movie.swf"},
        {"a.swf", "a.swf"},
        {"http://host/dir/", ""},
        {"http://host/dir/..", ""},
        {"http://host/dir/.", ""},
        {"http://host/dir/a%2F..%2F..%2Fb.swf", ""}, // an escaped separator
        {"http://host/dir/%2e%2e", ""},
        {"http://host/dir/a%0Ab.swf", ""}, // a control character
        {"http://host/dir/a%00.swf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameFromUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
}

// File names on Unix are bytes that need not be UTF-8, so decoding must be reversible; otherwise a
// file found on disk could not be opened again by its decoded name.
TEST(PellumScan, FileNamesGoBackToTheirBytes)
{
    // Besides valid names there are lone Latin-1 bytes, sequences cut short and a code past
    // U+10FFFF. The last literal is split because "\x80end" would take the "e" as a further hex
    // digit.
    const QByteArray names[] = {
        "plain.swf",
        "caf\xC3\xA9.swf",
        "caf\xE9.swf",
        "\xFF\xFE",
        "a\xC3",
        "\xE2\x82",
        "\xC0\xAF",     // overlong
        "\xED\xA0\x80", // a surrogate
        "\xF0\x9F\x8E\xAC.swf",
        "\xF4\x90\x80\x80",
        "mixed\xE9\xC3\xA9\x80"
        "end",
    };
    for (const QByteArray& bytes : names) {
        const QString name = platform::decodeFileName(bytes);
        EXPECT_EQ(platform::encodeFileName(name), bytes) << bytes.toHex().constData();
        // QString::fromUtf8 replaces bad bytes, so this round trip holds just for valid UTF-8.
        // Such names must decode to their ordinary text; for the others the loop asks only that
        // the way back works.
        if (QString::fromUtf8(bytes).toUtf8() == bytes) {
            EXPECT_EQ(name, QString::fromUtf8(bytes)) << bytes.toHex().constData();
        }
    }
    EXPECT_EQ(platform::displayFileName(platform::decodeFileName("caf\xE9.swf")), QStringLiteral("caf\u00e9.swf"));
    // The URL carries the file's own byte as %E9; the UTF-8 form %C3%A9 would name a different
    // file.
    EXPECT_EQ(FileUrlOf(platform::decodeFileName("/w/caf\xE9 1.html")), QStringLiteral("file:///w/caf%E9%201.html"));
    EXPECT_EQ(
        platform::encodeFileName(FileNameFromUrl(QStringLiteral("http://h/caf%E9.swf"))), QByteArray("caf\xE9.swf"));
}

TEST(PellumScan, SizeTextsHaveOneTruncatedDecimal)
{
    // The decimal is cut, not rounded: 1048575 / 1024 is 1023.999 and gives "1023.9 KB", where
    // rounding would show "1024.0 KB". Sizes past a gigabyte stay in MB, so 5 GiB reads 5 * 1024 =
    // "5120.0 MB".
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1023.9 KB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {qint64(5) << 30, "5120.0 MB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FormatFileSize(size), QString::fromUtf8(text)) << size;
}

TEST(PellumScan, FolderHistoryMovesTheLeftFolderToTheTop)
{
    struct Case {
        QStringList before;
        QString old;
        QStringList after;
    };
    const QString A = QStringLiteral("/A"), B = QStringLiteral("/B"), C = QStringLiteral("/C"),
                  E = QStringLiteral("/E"), F = QStringLiteral("/F"), G = QStringLiteral("/G");
    // The list holds at most five folders: adding G to A, B, C, E, F pushes F out. A folder
    // already listed moves to the front without a second entry, so adding F to the same list loses
    // nothing. A null string changes nothing.
    const Case cases[] = {
        {{A, B, C}, B, {B, A, C}}, {{A, B, C, E, F}, G, {G, A, B, C, E}}, {{A, B, C, E, F}, F, {F, A, B, C, E}},
        {{A, B, C}, A, {A, B, C}}, {{A, B}, G, {G, A, B}}, {{}, A, {A}}, {{A, B}, QString(), {A, B}},
        {{A}, QStringLiteral("/a"), {QStringLiteral("/a"), A}}, // folders differ by case on this system
    };
    for (const Case& c : cases) {
        QStringList history = c.before;
        AddToHistory(history, c.old);
        EXPECT_EQ(history, c.after) << c.before.join(QLatin1Char(',')).toStdString() << " + " << c.old.toStdString();
    }
}

TEST_F(PellumPages, CacheFolderIsLaidOutByHostPortAndPathAndNeverLeft)
{
    const QString root = mkdir(QStringLiteral("cache"));
    struct Case {
        const char* url;
        const char* relative; // nullptr: no place
    };
    // The host is lower-cased, a port is joined on with "_" and doubled slashes are merged. An
    // address gets no place if it lacks a file name or a host, or if its escapes decode to ".." or
    // a separator.
    const Case cases[] = {
        {"http://Example.com/dir/a.swf", "example.com/dir/a.swf"},
        {"http://example.com:8080/a.swf", "example.com_8080/a.swf"},
        {"https://example.com//dir//a.swf", "example.com/dir/a.swf"},
        {"http://example.com/dir/", nullptr},
        {"http://example.com/", nullptr},
        {"http://example.com/%2e%2e/%2e%2e/etc/passwd", nullptr},
        {"http://example.com/a%2F..%2F..%2Fb.swf", nullptr},
        {"file:///etc/passwd", nullptr},
        {"a.swf", nullptr},
    };
    for (const Case& c : cases) {
        const auto place = MovieCache::cachePathFor(root, QUrl(QString::fromUtf8(c.url)));
        if (c.relative)
            EXPECT_EQ(place.value_or(QString()), root + QLatin1Char('/') + QString::fromUtf8(c.relative)) << c.url;
        else
            EXPECT_FALSE(place.has_value()) << c.url;
    }
    // Movies that differ just in their query need separate copies. The file name gets "@" and 16
    // characters that depend on the query, so x=1 and x=2 lead to different paths.
    const auto withQuery = MovieCache::cachePathFor(root, QUrl(QStringLiteral("http://h/a.swf?x=1")));
    const auto otherQuery = MovieCache::cachePathFor(root, QUrl(QStringLiteral("http://h/a.swf?x=2")));
    ASSERT_TRUE(withQuery && otherQuery);
    EXPECT_TRUE(withQuery->startsWith(root + QStringLiteral("/h/a.swf@")));
    EXPECT_EQ(withQuery->size(), (root + QStringLiteral("/h/a.swf@")).size() + 16);
    EXPECT_NE(*withQuery, *otherQuery);
}

// A file URL leads to its own file. An http address is sought by its bare file name in the page's
// saved folder, whatever its host, and by host and path in the cache. What is found must be a
// regular file, or lookup returns an empty string.
TEST_F(PellumPages, LookupFindsFileUrlsSavedFilesAndCacheEntriesAsRegularFilesOnly)
{
    const QString local = write(QStringLiteral("web/local.swf"), pellumtest::movie(0xFF0000));
    const QString saved = write(QStringLiteral("web/page_files/saved.swf"), pellumtest::movie(0x00FF00));
    const QString cached = write(QStringLiteral("cache/example.com/m/cached.swf"), pellumtest::movie(0x0000FF));
    write(QStringLiteral("secret.swf"), "outside");
    mkdir(QStringLiteral("web/page_files/folder.swf"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("secret.swf")), path(QStringLiteral("cache/example.com/m/link.swf"))));
    const MovieCache cache(path(QStringLiteral("web/page_files")), path(QStringLiteral("cache")));

    EXPECT_EQ(cache.lookup(url(QStringLiteral("web/local.swf"))), local);
    EXPECT_EQ(cache.lookup(QStringLiteral("http://elsewhere/x/saved.swf")), saved);
    EXPECT_EQ(cache.lookup(QStringLiteral("http://example.com/m/cached.swf")), cached);
    EXPECT_EQ(cache.lookup(QStringLiteral("http://example.com/m/missing.swf")), QString());
    EXPECT_EQ(cache.lookup(url(QStringLiteral("web/missing.swf"))), QString());
    EXPECT_EQ(cache.lookup(QStringLiteral("http://example.com/x/folder.swf")), QString()); // a folder
    EXPECT_EQ(cache.lookup(QStringLiteral("http://example.com/m/link.swf")), QString());   // leads out of the cache
    // The device exists on Unix systems but is not a regular file; reading it as a movie would
    // have no end.
    EXPECT_EQ(cache.lookup(QStringLiteral("file:///dev/zero")), QString());
}

// "page.html#again", "./page.html" and, from the frames folder, "../page.html" all mean the start
// page. Visited pages must be compared by resolved address without the fragment, or the walk would
// circle back into it.
TEST_F(PellumPages, FramesAreWalkedDepthFirstAfterThePageAndEachOnlyOnce)
{
    write(QStringLiteral("web/page.html"), R"(<html><body><embed src="top.swf">
<iframe src="frames/set.html"></iframe>
<iframe src="frames/missing.html"></iframe>
<iframe src="page.html#again"></iframe>
<iframe src="./page.html"></iframe>
<iframe src="last.html"></iframe>
<embed src="top2.swf"></body></html>)");
    write(QStringLiteral("web/frames/set.html"),
        R"(<frameset><frame src="one.html"><frame src="../page.html"></frameset>)");
    write(QStringLiteral("web/frames/one.html"), R"(<embed src="one.swf"><iframe src="two.html"></iframe>)");
    write(QStringLiteral("web/frames/two.html"), R"(<embed src="two.swf">)");
    // The unreadable fifo.html stands before three.html, so three.swf in the result shows that the
    // walk goes on past a frame it cannot read.
    write(QStringLiteral("web/last.html"),
        R"(<embed src="last.swf"><iframe src="fifo.html"></iframe><iframe src="frames/three.html"></iframe>)");
    write(QStringLiteral("web/frames/three.html"), R"(<embed src="three.swf">)");
    // A frame whose document cannot be read (opening it would block).
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("web/fifo.html"))).constData(), 0600), 0);

    const MovieCache cache;
    PageScanner scanner(cache);
    QStringList list;
    // The result tells whether the start page was read; frames that are missing or unreadable do
    // not turn it false.
    EXPECT_TRUE(
        scanner.CollectFlashFiles(url(QStringLiteral("web/page.html")), path(QStringLiteral("web/page.html")), list));
    QStringList names;
    for (const QString& u : list)
        names << QUrl(u).fileName();
    // A page's own movies come before those of its frames, so top2.swf is second although the
    // iframes precede it in the markup. The walk then goes through set.html to one.html and
    // two.html before last.html gets its turn.
    EXPECT_EQ(names, (QStringList{QStringLiteral("top.swf"), QStringLiteral("top2.swf"), QStringLiteral("one.swf"),
                         QStringLiteral("two.swf"), QStringLiteral("last.swf"), QStringLiteral("three.swf")}));
    EXPECT_EQ(list.front(), url(QStringLiteral("web/top.swf")));
    EXPECT_EQ(list[2], url(QStringLiteral("web/frames/one.swf"))); // resolved against the frame's own page

    // A page that cannot be read gives nothing.
    QStringList none;
    EXPECT_FALSE(scanner.CollectFlashFiles(
        url(QStringLiteral("web/nothing.html")), path(QStringLiteral("web/nothing.html")), none));
    // Opening a pipe for reading waits for a writer, so the scanner has to turn it down without
    // that wait, or the test would hang here.
    EXPECT_FALSE(
        scanner.CollectFlashFiles(url(QStringLiteral("web/fifo.html")), path(QStringLiteral("web/fifo.html")), none));
    EXPECT_TRUE(none.isEmpty());
}

// What the suite's own web publish writes, and the two markups of one
// movie together: each movie address is one row.
TEST_F(PellumPages, EachMovieAddressIsOneRow)
{
    // One address arrives in several ways: as data and parameter of one object, as object and
    // inner embed, and again from a frame. Repeats are matched after resolution, and the first
    // appearance fixes the row's place.
    write(QStringLiteral("web/page.html"), R"(<html><body>
<object type="application/x-shockwave-flash" data="movie.swf" width="550" height="400">
  <param name="movie" value="movie.swf"><param name="quality" value="high">
</object>
<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000"><param name="movie" value="intro.swf">
  <embed src="intro.swf" type="application/x-shockwave-flash"></object>
<OBJECT TYPE="Application/X-Shockwave-Flash" DATA="./other.swf"></OBJECT>
<iframe src="frame.html"></iframe></body></html>)");
    write(QStringLiteral("web/frame.html"), R"(<embed src="intro.swf"><embed src="last.swf">)");
    const MovieCache cache;
    PageScanner scanner(cache);
    QStringList list;
    ASSERT_TRUE(
        scanner.CollectFlashFiles(url(QStringLiteral("web/page.html")), path(QStringLiteral("web/page.html")), list));
    EXPECT_EQ(list, (QStringList{url(QStringLiteral("web/movie.swf")), url(QStringLiteral("web/intro.swf")),
                        url(QStringLiteral("web/other.swf")), url(QStringLiteral("web/last.swf"))}));
}

TEST_F(PellumPages, FramesStopAtTheDepthLimit)
{
    // f0 -> f1 -> f2 -> ... each holding one movie.
    for (int i = 0; i < 6; ++i)
        write(QStringLiteral("f%1.html").arg(i),
            QStringLiteral("<embed src=\"m%1.swf\"><iframe src=\"f%2.html\"></iframe>").arg(i).arg(i + 1).toUtf8());
    const MovieCache cache;
    // The start page is level 0, so a limit of 3 reads f0 to f3. The files f4 and f5 exist too, so
    // it is the limit that ends the walk and not a missing file.
    PageScanner scanner(cache, 3);
    QStringList list;
    scanner.CollectFlashFiles(url(QStringLiteral("f0.html")), path(QStringLiteral("f0.html")), list);
    EXPECT_EQ(list.size(), 4); // the page and three levels of frames
}

TEST(PellumScan, PagesInEightBitCharsetsKeepTheirNames)
{
    // The byte is joined on as a char because "\xE9e" in a literal would take the "e" into the hex
    // escape.
    const QByteArray latin1 = QByteArray("<meta charset=\"iso-8859-1\"><embed src=\"caf") + char(0xE9) + "e.swf\">";
    const QByteArray undeclared = QByteArray("<embed src=\"caf") + char(0xE9) + "e.swf\">";
    for (const QByteArray& html : {latin1, undeclared}) {
        const PageContent content = ScanPage(html, QStringLiteral("http://h/p.html"));
        ASSERT_EQ(content.movies.size(), 1);
        EXPECT_EQ(FileNameFromUrl(content.movies[0]), QStringLiteral("caf\u00e9e.swf"));
    }
}

// ParseableLength gives the number of leading bytes that keep within maxDepth open elements; the
// cut falls just before the tag that would go deeper.
TEST(PellumScan, DeeplyNestedPagesAreCutWhereTheNestingGetsTooDeep)
{
    struct Case {
        QByteArray html;
        int maxDepth;
        qsizetype expected; // -1: the whole page
    };
    const QByteArray three = "<div><span><b>x</b></span></div>";
    // In the second case "<div><span>" fills two levels in 5 + 6 = 11 bytes. Paragraphs, list
    // items, void elements, table rows and cells add no level: in the table case the third
    // "<table>", at 2 * 19 = 38, is the one too many. In the last case "</div>" also drops the
    // open b and i, so the next two divs reach level 2; with b and i still open they would reach 4
    // and be cut.
    const Case cases[] = {
        {three, 3, -1},
        {three, 2, 11}, // at "<b>"
        {"<p><p><p><li><li><br><img src=a><embed src=a.swf><div>", 1, -1},
        {"<div></div><div></div><div></div>", 1, -1},
        {"<!-- <div><div> --><div>", 1, -1},
        {"<script><div><div></script><div>", 1, -1},
        {"<div title='<div>'><div/>", 1, -1},
        {"<DIV><Div><div>", 2, 10},
        {"<table><tr><td></q><table><tr><td></q><table>", 2, 38}, // stray end tags close nothing
        {"<div><b><i></div><div><div>", 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseableLength(c.html, c.maxDepth), c.expected < 0 ? c.html.size() : c.expected)
            << c.html.constData();
}

TEST(PellumScan, TagsAreReadAsABrowserTokenizesThem)
{
    struct Case {
        const char* html;
        QStringList movies;
    };
    const QString a = QStringLiteral("http://h/a.swf"), b = QStringLiteral("http://h/b.swf");
    // The name x.swf stands for what must not be found. Content of script, textarea, iframe and
    // plaintext is text, not markup, and "<p<embed" is one tag with an odd name. "&ampx" has no
    // semicolon and goes on with a letter, so in an attribute it stays as written. In the nested
    // case the inner object names no Flash type and gives nothing, while b.swf belongs to the
    // outer object and so precedes a.swf.
    const Case cases[] = {
        {"<!-- <embed src=x.swf> --><embed src=a.swf>", {a}},
        {"<!--><embed src=a.swf><!---><embed src=b.swf>", {a, b}}, // comments closed at once
        {"<script>document.write('<embed src=x.swf>')</script ><embed src=a.swf>", {a}},
        {"<textarea><embed src=x.swf></TEXTAREA><embed src=a.swf>", {a}},
        {"<iframe><embed src=x.swf></iframe><embed src=a.swf>", {a}},
        {"<scriptx><embed src=a.swf>", {a}},
        {"<embed title='<embed src=x.swf>' src=\"a.swf\"><embed src=b.swf", {a}}, // a tag the end cuts
        {"<embed src=a.swf src=x.swf><EMBED SRC = 'b.swf'>", {a, b}},             // the first of a name counts
        {"<embed src=\"a&amp;b&#38;c&ampx.swf\"><embed src=&#98;&#x2E;swf>",
            {QStringLiteral("http://h/a&b&c&ampx.swf"), b}},
        {"<embed/src='a.swf'/><p<embed src=x.swf><embed src=b.swf>", {a, b}},
        {"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"><object data=x.swf>"
         "<param name=movie value=x.swf></object><embed src=a.swf><param name=src value=b.swf></object>",
            {b, a}}, // a parameter is its own object's, the movie keeps the object's place
        {"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" data=a.swf>", {a}}, // never closed
        {"<plaintext><embed src=x.swf>", {}},
        {"<?xml version='1.0'?><!DOCTYPE html></><embed src=a.swf>", {a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanPage(c.html, QStringLiteral("http://h/p.html")).movies, c.movies) << c.html;
}

TEST(PellumScan, HostilePagesAreReadToTheirEnd)
{
    // Shapes that nest deeply as a browser builds them (stray end tags that
    // change nothing, blocks closing formatting elements, tables in cells)
    // or load one element heavily; each between two movies.
    const auto repeated = [](const QByteArray& unit, int times) { return unit.repeated(times); };
    // Since the first attribute of a name counts, repeats must be noticed. Comparing each of
    // 100000 names with those before it would take about 5 billion comparisons, so the lookup has
    // to be quicker than that.
    QByteArray attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    const QByteArray shapes[] = {
        repeated("<table><tr><td></q>", 100000), repeated("<div>", 300000), repeated("<b><i><u>", 100000),
        repeated("<div><table><tr><td></div>", 60000), repeated("<b><div></b>", 100000),
        repeated("<object><param name=p value=v>", 50000), "<embed" + attributes + " src=x.swf>",
        "<a title='" + QByteArray(1000000, 'x'), // a value never closed
    };
    for (const QByteArray& shape : shapes) {
        const QByteArray page = "<embed src=\"first.swf\">" + shape + "<embed src=\"last.swf\">";
        const PageContent content = ScanPage(page, QStringLiteral("http://h/p.html"));
        ASSERT_FALSE(content.movies.isEmpty()) << shape.left(40).constData();
        EXPECT_EQ(content.movies.front(), QStringLiteral("http://h/first.swf")) << shape.left(40).constData();
        // The title's single quote is not closed by the double quotes of the last embed, so that
        // embed is swallowed into the value and the unfinished tag gives no movie.
        const bool tagLeftOpen = shape.startsWith("<a title");
        // The embed shape adds its own x.swf between the two outer movies, which makes three; the
        // other shapes hold no movie.
        EXPECT_EQ(content.movies.size(), tagLeftOpen                  ? 1
                                         : shape.startsWith("<embed") ? 3
                                                                      : 2)
            << shape.left(40).constData();
    }
}

TEST_F(PellumPages, LongPagesAreScannedToTheirEnd)
{
    // 40 MB of page, a movie every 100 KB.
    QByteArray page;
    page.reserve(41 << 20);
    // One line is 19 bytes, so the filler is 19 * 5600 = 106400 bytes. With the embeds, 400 rounds
    // come to about 42.6 million bytes, which fits the 41 MiB reserved above.
    const QByteArray filler = QByteArray("<p>filler text</p>\n").repeated(5600);
    for (int i = 0; i < 400; ++i)
        page += "<embed src=\"m" + QByteArray::number(i) + ".swf\">" + filler;
    ASSERT_GT(page.size(), 40 << 20);
    const QString file = write(QStringLiteral("long.html"), page);
    page.clear();

    const MovieCache cache;
    PageScanner scanner(cache);
    QStringList list;
    ASSERT_TRUE(scanner.CollectFlashFiles(url(QStringLiteral("long.html")), file, list));
    ASSERT_EQ(list.size(), 400);
    EXPECT_EQ(list.back(), url(QStringLiteral("m399.swf")));
    EXPECT_TRUE(scanner.unscannedTails().isEmpty());

    // A scanner given a cap names the page it could not read to the end.
    PageScanner capped(cache, PageScanner::DEFAULT_MAX_DEPTH, 1 << 20);
    QStringList head;
    // Reaching the cap is not a failure: the call still returns true with the movies found so far,
    // and unscannedTails tells of the cut.
    ASSERT_TRUE(capped.CollectFlashFiles(url(QStringLiteral("long.html")), file, head));
    // Movies stand about 106420 bytes apart, so the tenth starts near 957780, inside the cap of
    // 1048576, and the eleventh near 1064200, past it.
    EXPECT_EQ(head.size(), 10); // those in the first MiB
    EXPECT_EQ(capped.unscannedTails(), QStringList{file});
}
