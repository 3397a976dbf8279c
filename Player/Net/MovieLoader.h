#pragma once
// Downloads a movie over HTTP(S) and hands its bytes on as they arrive, so
// the player can show the frames already complete while the rest streams in.
//
// Only http and https addresses are fetched; redirects are followed only
// to the same host, port and scheme, and a download is capped in size.
// The download's parse goes with it: parsed() takes in what arrived since it
// was last asked, and starts afresh with each download.

#include "Player/Model/MovieStream.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace flash {

class MovieLoader : public QObject {
    Q_OBJECT
public:
    explicit MovieLoader(QObject* parent = nullptr);
    ~MovieLoader() override;

    // True for the addresses this loader fetches ("http://", "https://").
    static bool isNetworkAddress(const QString& text);

    // Starts a download, dropping any running one. False when the address
    // is not one this loader fetches.
    bool start(const QUrl& url);
    void abort();

    const QByteArray& data() const { return m_data; }
    QUrl url() const { return m_url; }
    bool isRunning() const { return m_reply != nullptr; }
    bool isFinished() const { return m_finished; }
    bool hasFailed() const { return m_failed; }
    // The length the server announced, -1 when it did not.
    qint64 expectedSize() const { return m_expected; }
    // The movie of the bytes so far, parsed on from the last call: whether
    // it changed for a player, and the movie (null before its header).
    bool parseArrived();
    std::shared_ptr<const Movie> parsed() const { return m_stream ? m_stream->movie() : nullptr; }

    static constexpr qint64 kMaxBytes = qint64(256) << 20;

signals:
    // New bytes were appended to data().
    void dataArrived();
    // The download ended; `ok` is false on a network or HTTP error.
    void finished(bool ok);

private:
    void onReadyRead();
    void onFinished();

    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_data;
    std::unique_ptr<MovieStream> m_stream;
    QUrl m_url;
    qint64 m_expected = -1;
    bool m_finished = false;
    bool m_failed = false;
};

} // namespace flash
