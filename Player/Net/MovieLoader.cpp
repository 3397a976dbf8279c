/*
 * Runs one HTTP download at a time and gathers its bytes in m_data, from which parseArrived()
 * grows a movie when asked. start() clears the last download and connects the reply; onReadyRead()
 * then appends each chunk, and onFinished() drains the rest and settles the outcome. A null
 * m_reply means nothing is running, so both slots check it first.
 */
#include "Player/Net/MovieLoader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace flash {

MovieLoader::MovieLoader(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

MovieLoader::~MovieLoader()
{
    abort();
}

bool MovieLoader::isNetworkAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool MovieLoader::start(const QUrl& url)
{
    abort();
    m_data.clear();
    // MovieStream starts over by itself only for a shorter file, so a new download already longer
    // than the old one would be parsed as its continuation.
    m_stream.reset();
    m_finished = false;
    m_failed = false;
    m_expected = -1;
    m_url = url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    QNetworkRequest request(url);
    // Only the address the owner set is fetched: redirects stay on its host, port and scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_reply = m_network->get(request);
    // Small reads keep the first frames flowing while the rest arrives.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &MovieLoader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &MovieLoader::onFinished);
    return true;
}

bool MovieLoader::parseArrived()
{
    if (!m_stream)
        m_stream = std::make_unique<MovieStream>();
    return m_stream->update(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(m_data.constData()), static_cast<std::size_t>(m_data.size())));
}

// Disconnects before reply->abort(), which emits finished at once and would otherwise reach
// onFinished(). No signal of this class is sent, and the bytes gathered stay readable.
void MovieLoader::abort()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void MovieLoader::onReadyRead()
{
    if (!m_reply)
        return;
    if (m_expected < 0) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            m_expected = length.toLongLong();
    }
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    // Counts the bytes received, whatever length was announced; a download of exactly kMaxBytes is
    // still accepted.
    if (m_data.size() + chunk.size() > kMaxBytes) {
        abort();
        m_finished = true;
        m_failed = true;
        emit finished(false);
        return;
    }
    m_data.append(chunk);
    emit dataArrived();
}

void MovieLoader::onFinished()
{
    if (!m_reply)
        return;
    onReadyRead();
    if (!m_reply)
        return; // the size cap ended it
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status reads as 0 and is judged by its error alone.
    const bool ok = m_reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300));
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    m_finished = true;
    m_failed = !ok;
    emit finished(ok);
}

} // namespace flash
