#include "Src/Kelvo/TextFile.h"

#include <QFile>
#include <QSaveFile>

namespace kelvo {

QByteArray normaliseLineEnds(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    const qsizetype n = text.size();
    const char* p = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\r') {
            out.append("\r\n", 2);
            if (i + 1 < n && p[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out.append("\r\n", 2);
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray toFileBytes(const QByteArray& text)
{
    QByteArray out = normaliseLineEnds(text);
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out.append("\r\n", 2);
    return out;
}

TextFileResult readTextFile(const QString& path, QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false, QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString())};
    text = normaliseLineEnds(bytes);
    return {true, {}};
}

TextFileResult writeTextFile(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString())};
    const QByteArray bytes = toFileBytes(text);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return {false, QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString())};
    return {true, {}};
}

} // namespace kelvo
