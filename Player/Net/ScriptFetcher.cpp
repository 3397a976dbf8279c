/*
 * Turns each script request into a network reply and answers it with one result. fetch() vets the
 * address and headers, sends the request, and hangs the redirect, size and completion checks on
 * the reply's signals; whichever settles first calls the shared finish step, which silences the
 * reply and passes the result to done. Running replies are tracked only as children of the network
 * manager, where abortAll() finds them.
 */
#include "Player/Net/ScriptFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace flash {

namespace {

// Headers a movie may not set: those the connection, the cache or the
// browser's identity rest on, and any with a line break (which would start
// a header of the movie's own choosing).
bool movieMaySet(const std::string& name, const std::string& value)
{
    // Kept in lower case, since the name is trimmed and lowered before the comparison: " Cookie"
    // is refused just as "cookie" is.
    static const char* const kRefused[] = {"accept-charset", "accept-encoding", "accept-ranges", "age", "allow",
        "allowed", "authorization", "charge-to", "connect", "connection", "content-length", "content-location",
        "content-range", "cookie", "date", "delete", "etag", "expect", "get", "head", "host", "keep-alive",
        "last-modified", "location", "max-forwards", "options", "post", "proxy-authenticate", "proxy-authorization",
        "proxy-connection", "public", "put", "range", "referer", "request-range", "retry-after", "server", "te",
        "trace", "trailer", "transfer-encoding", "upgrade", "uri", "user-agent", "vary", "via", "warning",
        "www-authenticate", "x-flash-version"};
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos
        || value.find_first_of("\r\n") != std::string::npos)
        return false;
    const QByteArray lower = QByteArray::fromStdString(name).trimmed().toLower();
    return std::none_of(std::begin(kRefused), std::end(kRefused), [&](const char* r) { return lower == r; });
}

} // namespace

ScriptFetcher::ScriptFetcher(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(new QNetworkCookieJar(m_network));
    // Under this policy a redirect waits until redirectAllowed is emitted, which fetch() does only
    // after checking the target.
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

ScriptFetcher::~ScriptFetcher()
{
    abortAll();
}

void ScriptFetcher::abortAll()
{
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        // abort() emits finished, so the disconnect must come first or done would run.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

ScriptEngine::Fetcher ScriptFetcher::fetcher()
{
    // The returned function can outlive this object; a call after that does nothing, and its done
    // is not run.
    QPointer<ScriptFetcher> self(this);
    return [self](const ScriptEngine::FetchRequest& request, std::function<void(ScriptEngine::FetchResult)> done) {
        if (self)
            self->fetch(request, std::move(done));
    };
}

void ScriptFetcher::fetch(
    const ScriptEngine::FetchRequest& request, std::function<void(ScriptEngine::FetchResult)> done)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || sameOriginAddress(request.url, request.url).empty()) {
        done({});
        return;
    }
    QNetworkRequest ask(url);
    ask.setMaximumRedirectsAllowed(5);
    ask.setTransferTimeout(request.timeoutMs);
    for (const auto& [name, value] : request.headers)
        if (movieMaySet(name, value))
            ask.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    QNetworkReply* reply = nullptr;
    if (request.method == "POST") {
        // Set after the movie's own headers, so for a POST this content type replaces one given
        // there.
        ask.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(request.contentType));
        reply = m_network->post(ask, QByteArray::fromStdString(request.body));
    } else {
        reply = m_network->get(ask);
    }
    const std::string origin = request.url;
    const auto cap = static_cast<qint64>(request.maxBytes);
    // Each slot holds its own copy of finish, so the copies share this flag to let done run only
    // once.
    auto answered = std::make_shared<bool>(false);
    auto finish = [reply, answered, done](ScriptEngine::FetchResult result) {
        if (*answered)
            return;
        *answered = true;
        // Disconnected before abort(), whose finished signal would come back here; done runs last,
        // when the reply is already given up.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        done(std::move(result));
    };
    // A redirect to any other scheme, host or port ends the request.
    connect(reply, &QNetworkReply::redirected, this, [reply, origin, finish](const QUrl& to) {
        if (sameOriginAddress(origin, to.toString(QUrl::FullyEncoded).toStdString()).empty())
            finish({});
        else
            emit reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, cap, finish] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            finish({});
    });
    // Catches an answer that announces no length, or too small a one, while it is still arriving.
    connect(reply, &QNetworkReply::downloadProgress, this, [cap, finish](qint64 received, qint64) {
        if (received > cap)
            finish({});
    });
    connect(reply, &QNetworkReply::finished, this, [reply, cap, finish] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        ScriptEngine::FetchResult result;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            // One byte past the cap tells a full answer from an overlong one: with a cap of 1000,
            // 1000 bytes pass and 1001 fail.
            const QByteArray body = reply->read(cap + 1);
            if (body.size() <= cap) {
                result.ok = true;
                result.data = body.toStdString();
            }
        }
        finish(std::move(result));
    });
}

} // namespace flash
