#pragma once
// The word a command leaves once it has written files: what was written and
// where, so the user can find it without looking through the folders.
#include "Platform/DialogService.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

class QWidget;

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
                                platform::MessageIcon::Information, platform::MessageButtons::OK,
                                platform::MessageResult::None, parent);
}

// A program a command starts for the user (a web browser, a preview) that did
// not start is said, never passed over: "WHAT could not be started for FILE".
inline QString NotStartedText(const QString& what, const QString& file)
{
    return QStringLiteral("%1 could not be started for %2").arg(what, file);
}

inline void ReportNotStarted(QWidget* parent, const QString& what, const QString& file)
{
    platform::dialogs().message(NotStartedText(what, file), QStringLiteral("Mantaro 2.0"), platform::MessageIcon::Error,
                                platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

// One file written: its name and its folder.
inline void ReportWrittenFile(QWidget* parent, const QString& path)
{
    const QFileInfo info(path);
    ReportWritten(parent, info.absolutePath(), {info.fileName()});
}

} // namespace mantaro
