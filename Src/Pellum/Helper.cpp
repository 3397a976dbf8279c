#include "Src/Pellum/Helper.h"

#include <QUrl>
#include <cmath>

namespace pellum {

bool CrackUrl(const QString& url, UrlParts& parts)
{
    parts = {};
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid() || u.scheme().isEmpty())
        return false;
    parts.scheme = u.scheme().toLower();
    parts.host = u.host(QUrl::FullyDecoded);
    parts.path = parts.scheme == QLatin1String("file") ? u.toLocalFile() : u.path(QUrl::FullyDecoded);
    return true;
}

QString ResolveMovieUrl(const QString& pageUrl, const QString& movieUrl)
{
    const QString movie = movieUrl.trimmed();
    if (movie.isEmpty())
        return {};
    const QUrl relative(movie, QUrl::TolerantMode);
    if (!relative.isValid())
        return {};
    const QUrl page(pageUrl, QUrl::TolerantMode);
    const QUrl resolved = page.isValid() ? page.resolved(relative) : relative;
    if (!resolved.isValid() || resolved.isRelative())
        return {};
    return resolved.toString(QUrl::FullyEncoded);
}

bool IsUsableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString FileNameFromUrl(const QString& url)
{
    QString text = url;
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    text = text.mid(cut + 1);
    const QString name = QUrl::fromPercentEncoding(text.toUtf8());
    return IsUsableFileName(name) ? name : QString();
}

QString FormatFileSize(qint64 size)
{
    const double kb = static_cast<double>(size) / 1024.0;
    const double mb = kb / 1024.0;
    const double wholeKb = std::trunc(kb);
    const double wholeMb = std::trunc(mb);
    if (wholeKb == 0)
        return QString::number(size) + QStringLiteral(" bytes");
    if (wholeMb == 0)
        return QString::number(static_cast<qint64>(wholeKb)) + QLatin1Char('.')
               + QString::number(static_cast<int>(std::trunc((kb - wholeKb) * 10))) + QStringLiteral(" KB");
    return QString::number(static_cast<qint64>(wholeMb)) + QLatin1Char('.')
           + QString::number(static_cast<int>(std::trunc((mb - wholeMb) * 10))) + QStringLiteral(" MB");
}

void AddToHistory(QStringList& history, const QString& old)
{
    if (old.isEmpty())
        return;
    while (history.size() > HISTORY_SIZE)
        history.removeLast();
    // Folders are told apart by their exact text: two folders may differ in case only.
    qsizetype k = history.indexOf(old);
    if (k < 0) {
        if (history.size() < HISTORY_SIZE)
            history.append(QString());
        k = history.size() - 1;
    }
    for (qsizetype i = k; i >= 1; --i)
        history[i] = history[i - 1];
    history[0] = old;
}

bool HasSwfExtension(const QString& text)
{
    return text.size() > SWF_EXTENSION.size() && text.endsWith(SWF_EXTENSION, Qt::CaseInsensitive);
}

} // namespace pellum
