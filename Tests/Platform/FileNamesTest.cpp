// File names as bytes: every byte string survives the trip through QString,
// valid UTF-8 reads as text, and the shown form is readable.
#include "Platform/FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, EveryByteStringComesBackAndValidUtf8IsText)
{
    // Foreign means not valid UTF-8. The strict cases matter because a lenient decoder would lose
    // bytes: C0 AF is a two-byte spelling of "/", ED B2 80 spells the surrogate U+DC80, and F4 90
    // 80 80 spells U+110000, one past the last code point.
    const struct {
        const char* label;
        QByteArray bytes;
        bool foreign;
    } cases[] = {
        {"ascii", "/movies/a b.swf", false},
        {"utf8", "/movies/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac.swf", false},
        {"latin1", "/movies/caf\xe9.swf", true},
        {"overlong", "\xc0\xaf", true},
        {"encoded surrogate", "\xed\xb2\x80", true},
        {"past U+10FFFF", "\xf4\x90\x80\x80", true},
        {"cut short", "ab\xf0\x9f\x8e", true},
        {"lone continuation", "\x80\xff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = platform::decodeFileName(c.bytes);
        EXPECT_EQ(platform::encodeFileName(name), c.bytes);
        EXPECT_EQ(platform::hasForeignBytes(name), c.foreign);
        EXPECT_EQ(platform::fsPath(name).native(), c.bytes.toStdString());
        // Only valid input can be compared with fromUtf8(), which puts replacement characters in
        // place of foreign bytes.
        if (!c.foreign) {
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
        }
        // A file address needs an absolute path, so a relative name gets a leading slash here and
        // the expected bytes get the same one: "ab..." is compared as "/ab...".
        const QUrl url = platform::fileUrl(name.startsWith(QLatin1Char('/')) ? name : QLatin1Char('/') + name);
        EXPECT_EQ(
            platform::encodeFileName(platform::pathOfFileUrl(url)), c.bytes.startsWith('/') ? c.bytes : '/' + c.bytes);
    }
    // The single byte E9 is shown as the Latin-1 letter with that code.
    EXPECT_EQ(platform::displayFileName(platform::decodeFileName("caf\xe9.swf")), QString::fromLatin1("caf\xe9.swf"));
}

// A movie may be named by a path or by a file: address in any of its forms;
// each names the same file, foreign bytes and escaped characters included.
TEST(FileNames, AFileAddressNamesThePathItEncodes)
{
    // Only text with the file scheme is decoded, whatever its letter case and with or without an
    // empty or localhost host. An http address and a bare name come back unchanged. The escape %23
    // must yield a "#" within the path rather than start a fragment, and %E9 must yield that one
    // byte even though it is not UTF-8.
    const struct {
        const char* text;
        QByteArray path;
    } cases[] = {
        {"/movies/a b.swf", "/movies/a b.swf"},
        {"file:///movies/a%20b.swf", "/movies/a b.swf"},
        {"FILE:///movies/a%20b.swf", "/movies/a b.swf"},
        {"file://localhost/movies/a.swf", "/movies/a.swf"},
        {"file:/movies/a.swf", "/movies/a.swf"},
        {"file:///movies/caf%E9.swf", "/movies/caf\xe9.swf"},
        {"file:///movies/caf%C3%A9%23.swf", "/movies/caf\xc3\xa9#.swf"},
        {"http://example.com/a.swf", "http://example.com/a.swf"},
        {"movie.swf", "movie.swf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::encodeFileName(platform::pathOfFileText(QString::fromUtf8(c.text))), c.path);
    }
    // Dropped files: the local ones, in order, with their bytes.
    const QStringList dropped = platform::pathsOfFileUrls({QUrl::fromEncoded("file:///movies/caf%E9.swf"),
        QUrl(QStringLiteral("https://example.com/a.swf")), QUrl::fromEncoded("file:///movies/a%20b.swf")});
    // Three addresses go in and the https one is left out. The size is checked first because both
    // entries are indexed below.
    ASSERT_EQ(dropped.size(), 2);
    EXPECT_EQ(platform::encodeFileName(dropped[0]), QByteArray("/movies/caf\xe9.swf"));
    EXPECT_EQ(dropped[1], QStringLiteral("/movies/a b.swf"));
}

TEST(FileNames, StemAndExtensionComeFromTheNameAfterTheLastDot)
{
    // The stem loses its directory, while the projector name keeps it. Only a dot inside the last
    // path part counts, so "/home/me/v1.2/movie" has no extension and gains ".exe". A dot that
    // begins the name is no separator either: ".swf" becomes ".swf.exe".
    const struct {
        const char* name;
        const char* stem;
        const char* projector;
    } cases[] = {
        {"movie.swf", "movie", "movie.exe"},
        {"MOVIE.SWF", "MOVIE", "MOVIE.exe"},
        {"movie", "movie", "movie.exe"},
        {"a.spl", "a", "a.exe"},
        {"show.final.swf", "show.final", "show.final.exe"},
        {"/home/me/v1.2/movie", "movie", "/home/me/v1.2/movie.exe"},
        {"/home/me/v1.2/movie.swf", "movie", "/home/me/v1.2/movie.exe"},
        {".swf", ".swf", ".swf.exe"},
        {"caf\xc3\xa9.swf", "caf\xc3\xa9", "caf\xc3\xa9.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(platform::fileStem(name), QString::fromUtf8(c.stem));
        EXPECT_EQ(platform::replaceExtension(name, QStringLiteral(".exe")), QString::fromUtf8(c.projector));
    }
    // A name in foreign bytes keeps them.
    const QString latin1 = platform::decodeFileName("caf\xe9.swf");
    EXPECT_EQ(platform::encodeFileName(platform::replaceExtension(latin1, QStringLiteral(".jpg"))),
        QByteArray("caf\xe9.jpg"));
}
