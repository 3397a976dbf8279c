#pragma once
// Documents are 8-bit text: every byte is kept as it is, lines may end in
// CR LF, CR or LF when read, and are written back ending in CR LF.

#include <QByteArray>
#include <QString>

namespace kelvo {

// Turns every line end (CR LF, a lone CR, a lone LF) into CR LF.
QByteArray normaliseLineEnds(const QByteArray& text);

// The bytes a document's text is saved as: its lines, each ending in CR LF
// (so a last line without a line end gets one; an empty text stays empty).
QByteArray toFileBytes(const QByteArray& text);

struct TextFileResult {
    bool ok = false;
    QString error; // why, when not ok
};

// Reads the whole file; `text` gets its bytes with CR LF line ends.
TextFileResult readTextFile(const QString& path, QByteArray& text);

// Writes `text` as toFileBytes() through a file beside the target that
// replaces it only when every byte was written.
TextFileResult writeTextFile(const QString& path, const QByteArray& text);

} // namespace kelvo
