// The one way a script loads anything. A movie from disk reads files of its
// own folder and below; a movie that came over http(s) asks the owner's
// fetcher for addresses of its own origin. Whatever arrives, and every
// refusal, is handed to the script on a later frame, as from a download.

#include "Player/Script/ScriptEngine.h"
#include "Platform/FileNames.h"

#include <QFile>
#include <QUrl>

#include <filesystem>

#include <mutex>

namespace flash {

namespace {

constexpr std::size_t kMaxWaitingLoads = 64;

bool isHttp(const QUrl& u)
{
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A relative name that stays in the movie's folder, whether or not a file has it.
bool namesOwnFolder(const std::string& url)
{
    if (url.empty() || url.size() > 4096 || !QUrl(QString::fromStdString(url)).scheme().isEmpty())
        return false;
    const std::filesystem::path asked = localNameOf(url);
    if (asked.empty() || asked.has_root_path())
        return false;
    const std::filesystem::path normal = asked.lexically_normal();
    return !normal.empty() && *normal.begin() != "..";
}

} // namespace

// Answers come from the fetcher, possibly on another thread and possibly
// after the engine is gone: it holds this only weakly.
struct ScriptEngine::FetchInbox {
    std::mutex lock;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void(FetchResult&)>> waiting;
    std::vector<std::pair<std::uint64_t, FetchResult>> arrived;

    void deliver(std::uint64_t id, FetchResult result)
    {
        const std::lock_guard guard(lock);
        if (waiting.count(id))
            arrived.emplace_back(id, std::move(result));
    }
};

std::string sameOriginAddress(const std::string& movieUrl, const std::string& asked)
{
    if (asked.empty() || asked.size() > 4096 || movieUrl.size() > 4096)
        return {};
    const QUrl base(QString::fromStdString(movieUrl), QUrl::StrictMode);
    if (!base.isValid() || !isHttp(base) || base.host().isEmpty())
        return {};
    const QUrl target = base.resolved(QUrl(QString::fromStdString(asked)));
    if (!target.isValid() || !isHttp(target) || !target.userInfo().isEmpty())
        return {};
    const auto defaultPort = [](const QUrl& u) { return u.scheme().toLower() == QLatin1String("https") ? 443 : 80; };
    if (target.scheme().toLower() != base.scheme().toLower()
        || target.host().compare(base.host(), Qt::CaseInsensitive) != 0
        || target.port(defaultPort(target)) != base.port(defaultPort(base)))
        return {};
    QUrl address = target.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    if (address.port() == defaultPort(address))
        address.setPort(-1);
    return address.toString(QUrl::FullyEncoded).toStdString();
}

std::size_t ScriptEngine::fetchCap(FetchKind kind)
{
    return kind == FetchKind::Text ? std::size_t(1) << 20 : std::size_t(16) << 20;
}

bool ScriptEngine::fetch(const std::string& url, std::function<void(FetchResult&)> done, const FetchOptions& options)
{
    if (!m_inbox)
        m_inbox = std::make_shared<FetchInbox>();
    std::uint64_t id = 0;
    {
        const std::lock_guard guard(m_inbox->lock);
        if (m_inbox->waiting.size() >= kMaxWaitingLoads)
            return false; // nothing is queued, so nothing answers either
        id = m_inbox->nextId++;
        m_inbox->waiting.emplace(id, std::move(done));
    }
    const std::size_t cap = fetchCap(options.kind);
    FetchRequest request;
    request.url = url;
    request.maxBytes = cap;
    request.headers = options.headers;
    if (options.postBody) {
        request.method = "POST";
        request.body = *options.postBody;
        request.contentType = options.contentType;
    }
    if (onRequest)
        onRequest(request);
    if (!movieUrl.empty()) {
        request.url = sameOriginAddress(movieUrl, url);
        if (request.url.empty() || !fetcher) {
            m_inbox->deliver(id, {});
            return false;
        }
        std::weak_ptr<FetchInbox> inbox = m_inbox;
        fetcher(request, [inbox, id, cap](FetchResult result) {
            if (result.data.size() > cap)
                result = {};
            if (auto in = inbox.lock())
                in->deliver(id, std::move(result));
        });
        return true;
    }
    if (outside.standInWeb && (url.starts_with("http://") || url.starts_with("https://"))) {
        std::optional<FetchResult> answer = outside.standInWeb(request);
        if (answer && answer->data.size() > cap)
            answer.reset();
        m_inbox->deliver(id, answer.value_or(FetchResult{}));
        return true;
    }
    // A movie from disk: the file the address names, if the sandbox allows
    // it; nothing is sent anywhere.
    FetchResult result;
    const std::string path = sandboxedPath(url);
    if (!path.empty()) {
        QFile f;
        if (platform::openForReading(f, platform::decodeFileName(QByteArray::fromStdString(path)))
            && f.size() <= static_cast<qint64>(cap)) {
            // Read what the file holds (one byte more tells a file that grew
            // past the cap since): asking for the cap itself makes a buffer
            // of the whole cap for every load of a small movie.
            const QByteArray bytes = f.read(f.size() + 1);
            if (bytes.size() <= static_cast<qsizetype>(cap)) {
                result.data = bytes.toStdString();
                result.ok = true;
            }
        }
    }
    m_inbox->deliver(id, std::move(result));
    // A name of the movie's own folder is asked for even when no file has
    // it (the failure comes with the answer); another place is refused.
    return !path.empty() || (!loadBaseFolder.empty() && namesOwnFolder(url));
}

void ScriptEngine::runPendingLoads()
{
    if (!m_inbox)
        return;
    // A load that a delivered one started and that answers at once (a local
    // file) arrives with it, a few steps deep, not a frame later.
    constexpr int kRounds = 16;
    bool delivered = false;
    for (int round = 0; round < kRounds && !m_budgetHit; ++round) {
        std::vector<std::pair<std::function<void(FetchResult&)>, FetchResult>> ready;
        {
            const std::lock_guard guard(m_inbox->lock);
            for (auto& [id, result] : m_inbox->arrived) {
                auto it = m_inbox->waiting.find(id);
                if (it == m_inbox->waiting.end())
                    continue;
                ready.emplace_back(std::move(it->second), std::move(result));
                m_inbox->waiting.erase(it);
            }
            m_inbox->arrived.clear();
        }
        if (ready.empty())
            break;
        delivered = true;
        for (auto& arrival : ready) {
            if (m_budgetHit)
                break;
            shielded([&] {
                charge(arrival.second.data.size());
                arrival.first(arrival.second);
            });
        }
    }
    if (delivered)
        processEnteredFrames();
}

} // namespace flash
