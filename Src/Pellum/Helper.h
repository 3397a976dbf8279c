#pragma once
// Texts and small pure helpers shared by the page scan, the command and the
// save dialog: the settings names, URL splitting and resolution, the file
// name a URL gives, size texts and the folder history.

#include "Platform/FileNames.h"
#include "Platform/SettingsStore.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace pellum {

// The settings key and every value stored under it.
inline const QString PELLUM_KEY = QStringLiteral("\\Software\\Vorlane\\Pellum");
namespace settings {
inline constexpr platform::FlagSetting CloseAfterSave{"CloseAfterSave", false};
inline constexpr platform::TextSetting LastPath{"LastPath"};
inline constexpr platform::NumberedSetting History{"History"}; // 0 .. HISTORY_SIZE - 1
// The save dialog's size; the dialog never opens smaller than its design.
inline constexpr platform::IntSetting SaveDialogWidth{"SaveDialogWidth", 0, 0, 8192};
inline constexpr platform::IntSetting SaveDialogHeight{"SaveDialogHeight", 0, 0, 8192};
} // namespace settings
// The product title, a message-box caption.
inline const QString PRODUCT_TITLE = QStringLiteral("Mantaro");

// The class id a Flash OBJECT element carries.
inline const QString FLASH_CLASS_ID = QStringLiteral("clsid:D27CDB6E-AE6D-11cf-96B8-444553540000");
inline const QString SWF_EXTENSION = QStringLiteral(".swf");

inline constexpr int HISTORY_SIZE = 5;

struct UrlParts {
    QString scheme; // lower case
    QString host;
    QString path; // decoded; for a file URL the local path
};

// Splits an absolute URL; false (and empty parts) for a URL without a scheme
// or one that does not parse.
bool CrackUrl(const QString& url, UrlParts& parts);

// The movie URL made absolute against the page's URL by the standard rules
// (ports kept, dot segments removed, ".." stops at the root); empty for an
// empty or unparsable movie URL. The result is in its fully encoded form.
QString ResolveMovieUrl(const QString& pageUrl, const QString& movieUrl);

// The part of a URL after its last "/" or "\" (before any "?"), percent
// escapes decoded. Empty when that is no usable file name: empty, ".", "..",
// or holding a separator or a control character.
QString FileNameFromUrl(const QString& url);
bool IsUsableFileName(const QString& name);

// "1023 bytes", "1.0 KB", "1023.9 KB", "1.0 MB": one decimal, truncated.
QString FormatFileSize(qint64 size);

// Moves `old` to the top of the folder history (newest first, at most
// HISTORY_SIZE entries); the entries above its former place move down one,
// and a full history loses its oldest entry. An empty `old` changes nothing.
void AddToHistory(QStringList& history, const QString& old);

// Local file names go through platform::decodeFileName/encodeFileName
// (Platform/FileNames.h), which keep the bytes of names that are not UTF-8.

// The length of the valid UTF-8 sequence that starts at `i` (1 for ASCII),
// or 0 where none starts.
int Utf8SequenceAt(QByteArrayView bytes, qsizetype i);
// An 8-bit page names a file saved under Latin-1 bytes by its letters: the
// name with its letters as those bytes, when it has letters beyond ASCII
// and all of them are Latin-1; else empty text.
QString Latin1FileName(const QString& name);
// "file://" and the name's bytes, percent-encoded.
QString FileUrlOf(const QString& path);
// The bytes a URL's percent escapes stand for, as a file name.
QString DecodeUrlPath(const QString& encoded);

// True when the text ends in ".swf" (any case) and is longer than that.
bool HasSwfExtension(const QString& text);

} // namespace pellum
