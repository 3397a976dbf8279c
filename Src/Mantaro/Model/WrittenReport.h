#pragma once
// The word a command leaves once it has written files: what was written and
// where, so the user can find it without looking through the folders.
#include "Platform/DialogService.h"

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

} // namespace mantaro
