#pragma once
// Scripts are read and written in their own encoding: a byte-order mark names
// UTF-8, UTF-16LE or UTF-16BE; without one a file is UTF-8 when its bytes are
// valid UTF-8, else Windows-1252. The editor holds the text as UTF-8 with
// the line ends as they were found; a save writes the text back in the file's
// encoding, with its mark, and a new line gets the file's first line end.

#include <QByteArray>
#include <QString>

namespace kelvo {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };
enum class LineEnd { CrLf, Lf, Cr };

struct TextFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    bool bom = false;
    LineEnd lineEnd = LineEnd::CrLf; // the first line end of the file; CR LF when it has none
    bool operator==(const TextFormat&) const = default;
};

// The encoding, mark and first line end of a file's bytes.
TextFormat detectFormat(const QByteArray& bytes);

// The text of `bytes` (in `format`, mark included) as UTF-8. Every byte of a
// Windows-1252 file has a character (the five unassigned ones keep their
// code), so decoding and encoding it again gives the same bytes.
QByteArray decodeText(const QByteArray& bytes, const TextFormat& format);

// `utf8` in `format`, mark included. False when a character has no byte in
// Windows-1252.
bool encodeText(const QByteArray& utf8, const TextFormat& format, QByteArray& bytes);

// The editor lays a line out whole, at every change and at its first paint:
// a line of megabytes (a minified or generated script) keeps it busy for
// many seconds. Lines longer than `limit` bytes of `utf8` are cut, for
// showing only, into pieces of at most `piece` bytes, after a separator
// (; , { } or a space) near a piece's end where there is one, never inside
// a character; each cut gets `lineEnd`. The text comes back unchanged when
// no line is that long.
QByteArray splitLongLines(const QByteArray& utf8, qsizetype limit, qsizetype piece, const QByteArray& lineEnd);

// The bytes of a line end.
QByteArray lineEndBytes(LineEnd end);

struct TextFileResult {
    bool ok = false;
    QString error; // why, when not ok
};

// Reads the whole file: `bytes` as they are on disk, `format` detected.
TextFileResult readTextFile(const QString& path, QByteArray& bytes, TextFormat& format);

// Writes `bytes` as they are through a file beside the target that replaces
// the file the path names (through a link: its target) only when every byte
// was written, keeping its owner, mode and other links.
TextFileResult writeTextFile(const QString& path, const QByteArray& bytes);

} // namespace kelvo
