#pragma once
// File names are bytes. Under a UTF-8 system most of them are text, but a
// name written by an older system (Latin-1 bytes) is not valid UTF-8, and
// Qt's own conversion turns each such byte into U+FFFD, so the name no
// longer reaches the file. These conversions keep every byte: a byte that is
// not part of valid UTF-8 travels in the QString as the lone surrogate
// U+DC00 + byte (never produced by valid UTF-8), and goes back to that byte.
// QFile, QFileInfo, QDir and QProcess cannot open such names: give them to
// the operating system through fsPath/encodeFileName.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>

namespace platform {

QString decodeFileName(const QByteArray& bytes);
QByteArray encodeFileName(const QString& name);

std::filesystem::path fsPath(const QString& name);
QString fromFsPath(const std::filesystem::path& path);

// The file name of `name` without its folder and its extension (the part
// from the name's last dot; a leading dot starts no extension), and the
// name with that extension replaced by `extension` (".exe"), or with
// `extension` added when it has none. Folders with dots are left alone.
QString fileStem(const QString& name);
QString replaceExtension(const QString& name, const QString& extension);

// A file: URL that carries the name's bytes (percent-encoded), and back:
// QUrl::fromLocalFile and toLocalFile lose foreign bytes. Empty for a URL
// that is no local file.
QUrl fileUrl(const QString& absolutePath);
QString pathOfFileUrl(const QUrl& url);
// The path a movie's address names: a file: address (any case, with or
// without "//") decoded as pathOfFileUrl does; any other text as it is.
QString pathOfFileText(const QString& text);
// The local files among dropped or pasted addresses, in their order; the
// others are left out.
QStringList pathsOfFileUrls(const QList<QUrl>& urls);

// True when `name` holds bytes that are not valid UTF-8.
bool hasForeignBytes(const QString& name);

// Questions about the file at `name` that QFileInfo would answer wrongly for
// a name with foreign bytes. Links are followed except by isSymLink.
bool pathExists(const QString& name);
bool isDirectory(const QString& name);
bool isRegularFile(const QString& name);
bool isSymLink(const QString& name);
// Whether this process may use the file at `name` as access(2) answers for
// `mode` (R_OK, W_OK, X_OK or'ed together).
bool isAccessible(const QString& name, int mode);
// The absolute path with links resolved; empty when there is no such file.
QString canonicalPath(const QString& name);

// Opens `file` on the file at `name` for reading (QFile::open by name
// would not find a name with foreign bytes).
bool openForReading(QFile& file, const QString& name);

// Qt's dialogs, drops and settings give a name with foreign bytes with
// U+FFFD in their place: the one file such a name stands for, found among its
// folder's entries (`path` itself when it exists, has no U+FFFD, or matches
// no single entry).
QString resolveReplacedName(const QString& path);

// How a name is shown to a person: each foreign byte as its Latin-1 letter.
QString displayFileName(const QString& name);

} // namespace platform
