#include "Src/Kelvo/FileNames.h"

#include "Platform/FileNames.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

QString shownFileName(const QString& name)
{
    // U+FFFD, as Qt's dialogs and the settings file spell such a name, so
    // that platform::resolveReplacedName leads what they give back to the file.
    const QByteArray bytes = platform::encodeFileName(name);
    return QString::fromUtf8(bytes);
}

QDateTime fileModificationTime(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(platform::encodeFileName(path).constData(), &st) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

QString absoluteFileName(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    char here[4096];
    if (!::getcwd(here, sizeof here))
        return path;
    return QDir::cleanPath(platform::decodeFileName(QByteArray(here)) + QLatin1Char('/') + path);
}

} // namespace kelvo
