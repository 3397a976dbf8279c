#pragma once
// The network of a movie's scripts when the movie came over http(s): the
// player widget hands fetch() to its ScriptEngine as the engine's fetcher.
//
// The engine has already checked that an address is of the movie's own
// origin; here a redirect is followed only when it stays on that origin, an
// answer longer than the request's cap fails, and a request that stalls
// ends after its timeout. Cookies live in this fetcher's own jar, for this
// movie only, so only those its own server set are ever sent.

#include "Player/Script/ScriptEngine.h"

#include <QObject>

#include <functional>

class QNetworkAccessManager;

namespace flash {

class ScriptFetcher : public QObject {
    Q_OBJECT
public:
    explicit ScriptFetcher(QObject* parent = nullptr);
    ~ScriptFetcher() override;

    // Starts one request; `done` runs once, on this object's thread, unless
    // abortAll() or the destructor comes first.
    void fetch(const ScriptEngine::FetchRequest& request, std::function<void(ScriptEngine::FetchResult)> done);
    // Drops every running request; their `done` never runs.
    void abortAll();
    // A ScriptEngine::Fetcher that calls fetch() while this object lives.
    ScriptEngine::Fetcher fetcher();

private:
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace flash
