#include "Src/Kelvo/FileNames.h"

#include <QDir>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

namespace {

constexpr char16_t STRAY_BASE = 0xDC00;

bool isStray(char16_t c) { return c >= STRAY_BASE + 0x80 && c <= STRAY_BASE + 0xFF; }

// Length of the valid UTF-8 character at `i`, 0 when there is none.
qsizetype utf8CharAt(const QByteArray& s, qsizetype i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    qsizetype n = 0;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4;
    else
        return 0;
    if (i + n > s.size())
        return 0;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString c = decoder.decode(QByteArrayView(s.constData() + i, n));
    return decoder.hasError() ? 0 : n;
}

} // namespace

QString decodeFileName(const QByteArray& native)
{
    QString name;
    name.reserve(native.size());
    qsizetype i = 0;
    while (i < native.size()) {
        const qsizetype n = utf8CharAt(native, i);
        if (n == 0) {
            name += QChar(char16_t(STRAY_BASE + static_cast<unsigned char>(native[i])));
            ++i;
        } else {
            name += QString::fromUtf8(native.constData() + i, n);
            i += n;
        }
    }
    return name;
}

QByteArray encodeFileName(const QString& name)
{
    QByteArray native;
    native.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isStray(name[i].unicode()))
            continue;
        native += QStringView(name).mid(start, i - start).toUtf8();
        if (i < name.size())
            native += char(name[i].unicode() - STRAY_BASE);
        start = i + 1;
    }
    return native;
}

QString shownFileName(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown)
        if (isStray(c.unicode()))
            c = QChar::ReplacementCharacter;
    return shown;
}

QString resolveFileName(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter) || fileExists(path))
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QString resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.contains(QChar::ReplacementCharacter)) {
            const QString folder = i == 0 ? QStringLiteral(".") : resolved.isEmpty() ? QStringLiteral("/") : resolved;
            DIR* dir = ::opendir(encodeFileName(folder).constData());
            if (!dir)
                return path;
            int found = 0;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray native(entry->d_name);
                const QString name = decodeFileName(native);
                if (shownFileName(name) == part || QString::fromUtf8(native) == part) {
                    ++found;
                    part = name;
                }
            }
            ::closedir(dir);
            if (found != 1)
                return path;
        }
        resolved += (i == 0 ? QString() : QStringLiteral("/")) + part;
    }
    return resolved;
}

bool fileExists(const QString& path)
{
    struct stat st{};
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &st) == 0;
}

bool isRegularFile(const QString& path)
{
    struct stat st{};
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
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
