/*
 * Posts to one configured address for news and keeps the answer as a page on disk. Execute settles
 * the user's consent, then makes a first fetch and starts the timer, whose ticks lead back into
 * FetchNews. The reply's signals gather bytes in m_answer and end in finished, which judges the
 * reply and hands a good one to StoreAnswer. One request runs at a time, because m_reply, m_answer
 * and m_overflow describe a single fetch. The address is read once, in the constructor.
 */
#include "Src/Mantaro/Dialogs/NewsGetter.h"
#include "Src/Mantaro/Model/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <charconv>
#include <filesystem>
#include <limits>

#include "Engine/Constants.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/DialogService.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"

namespace mantaro {

bool TNewsSettings::LoadNewsSettings(const platform::SettingsStore& store)
{
    if (!store.isOpen())
        return false;
    const auto interval = store.read(settings::NewsReadInterval);
    if (!interval)
        return false;
    NewsReadInterval = *interval;
    const auto enable = store.read(settings::EnableNews);
    if (!enable)
        return false;
    EnableNews = *enable;
    for (int i = 0; i < 5; ++i) {
        const auto id = store.readInteger(settings::NewsID.nameAt(i));
        if (!id)
            return false;
        NewsIDs[std::size_t(i)] = *id;
    }
    return true;
}

void TNewsSettings::SaveNewsSettings(platform::SettingsStore& store) const
{
    if (!store.write(settings::LastNewsID, LastNewsID) || !store.write(settings::NewsReadInterval, NewsReadInterval)
        || !store.write(settings::EnableNews, EnableNews))
        return;
    WriteNewsIDs(store);
}

void TNewsSettings::WriteNewsIDs(platform::SettingsStore& store) const
{
    for (int i = 0; i < 5; ++i)
        if (!store.writeInteger(settings::NewsID.nameAt(i), NewsIDs[std::size_t(i)]))
            return;
}

QString TNewsSettings::IdList() const
{
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(NewsIDs[0])
        .arg(NewsIDs[1])
        .arg(NewsIDs[2])
        .arg(NewsIDs[3])
        .arg(NewsIDs[4]);
}

int ClampNewsInterval(qint32 stored)
{
    return settings::NewsReadInterval.clamp(stored);
}

std::optional<std::array<qint32, 5>> ParseLastIds(const QByteArray& text)
{
    static const QByteArray open = "<LastID>";
    static const QByteArray close = "</LastID>";
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.indexOf(close);
    if (start < 0 || end < 0 || end < start + open.size())
        return std::nullopt;
    // simplified() turns line breaks and runs of blanks into single spaces, so "<LastID> 12\n 7
    // </LastID>" gives the words 12 and 7 and the ids 12,7,0,0,0. An empty block gives one empty
    // word, which is skipped and leaves count at 0.
    const QList<QByteArray> words = text.mid(start + open.size(), end - start - open.size()).simplified().split(' ');
    std::array<qint32, 5> ids{};
    int count = 0;
    for (const QByteArray& word : words) {
        if (word.isEmpty())
            continue;
        if (count == 5)
            break; // further numbers are not ids
        qint32 value = 0;
        const char* first = word.constData();
        const char* last = first + word.size();
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // The whole word must be a number: "12a" stops before its end, and a value beyond 32 bits
        // sets ec. Either one refuses the block.
        if (ec != std::errc() || ptr != last)
            return std::nullopt;
        ids[std::size_t(count++)] = value;
    }
    if (count == 0)
        return std::nullopt;
    return ids;
}

QString NewsPagePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Vorlane/Mantaro/") + fromView(swf::NEWS_PAGE_FILE));
}

bool IsAcceptableNewsUrl(const QUrl& url)
{
    // An address that carries a user name or password is refused, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

QUrl ConfiguredNewsUrl(const QString& settingsKey)
{
    const platform::SettingsStore store(settingsKey);
    const QUrl url(store.read(settings::NewsServiceUrl).value_or(QString()).trimmed());
    return IsAcceptableNewsUrl(url) ? url : QUrl();
}

QString NewsOffNotice(const QString& settingsKey)
{
    const platform::SettingsStore store(settingsKey);
    // Both texts go in through one arg() call, so a "%1" or "%2" inside the file name is not taken
    // for a place marker.
    return QStringLiteral("News are off: they need a news address. Name an https address as %1 in %2, "
                          "then start Mantaro again.")
        .arg(QLatin1String(settings::NewsServiceUrl.name), store.fileName());
}

void TNewsGetter::RefreshNow()
{
    if (m_url.isEmpty()) {
        platform::dialogs().message(
            NewsOffNotice(m_key), fromView(swf::PRODUCT_TITLE), platform::MessageIcon::Information);
        return;
    }
    if (!Busy())
        FetchNews(false);
}

TNewsGetter::TNewsGetter(QString newsFile, QString settingsKey, QObject* parent)
    : QObject(parent), m_newsFile(std::move(newsFile)), m_key(std::move(settingsKey))
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    m_net = new QNetworkAccessManager(this);
    {
        platform::SettingsStore store(m_key);
        // After an incomplete load, the values read before the gap are saved again and those after
        // it are written with their defaults.
        if (!m_settings.LoadNewsSettings(store))
            m_settings.SaveNewsSettings(store);
        // News are off until the user names a news address; the empty entry
        // shows where it goes.
        if (!store.read(settings::NewsServiceUrl))
            store.write(settings::NewsServiceUrl, QString());
    }
    m_url = ConfiguredNewsUrl(m_key);
    m_timer->setInterval(Interval());
    connect(m_timer, &QTimer::timeout, this, [this] { FetchNews(true); });
}

TNewsGetter::~TNewsGetter()
{
    // abort() makes the reply emit finished, so it is called here, while the members that handler
    // uses still exist.
    if (m_reply)
        m_reply->abort();
}

int TNewsGetter::Interval() const
{
    return ClampNewsInterval(m_settings.NewsReadInterval);
}

bool TNewsGetter::IsFirstRun() const
{
    const platform::SettingsStore store(m_key);
    return store.value(settings::FirstRun);
}

void TNewsGetter::StoreNewsConsent(bool agreed)
{
    platform::SettingsStore store(m_key);
    store.write(settings::FirstRun, false);
    store.write(settings::EnableNews, agreed);
    m_settings.EnableNews = agreed;
}

void TNewsGetter::Execute(std::function<bool()> askConsent)
{
    // Without a news address there is nothing to agree to.
    if (m_url.isEmpty())
        return;
    bool agreed = true;
    if (IsFirstRun()) {
        if (askConsent) {
            agreed = askConsent();
        } else {
            agreed = platform::dialogs().message(QStringLiteral("Allow Mantaro to automatically update news?"),
                         fromView(swf::PRODUCT_TITLE), platform::MessageIcon::Question, platform::MessageButtons::YesNo)
                     != platform::MessageResult::No;
        }
        // The answer is stored for a refusal too: it clears FirstRun, so the question is not put
        // again at the next start.
        StoreNewsConsent(agreed);
    }
    if (!agreed)
        return;
    FetchNews(true);
    // The timer starts even when EnableNews is off, since FetchNews(true) tests that flag at every
    // tick.
    m_timer->start();
}

void TNewsGetter::FetchNews(bool automatic)
{
    if (m_url.isEmpty() || Busy())
        return;
    if (automatic && !m_settings.EnableNews)
        return;
    QUrl url = m_url;
    // The ids take the place of any query the configured address has, as in "ID=12,7,0,0,0". A
    // fetch by hand leaves that query alone.
    if (automatic)
        url.setQuery(QStringLiteral("ID=") + m_settings.IdList());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mantaro/") + fromView(swf::NEWS_VERSION));
    request.setTransferTimeout(m_timeoutMs);
    m_answer.clear();
    m_overflow = false;
    QNetworkReply* reply = m_net->post(request, QByteArray());
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_answer += reply->readAll();
        if (m_answer.size() > m_sizeCap) {
            // The flag is set before abort(), because abort() itself leads into finished(), which
            // reads it. An answer of exactly m_sizeCap bytes still passes.
            m_overflow = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64, qint64 total) {
        // The total is -1 while the length is unknown, so this stops only answers that announce
        // too great a size. The count in readyRead covers the others.
        if (total > m_sizeCap) {
            m_overflow = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void TNewsGetter::finished(QNetworkReply* reply)
{
    // The reply is still emitting its signal here, so it is deleted later, from the event loop.
    reply->deleteLater();
    // Cleared before the signals below, so that a slot on fetchFinished finds Busy() false and may
    // start the next fetch.
    if (m_reply == reply)
        m_reply = nullptr;
    bool stored = false;
    if (!m_overflow && reply->error() == QNetworkReply::NoError) {
        m_answer += reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The size is tested again because the bytes just read have not gone through the readyRead
        // check. A reply without an HTTP status counts as 0 and is refused.
        if (status >= 200 && status < 300 && m_answer.size() <= m_sizeCap)
            stored = StoreAnswer(m_answer);
    }
    m_answer.clear();
    emit fetchFinished(stored);
    if (stored)
        emit newsArrived();
}

bool TNewsGetter::StoreAnswer(const QByteArray& text)
{
    // The ids are parsed before anything is written, so an answer without a usable block leaves
    // the old page and the old ids in place.
    const auto ids = ParseLastIds(text);
    if (!ids)
        return false;
    // The page first: news the user was never shown must not be marked as
    // read because the page could not be written. The old page stays until
    // the new one is written whole.
    QDir().mkpath(QFileInfo(m_newsFile).absolutePath());
    platform::AtomicFile file{std::filesystem::path(QFile::encodeName(m_newsFile).toStdString())};
    if (!(file.open() && file.write(text.constData(), static_cast<std::size_t>(text.size())) && file.commit()))
        return false;
    // From here on IdList() gives the new ids, so the next automatic fetch sends them.
    m_settings.NewsIDs = *ids;
    platform::SettingsStore store(m_key);
    m_settings.WriteNewsIDs(store);
    m_settings.LastNewsRead = QDateTime::currentDateTime();
    store.write(settings::LastNewsRead, m_settings.LastNewsRead.toString(Qt::ISODate));
    return true;
}

} // namespace mantaro
