#pragma once
// The text work behind the web publish dialog, free of any widget: filling a
// page template, cutting an album template into head, item and tail, the
// album's page names, navigation and size texts, and the checks of an output
// name. Templates are read as UTF-8 bytes and every inserted value is
// written as UTF-8.
//
// Every value that comes from outside (a title, a movie's file name) is
// HTML-escaped where it is inserted, and every file name that ends up in a
// link is percent-encoded first, so a movie called a"<b>.swf still makes a
// well-formed page that links to it.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

namespace mantaro {

namespace publish {

// The twelve page variables, in value order ("$TI" ... "$VA").
inline constexpr int VARIABLE_COUNT = 12;
QList<QByteArray> variableNames();

// The template's text: its bytes up to the first NUL.
QByteArray templateText(const QByteArray& fileBytes);

// `text` with & < > " ' written as character references.
QString htmlEscape(const QString& text);
// A relative link: each "/"-separated part percent-encoded (everything but
// letters, digits and - . _ ~), the separators kept.
QString urlPath(const QString& relative);
// The same, then HTML-escaped, for an attribute value.
QString htmlUrl(const QString& relative);

// Replaces the page variables of `tpl` (cut at its first NUL): a "$" and the
// two characters after it, in any letter case, naming one of the twelve.
// `values` are inserted as they are (escape them first) and are never
// searched again; a "$" among the last two characters stays.
QByteArray substituteTemplate(const QByteArray& tpl, const QList<QByteArray>& values);

// "#RRGGBB".
QString ColorToHtml(const QColor& colour);

// "1023 bytes", "1.5 KB", "1023.9 KB", "1.5 MB": one truncated decimal.
QString FormatSize(qint64 size);

// album.html, 3 -> "album_03.html"; 12 -> "album_12.html" (file name only).
QString AlbumPageFileName(const QString& path, unsigned page);

// A movie's name as the album shows it: cut to 20 characters and "..."
// when it is longer than 23.
QString shortName(const QString& name);

// Pages an album of `movies` needs at `perPage` movies a page (movies >= 1).
int albumPageCount(int movies, int perPage);

// The three parts of an album template (already cut at its NUL); valid only
// when both markers are there.
struct AlbumParts {
    bool valid = false;
    QByteArray head; // before the first "<$MAINTABLE>"
    QByteArray item; // between it and the first "</$MAINTABLE>"
    QByteArray rest; // after that
};
AlbumParts splitAlbumTemplate(const QByteArray& text);

struct BodyColours {
    QColor background = QColor(17, 0, 0);
    QColor text = QColor(0, 0, 255);
    QColor link = QColor(128, 128, 128);
    QColor visitedLink = QColor(128, 128, 128);
    QColor activeLink = QColor(128, 128, 128);
};

// The head with "$PAGETITLE" and "$TITLE" replaced (texts escaped here) and
// the BODY tag put after the character that follows "</HEAD>".
QByteArray BuildAlbumHead(
    const QByteArray& text, const QString& pageTitle, const QString& albumTitle, const BodyColours& colours);
// Everything after "</$MAINTABLE>", ending with the first "</HTML>".
QByteArray BuildAlbumTail(const QByteArray& text);

struct AlbumItem {
    QString swf;  // link to the movie copy, relative to the page ("Flash/a.swf")
    QString jpg;  // link to the snapshot ("Images/a.jpg")
    QString name; // shown name
    int width = 150;
    int height = 150;
    int frameRate = 0;
    int frameCount = 0;
    QString size = QStringLiteral("0");
};
// One movie's cell: the item part with its variables replaced and every
// carriage return turned into a blank.
QByteArray BuildAlbumItem(const QByteArray& text, const AlbumItem& item);

// The "Pages (n) :" table of page `page` (from 1) of `pageCount`.
QByteArray navigationBlock(const QString& outputPath, int page, int pageCount);

// The first line of every album page.
QByteArray albumFirstLine();

// Line ends as the album pages store them: a lone LF becomes CR LF; CR LF
// and a lone CR stay.
QByteArray toCrLf(const QByteArray& text);

// The publish button's checks of the output name.
enum class NameCheck { Ok, InvalidDirectory, InvalidFile };
NameCheck checkOutputName(const QString& path);

} // namespace publish

} // namespace mantaro
