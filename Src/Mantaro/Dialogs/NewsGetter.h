#pragma once
// Fetches the maker's short news: once at start and then on an interval, or
// on demand from the news window. Requests are asynchronous, bounded in time
// and size, and go only to the configured news address ("NewsServiceUrl",
// https; empty turns news off). An answer that carries the block of five news
// ids is stored whole as the news page, and newsArrived() is emitted.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

class QNetworkAccessManager;
#include <QNetworkReply>
class QTimer;

namespace platform {
class SettingsStore;
}

namespace mantaro {

// The news values of the main program's settings.
struct TNewsSettings {
    qint32 LastNewsID = 0;
    QDateTime LastNewsRead;
    qint32 NewsReadInterval = 900000; // ms
    bool EnableNews = true;
    std::array<qint32, 5> NewsIDs{};

    // Reads in order; the first value missing or unreadable ends the reading
    // (what was read stays). True when every value was read.
    bool LoadNewsSettings(const platform::SettingsStore& store);
    void SaveNewsSettings(platform::SettingsStore& store) const;
    void WriteNewsIDs(platform::SettingsStore& store) const;
    // "%d,%d,%d,%d,%d"
    QString IdList() const;
};

// The interval actually used: never below one minute.
int ClampNewsInterval(qint32 stored);

// The five ids between the first "<LastID>" and the first "</LastID>":
// whitespace-separated decimal numbers, missing ones taken as 0. Nothing when
// the block is missing, empty, or holds anything but numbers in range.
std::optional<std::array<qint32, 5>> ParseLastIds(const QByteArray& text);

// Where the news page is written and read: the user's own data folder.
QString NewsPagePath();

// A news address the getter accepts: https with a host; plain http only to
// this machine (loopback), which never leaves it.
bool IsAcceptableNewsUrl(const QUrl& url);

// The news address named in the settings under `settingsKey`, when the
// getter accepts it; empty while news are off.
QUrl ConfiguredNewsUrl(const QString& settingsKey);
// What the user is told while news are off: that news need an address, and
// where it is set.
QString NewsOffNotice(const QString& settingsKey);

class TNewsGetter : public QObject {
    Q_OBJECT
public:
    // `newsFile`: where the page is stored; `settingsKey`: the program's key.
    explicit TNewsGetter(QString newsFile, QString settingsKey, QObject* parent = nullptr);
    ~TNewsGetter() override;

    // The first-run question, then (when agreed) one fetch and the timer.
    // `askConsent` answers the question; by default it asks through the
    // dialog service.
    void Execute(std::function<bool()> askConsent = {});
    // One fetch. Automatic fetches carry the ids and honour "EnableNews";
    // the news window's refresh does neither.
    void FetchNews(bool automatic);
    // The news window's "Refresh Now!": without a news address it says why
    // nothing can come.
    void RefreshNow();
    bool Busy() const { return m_reply != nullptr; }

    bool IsFirstRun() const;
    void StoreNewsConsent(bool agreed);

    const TNewsSettings& Settings() const { return m_settings; }
    const QUrl& NewsPageUrl() const { return m_url; }
    int Interval() const;
    QTimer* Timer() const { return m_timer; }

    // Limits of one answer (the tests shorten them).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    void setSizeCap(qint64 bytes) { m_sizeCap = bytes; }

signals:
    void newsArrived();
    // Every fetch ends with this; `stored` tells whether a page was stored.
    void fetchFinished(bool stored);

private:
    void finished(QNetworkReply* reply);
    bool StoreAnswer(const QByteArray& text);

    QString m_newsFile;
    QString m_key;
    TNewsSettings m_settings;
    QUrl m_url;
    QTimer* m_timer = nullptr;
    QNetworkAccessManager* m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_answer;
    bool m_overflow = false;
    int m_timeoutMs = 30000;
    qint64 m_sizeCap = 1024 * 1024;
};

} // namespace mantaro
