#pragma once
// File names as the system spells them: bytes, mostly UTF-8. A name that is
// not valid UTF-8 (one written in Latin-1, say) keeps each byte that is not
// part of a UTF-8 character as a lone surrogate U+DC80..U+DCFF, so the name
// leads back to its file; Qt's own file classes would turn such bytes into
// U+FFFD and miss it. Every path of a document goes through these.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kelvo {

QString decodeFileName(const QByteArray& native);
QByteArray encodeFileName(const QString& name);
// The name for people: each stray byte shows as U+FFFD.
QString shownFileName(const QString& name);

// Qt's dialogs, drops and the settings file give such a name with U+FFFD
// in place of its stray bytes: the file it stands for, found by its folder's
// entries (`path` itself when it exists, has no U+FFFD or matches no single
// entry).
QString resolveFileName(const QString& path);

bool fileExists(const QString& path);
bool isRegularFile(const QString& path);
// Invalid when the file cannot be read.
QDateTime fileModificationTime(const QString& path);
// The absolute form of `path` (the current folder in front of a relative one).
QString absoluteFileName(const QString& path);

} // namespace kelvo
