#include "Src/Kelvo/FileNames.h"

#include "Platform/FileNames.h"

#include <QDir>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

QString decodeFileName(const QByteArray& native)
{
    return platform::decodeFileName(native);
}

QByteArray encodeFileName(const QString& name)
{
    return platform::encodeFileName(name);
}

QString shownFileName(const QString& name)
{
    // U+FFFD, as Qt's dialogs and the settings file spell such a name, so
    // that resolveFileName leads what they give back to the file.
    const QByteArray bytes = platform::encodeFileName(name);
    return QString::fromUtf8(bytes);
}

QString resolveFileName(const QString& path)
{
    return platform::resolveReplacedName(path);
}

bool fileExists(const QString& path)
{
    return platform::pathExists(path);
}

bool isRegularFile(const QString& path)
{
    return platform::isRegularFile(path);
}

QDateTime fileModificationTime(const QString& path)
{
    struct stat st{};
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &st) != 0)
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
    return QDir::cleanPath(decodeFileName(QByteArray(here)) + QLatin1Char('/') + path);
}

} // namespace kelvo
