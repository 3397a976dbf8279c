#include "Src/Pellum/Registration.h"

#include "Platform/Core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellum {

QString DesktopEntryPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/applications/pellum.desktop");
}

QString QuoteExecArgument(const QString& argument)
{
    // Inside double quotes the Exec key reserves ", `, $ and \ (escaped by a
    // backslash); a field code "%" is written "%%". The string-value level
    // then doubles every backslash once more.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopEntryText(const QString& programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Mantaro\n"
                          "GenericName=Save Flash movies of a web page\n"
                          "Comment=Launch the Mantaro plugin to save flash animations from current page\n"
                          "Exec=")
           + QuoteExecArgument(programPath)
           + QStringLiteral(" %f\n"
                            "Terminal=false\n"
                            "NoDisplay=true\n"
                            "MimeType=text/html;application/xhtml+xml;\n"
                            "Categories=Utility;\n");
}

bool RegisterDesktopEntry(const QString& programPath, QString* error)
{
    const QString path = DesktopEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create ") + QFileInfo(path).absolutePath();
        return false;
    }
    const QByteArray text = DesktopEntryText(QFileInfo(programPath).absoluteFilePath()).toUtf8();
    platform::AtomicFile file(std::filesystem::path(QFile::encodeName(path).toStdString()));
    file.setMode(0644);
    if (!file.open() || !file.write(text.constData(), static_cast<std::size_t>(text.size())) || !file.commit()) {
        if (error)
            *error = QString::fromStdString(file.error());
        return false;
    }
    return true;
}

bool UnregisterDesktopEntry(QString* error)
{
    const QString path = DesktopEntryPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    if (QFile::remove(path))
        return true;
    if (error)
        *error = QStringLiteral("cannot remove ") + path;
    return false;
}

} // namespace pellum
