/*
 * Installs and removes two files in the user's data folder, a desktop entry and its icon, and then
 * lets the desktop tool rebuild its cache. Both paths hang off dataHome(), so registering and
 * unregistering agree on the place as long as the environment stays the same. The public functions
 * stop at the first step that fails, pass its reason on through the optional error pointer and
 * refresh the cache only after both files are dealt with.
 */
#include "Src/Pellum/Registration.h"

#include "Platform/Core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace pellum {

namespace {

QString dataHome()
{
    // The XDG base directory rules say that a relative path in this variable is to be ignored, so
    // it gets the same default as an unset one.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create ") + QFileInfo(path).absolutePath();
        return false;
    }
    platform::AtomicFile file(std::filesystem::path(QFile::encodeName(path).toStdString()));
    file.setMode(0644);
    // The chain stops at the first failure, so commit() is reached only after the file was opened
    // and all bytes were written.
    if (!file.open() || !file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.commit()) {
        if (error)
            *error = QString::fromStdString(file.error());
        return false;
    }
    return true;
}

bool removeFile(const QString& path, QString* error)
{
    // A file that is already gone counts as removed. exists() follows links and is false for a
    // dangling one, so isSymLink() is asked too, or such a link would be left behind.
    if ((!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) || QFile::remove(path))
        return true;
    if (error)
        *error = QStringLiteral("cannot remove ") + path;
    return false;
}

// Menus and "Open With" read the folder's cache of entries, where the tool
// that makes it is installed.
void refreshDesktopDatabase()
{
    // The refresh is best effort: a missing, failing or hanging tool changes nothing in the
    // caller's result. The wait is bounded to 30 seconds, and 5 more after the kill.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    QProcess update;
    update.setProcessChannelMode(QProcess::ForwardedChannels);
    update.start(tool, {QFileInfo(DesktopEntryPath()).absolutePath()});
    if (!update.waitForFinished(30000)) {
        update.kill();
        update.waitForFinished(5000);
    }
}

} // namespace

QString DesktopEntryPath()
{
    return dataHome() + QStringLiteral("/applications/pellum.desktop");
}

QString DesktopIconPath()
{
    return dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/pellum.svg");
}

QString QuoteExecArgument(const QString& argument)
{
    // Inside double quotes the Exec key reserves ", `, $ and \ (escaped by a
    // backslash); a field code "%" is written "%%". The string-value level
    // then doubles every backslash once more.
    QString quoted;
    // For example, a$b becomes a\$b here and a\\$b after the doubling below, while 50% becomes
    // 50%%. A single backslash ends up as four. The doubling has to come last, so that it also
    // covers the backslashes added in this loop.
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
    // The %f stands outside the quoted program path, since field codes are not expanded inside
    // quotes. It hands over a single file, which fits the one PAGE that main() accepts.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Pellum\n"
                          "GenericName=Movie Saver\n"
                          "Comment=Find and save the Flash movies of a saved web page\n"
                          "Exec=")
           + QuoteExecArgument(programPath)
           + QStringLiteral(" %f\n"
                            "Icon=pellum\n"
                            "Terminal=false\n"
                            "Categories=Network;\n"
                            "MimeType=text/html;application/xhtml+xml;\n");
}

bool RegisterDesktopEntry(const QString& programPath, QString* error)
{
    QFile icon(QStringLiteral(":/pellum/pellum.svg"));
    if (!icon.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the program holds no icon");
        return false;
    }
    // The icon goes first, so an entry is written only once the icon it names is in place. The
    // program path is made absolute because the desktop may start it from a different folder.
    if (!writeFile(DesktopIconPath(), icon.readAll(), error)
        || !writeFile(DesktopEntryPath(), DesktopEntryText(QFileInfo(programPath).absoluteFilePath()).toUtf8(), error))
        return false;
    refreshDesktopDatabase();
    return true;
}

bool UnregisterDesktopEntry(QString* error)
{
    // The reverse order of registering: the entry goes before its icon, so a failure at the first
    // step leaves the pair whole.
    if (!removeFile(DesktopEntryPath(), error) || !removeFile(DesktopIconPath(), error))
        return false;
    refreshDesktopDatabase();
    return true;
}

} // namespace pellum
