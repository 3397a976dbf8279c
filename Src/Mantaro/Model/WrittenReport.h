#pragma once
// The word a command leaves once it has written files: what was written and
// where, so the user can find it without looking through the folders; and
// the word on a program it started for the user that failed.
#include "Platform/DialogService.h"

#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace mantaro {

// "NAME written to FOLDER", or for several "N files written to FOLDER:"
// followed by their names (the first few, then how many more).
inline QString WrittenText(const QString& folder, const QStringList& names)
{
    if (names.size() == 1)
        return QStringLiteral("%1 written to %2").arg(names.front(), folder);
    constexpr qsizetype shown = 10;
    QString text = QStringLiteral("%1 files written to %2:\n").arg(names.size()).arg(folder);
    for (qsizetype i = 0; i < names.size() && i < shown; ++i)
        text += QLatin1Char('\n') + names[i];
    if (names.size() > shown)
        text += QStringLiteral("\n... and %1 more").arg(names.size() - shown);
    return text;
}

inline void ReportWritten(QWidget* parent, const QString& folder, const QStringList& names)
{
    platform::dialogs().message(WrittenText(folder, names), QStringLiteral("Mantaro 2.0"),
        platform::MessageIcon::Information, platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

// A program a command starts for the user (a web browser, a preview, a
// projector) that did not start is said, never passed over: "WHAT could not
// be started for FILE" ("WHAT could not be started" without a file).
inline QString NotStartedText(const QString& what, const QString& file)
{
    if (file.isEmpty())
        return QStringLiteral("%1 could not be started").arg(what);
    return QStringLiteral("%1 could not be started for %2").arg(what, file);
}

inline void ReportNotStarted(QWidget* parent, const QString& what, const QString& file)
{
    platform::dialogs().message(NotStartedText(what, file), QStringLiteral("Mantaro 2.0"), platform::MessageIcon::Error,
        platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

// One that started but gave up at once (no display, a missing library, no
// program for the file) failed as surely: "WHAT ended as soon as it started
// for FILE, with exit code 1".
inline QString EndedAtOnceText(const QString& what, const QString& file, const platform::EarlyEnd& end)
{
    if (file.isEmpty())
        return QStringLiteral("%1 ended as soon as it started, %2").arg(what, end.describe());
    return QStringLiteral("%1 ended as soon as it started for %2, %3").arg(what, file, end.describe());
}

// The handler to give the dialog service when starting such a program. The
// end is heard later: a window closed by then is no longer the box's parent.
inline platform::EarlyEndHandler ReportEndedAtOnce(QWidget* parent, const QString& what, const QString& file)
{
    return [parent = QPointer<QWidget>(parent), what, file](const platform::EarlyEnd& end) {
        platform::dialogs().message(EndedAtOnceText(what, file, end), QStringLiteral("Mantaro 2.0"),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, parent.data());
    };
}

// One file written: its name and its folder.
inline void ReportWrittenFile(QWidget* parent, const QString& path)
{
    const QFileInfo info(path);
    ReportWritten(parent, info.absolutePath(), {info.fileName()});
}

} // namespace mantaro
