// The news getter against a loopback HTTP server of the test's own: what is
// sent, what is stored, what is refused (missing block, error status, slow
// and oversized answers), the first-run consent and the settings rule; and
// the news window's links, resources and place on the screen.
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/Constants.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Dialogs/NewsGetter.h"
#include "Src/Mantaro/Dialogs/NewsList.h"
#include "Tests/Support/HttpListen.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Tests/Support/QtChecksInGtest.h"

using namespace mantaro;

namespace {

// Built from pointer and size, so the constant need not end in a NUL. The fixture and the getters
// must use this same key to see each other's values.
QString registryKey()
{
    return QString::fromUtf8(swf::PRODUCT_REGISTRY_KEY.data(), qsizetype(swf::PRODUCT_REGISTRY_KEY.size()));
}

// One request as the server received it, with the query kept apart from the path and undecoded.
struct SeenRequest {
    std::string method, path, query, contentType, body;
};

// A news service on 127.0.0.1 that records every request and answers as told.
class NewsServer {
public:
    using Answer = std::function<void(httplib::Response&)>;
    // The order matters: the handler is in place and the port is bound before the listening thread
    // starts, so url() is good as soon as the object exists. The answer runs on a server thread,
    // so whatever it shares with the test needs its own lock.
    explicit NewsServer(Answer answer) : m_answer(std::move(answer))
    {
        m_server.Post("/news", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The lock covers only the recording and is released before the answer runs. An
                // answer that blocks therefore does not block seen(), and a request is on record
                // before its reply goes out.
                const std::lock_guard guard(m_lock);
                // Cut from the raw target, so the tests can compare the ids exactly as sent,
                // commas included.
                const auto q = request.target.find('?');
                m_seen.push_back(
                    {request.method, request.path, q == std::string::npos ? "" : request.target.substr(q + 1),
                        request.get_header_value("Content-Type"), request.body});
            }
            m_answer(response);
        });
        // The system picks a free port, so tests running at the same time do not collide.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = testsupport::listenInBackground(m_server);
    }
    ~NewsServer()
    {
        // Stop comes before join, because the thread is still listening until told to end. A
        // handler still waiting in its answer would hold this up, so such an answer must be let go
        // first.
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/news").arg(m_port); }
    // Returns a copy made under the lock, so the caller can read it while further requests come
    // in.
    std::vector<SeenRequest> seen()
    {
        const std::lock_guard guard(m_lock);
        return m_seen;
    }

private:
    Answer m_answer;
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_lock;
    // Filled on server threads and read by the test, so use it only with m_lock held.
    std::vector<SeenRequest> m_seen;
    int m_port = 0;
};

// Five different ids in a row show both the value and the place: NewsID0 must become 12 and
// NewsID4 must become 16.
const std::string kGoodPage = "<html><body>Fresh news<LastID>12 13 14 15 16</LastID></body></html>";

// Gives a test an empty settings key and a page path in a temporary folder. The key is deleted on
// both sides of a test, so neither an aborted earlier run nor this test leaves values for the
// next.
class NewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::deleteKey(registryKey());
        ASSERT_TRUE(m_dir.isValid());
        // Only the path is set. No file exists there until a test or a fetch writes one.
        m_page = m_dir.filePath(QStringLiteral("News.html"));
    }
    void TearDown() override { platform::SettingsStore::deleteKey(registryKey()); }

    // Stores a string as a string and any other type as an integer. Call it before making the
    // getter, whose constructor already takes its timer interval from the settings.
    static void setValue(const char* name, const QVariant& value)
    {
        platform::SettingsStore store(registryKey());
        if (value.typeId() == QMetaType::QString)
            store.writeString(QLatin1String(name), value.toString());
        else
            store.writeInteger(QLatin1String(name), value.toInt());
    }
    // Opens the store anew, so it reads what was saved and not what a getter holds in memory. An
    // empty optional is not equal to 0, so comparing with 0 also fails when there is no value.
    static std::optional<qint32> stored(const char* name)
    {
        const platform::SettingsStore store(registryKey());
        return store.readInteger(QLatin1String(name));
    }
    // One fetch to its end.
    static bool fetch(TNewsGetter& getter, bool automatic)
    {
        // The spy must be connected before the fetch starts, or an early signal would be missed.
        QSignalSpy done(&getter, &TNewsGetter::fetchFinished);
        getter.FetchNews(automatic);
        // Runs the event loop until the next signal, for up to five seconds. It counts only
        // signals sent after the wait begins, so a FetchNews that finished within its own call
        // would fail here.
        EXPECT_TRUE(done.wait(5000));
        // The signal's first argument is the result. A fetch that timed out leaves the spy empty
        // and counts as failed.
        return !done.isEmpty() && done.front().front().toBool();
    }

    QTemporaryDir m_dir;
    QString m_page;
};

TEST_F(NewsTest, AnAnswerWithTheIdBlockIsStoredWholeAndItsIdsGoWithTheNextFetch)
{
    NewsServer server([](httplib::Response& r) { r.set_content(kGoodPage, "text/html"); });
    setValue("NewsServiceUrl", server.url());
    // A stored 0 says that the first run is over, so Execute must start the news without asking.
    setValue("FirstRun", 0);
    TNewsGetter getter(m_page, registryKey());
    QSignalSpy arrived(&getter, &TNewsGetter::newsArrived);
    QSignalSpy done(&getter, &TNewsGetter::fetchFinished);

    // The callback stands in for the consent question and should not run. The value it returns is
    // there only because a bool is required.
    getter.Execute([] {
        ADD_FAILURE() << "asked again after the first run";
        return true;
    });
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(getter.Timer()->isActive());
    EXPECT_EQ(arrived.size(), 1);

    std::vector<SeenRequest> seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].body, "");
    // Nothing is stored yet, so the five ids go out as zeros. They travel in the query although
    // the request is a POST with an empty body.
    EXPECT_EQ(seen[0].query, "ID=0,0,0,0,0");

    QFile page(m_page);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll().toStdString(), kGoodPage);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored(QStringLiteral("NewsID%1").arg(i).toLatin1().constData()), 12 + i);

    // The timer's fetch carries the ids; the window's refresh carries none.
    EXPECT_TRUE(fetch(getter, true));
    // The argument separates the two kinds of fetch: true is the timer's and sends the stored ids,
    // false is the user's refresh and sends no query.
    EXPECT_TRUE(fetch(getter, false));
    seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].query, "ID=12,13,14,15,16");
    EXPECT_EQ(seen[2].query, "");
}

TEST_F(NewsTest, FailedOrRefusedAnswersStoreNothingAndLeaveThePreviousPage)
{
    struct Case {
        const char* name;
        NewsServer::Answer answer;
        bool diskFull = false; // the page cannot be written
    };
    // A good page with its id block at the front, followed by 200 KiB of padding. Against the 64
    // KiB cap set below, size is the only ground for refusing it.
    const std::string big = kGoodPage + std::string(200 * 1024, 'x');
    // The slow answer is held until the getter gave up on it.
    std::mutex heldLock;
    std::condition_variable heldChanged;
    bool held = true;
    // Changes the flag under the lock that the waiting answer uses, so the wake-up cannot slip in
    // between its check and its sleep.
    const auto release = [&] {
        const std::lock_guard guard(heldLock);
        held = false;
        heldChanged.notify_all();
    };
    // Apart from the first, each answer carries a valid id block, so a refusal can come only from
    // the fault its name states.
    const std::vector<Case> cases = {
        {"no closing tag", [](httplib::Response& r) { r.set_content("<LastID>1 2 3 4 5", "text/html"); }},
        {"status 500",
            [](httplib::Response& r) {
                r.status = 500;
                r.set_content(kGoodPage, "text/html");
            }},
        {"slower than the timeout",
            [&](httplib::Response& r) {
                // Blocks the server's thread, not the test's. The condition is checked before
                // sleeping and after each wake-up, so a release that came first is not lost.
                std::unique_lock lock(heldLock);
                heldChanged.wait(lock, [&] { return !held; });
                r.set_content(kGoodPage, "text/html");
            }},
        {"larger than the cap", [big](httplib::Response& r) { r.set_content(big, "text/html"); }},
        {"a full disk", [](httplib::Response& r) { r.set_content(kGoodPage, "text/html"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard guard(heldLock);
            // The case before has already released its answer. Without setting this again the slow
            // answer would go out at once and the timeout would not be tested.
            held = true;
        }
        NewsServer server(c.answer);
        // Gone before the server, also when a check below fails.
        const struct ReleaseFirst {
            std::function<void()> release;
            // Locals are destroyed in reverse order, so this runs after the getter is gone and
            // before the server's destructor joins its thread. Otherwise a failed check in the
            // slow case would leave that join waiting for an answer nobody releases.
            ~ReleaseFirst() { release(); }
        } releaseFirst{release};
        setValue("NewsServiceUrl", server.url());
        {
            QFile old(m_page);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old news");
        }
        TNewsGetter getter(m_page, registryKey());
        // Far below the five seconds that fetch() waits, so the getter gives up first and reports
        // the failure itself.
        getter.setTimeoutMs(300);
        getter.setSizeCap(64 * 1024);
        QSignalSpy arrived(&getter, &TNewsGetter::newsArrived);
        // The plus sign turns the lambda into a plain function pointer, which lets it share a
        // conditional expression with nullptr. Returning ENOSPC makes a write step fail as on a
        // full disk.
        platform::setWriteStepHook(c.diskFull ? +[](platform::WriteStep, std::size_t&) { return ENOSPC; } : nullptr);
        EXPECT_FALSE(fetch(getter, true));
        // Taken out right after the fetch, so the failure does not reach later writes.
        platform::setWriteStepHook(nullptr);
        EXPECT_FALSE(getter.Busy());
        EXPECT_EQ(arrived.size(), 0);
        // The good page's first id is 12, so a 0 here shows that its ids were not saved even where
        // the block itself was valid.
        EXPECT_EQ(stored("NewsID0"), 0);
        QFile page(m_page);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        EXPECT_EQ(page.readAll(), QByteArray("old news"));
    }
}

TEST_F(NewsTest, ConsentNoSendsNothingButRefreshStillFetches)
{
    NewsServer server([](httplib::Response& r) { r.set_content(kGoodPage, "text/html"); });
    setValue("NewsServiceUrl", server.url());
    TNewsGetter getter(m_page, registryKey());
    int asked = 0;
    // Answers no and counts the question, which has to be put exactly once.
    getter.Execute([&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    // A request sent now would reach the server before the refresh's below.
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(getter.Timer()->isActive());
    // The refusal is remembered in two values: the first run is over, so the question is not
    // repeated, and news are switched off.
    EXPECT_EQ(stored("FirstRun"), 0);
    EXPECT_EQ(stored("EnableNews"), 0);
    getter.FetchNews(true); // an automatic fetch returns at once
    EXPECT_FALSE(getter.Busy());

    EXPECT_TRUE(fetch(getter, false));
    // A count of one covers the whole test: neither Execute nor the automatic fetch reached the
    // server, only the refresh did.
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].query, "");
}

TEST_F(NewsTest, ThePromptUsesTheDialogServiceAndNoAddressMeansNoNews)
{
    {
        // No news address: no question, no request, no timer.
        testsupport::ScriptedDialogs dialogs;
        TNewsGetter getter(m_page, registryKey());
        // Called without a callback, so a question would go through the dialog service and show up
        // in the recorded calls.
        getter.Execute();
        EXPECT_FALSE(getter.Timer()->isActive());
        EXPECT_TRUE(dialogs.calls().empty());
        const platform::SettingsStore store(registryKey());
        EXPECT_EQ(store.readString(QStringLiteral("NewsServiceUrl")), QString());
    }
    // Plain http to another machine is refused as the address.
    setValue("NewsServiceUrl", QStringLiteral("http://news.example/feed"));
    testsupport::ScriptedDialogs dialogs;
    TNewsGetter getter(m_page, registryKey());
    // The refused address is treated like no address at all, so Execute again asks nothing.
    EXPECT_TRUE(getter.NewsPageUrl().isEmpty());
    getter.Execute();
    EXPECT_TRUE(dialogs.calls().empty());
}

// While news are off, what the user does with news says why nothing comes:
// "Refresh Now!" and the news window both name the missing address.
TEST_F(NewsTest, WithoutAnAddressRefreshAndTheWindowSayWhereToSetIt)
{
    testsupport::ScriptedDialogs dialogs;
    // Has to be scripted before RefreshNow, which shows the message during the call.
    dialogs.expectMessage(
        platform::MessageResult::OK, "Mantaro 2.0", testsupport::TextMatch::contains(QStringLiteral("NewsServiceUrl")));
    TNewsGetter getter(m_page, registryKey());
    getter.RefreshNow();
    EXPECT_FALSE(getter.Busy());

    TfrmNews news;
    // No file exists at this path, so the text checked next is the window's own and not a page's.
    news.Navigate(QUrl::fromLocalFile(m_page)); // no page fetched yet
    EXPECT_TRUE(news.HTMLContent()->toPlainText().contains(QStringLiteral("NewsServiceUrl")));
}

// The sound played when news arrive ships in the program folder's data.
TEST(NewsSound, ShipsAsAWaveFileInTheDataFolder)
{
    const auto path = platform::AppPaths::dataDir() / std::string(swf::NEWS_SOUND_FILE);
    QFile sound(QString::fromStdString(path.string()));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << path;
    // A wave file opens with "RIFF", a four-byte size and "WAVE", which makes twelve bytes. A
    // shorter file fails the check as well.
    const QByteArray head = sound.read(12);
    EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
}

TEST_F(NewsTest, SettingsAreReadInOrderAndWrittenBackWhole)
{
    setValue("NewsReadInterval", 120000);
    {
        // The inner block ends the getter's life before the stored values are read back.
        TNewsGetter getter(m_page, registryKey());
        EXPECT_EQ(getter.Settings().NewsReadInterval, 120000);
        EXPECT_EQ(getter.Timer()->interval(), 120000);
    }
    EXPECT_EQ(stored("NewsReadInterval"), 120000);
    // Only the interval was set beforehand, so this and the zeros below are defaults that the
    // getter wrote out itself.
    EXPECT_EQ(stored("EnableNews"), 1);
    EXPECT_EQ(stored("NewsID4"), 0);
    EXPECT_EQ(stored("LastNewsID"), 0);

    // The interval never goes below a minute, whatever the file says.
    for (const auto& [value, used] :
        std::vector<std::pair<int, int>>{{0, 60000}, {-5, 60000}, {59999, 60000}, {900000, 900000}}) {
        SCOPED_TRACE(value);
        // The interval is in milliseconds. 59999 is the last value that has to be raised to a
        // minute, and 900000, a quarter of an hour, passes unchanged.
        setValue("NewsReadInterval", value);
        TNewsGetter getter(m_page, registryKey());
        EXPECT_EQ(getter.Timer()->interval(), used);
    }
}

TEST(NewsParse, TheIdBlock)
{
    using Ids = std::array<qint32, 5>;
    struct Case {
        const char* text;
        // No value means that the block is refused, which is not the same as a block of zeros.
        std::optional<Ids> ids;
    };
    // Missing ids become 0 and a sixth is ignored, but one bad word spoils the whole block. So
    // does 99999999999, which is above the 32-bit limit of 2147483647. A closing tag counts only
    // after the opening one.
    const std::vector<Case> cases = {
        {"before<LastID>12 13 14 15 16</LastID>after", Ids{12, 13, 14, 15, 16}},
        {"<LastID>\n 1\t2 </LastID>", Ids{1, 2, 0, 0, 0}},
        {"<LastID>1 2 3 4 5 6</LastID>", Ids{1, 2, 3, 4, 5}},
        {"<LastID>-3 0 0 0 0</LastID>", Ids{-3, 0, 0, 0, 0}},
        {"<LastID>1 two 3</LastID>", std::nullopt},
        {"<LastID>99999999999</LastID>", std::nullopt},
        {"<LastID></LastID>", std::nullopt},
        {"</LastID><LastID>1 2 3 4 5", std::nullopt},
        {"<LastID>1 2 3 4 5", std::nullopt},
        {"nothing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLastIds(QByteArray(c.text)), c.ids);
    }
}

TEST(NewsParse, AcceptedAddresses)
{
    // Plain http passes only for this machine, by name or by loopback address in either IP
    // version. Other hosts need https, and a user name or password in the address is refused even
    // then.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://news.example/feed", true},
        {"http://news.example/feed", false},
        {"http://127.0.0.1:8080/n", true},
        {"http://localhost/n", true},
        {"http://[::1]/n", true},
        {"ftp://news.example/", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"https://user:pw@news.example/", false},
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsAcceptableNewsUrl(QUrl(QString::fromLatin1(text))), accepted);
    }
}

// A picture is read from the page's own folder only: a link out of it, a
// folder link, or a name the system would read only up to a NUL (so that the
// name checked and the file opened differ) gets nothing.
TEST(NewsWindow, PicturesComeOnlyFromThePagesOwnFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("news")));
    const QString folder = dir.filePath(QStringLiteral("news"));
    for (const auto& [name, bytes] : {std::pair{dir.filePath(QStringLiteral("secret.png")), "SECRET"},
             std::pair{folder + QStringLiteral("/own.png"), "own"}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Both links sit inside the page's folder, so their names look local: one leads to a file
    // outside, the other to the parent folder.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret.png")), folder + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(dir.path(), folder + QStringLiteral("/up")));
    TNewsBrowser browser;
    browser.setPageFolder(folder);
    // A refused picture comes back as an empty byte array, so one helper serves both outcomes.
    const auto read = [&](const QString& name) {
        return browser.loadResource(QTextDocument::ImageResource, QUrl(name)).toByteArray();
    };
    // This one has to succeed, or the empty results below would also fit a browser that loads
    // nothing at all.
    EXPECT_EQ(read(QStringLiteral("own.png")), QByteArray("own"));
    for (const QString& name : {QStringLiteral("link.png"), QStringLiteral("up/secret.png"),
             QStringLiteral("link.png") + QChar(0) + QStringLiteral("x"), QStringLiteral("../secret.png")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(read(name).isEmpty());
    }
}

TEST(NewsWindow, LinksOpenOnlyWebAddressesAndThePageFetchesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("News.html"));
    {
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><p>Hello news</p><script>alert(1)</script><img src=\"http://tracker.example/p.gif\">"
                   "</body></html>");
    }
    // Made before the window, so the addresses it opens are recorded here.
    testsupport::ScriptedDialogs dialogs;
    TfrmNews news;
    news.Navigate(QUrl::fromLocalFile(path));
    EXPECT_TRUE(news.HTMLContent()->toPlainText().contains(QStringLiteral("Hello news")));
    EXPECT_FALSE(news.HTMLContent()->toPlainText().contains(QStringLiteral("alert")));
    // The picture's address is on the page, yet asking for it must give no value, so that showing
    // the news contacts no other server.
    EXPECT_FALSE(news.HTMLContent()
                     ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://tracker.example/p.gif")))
                     .isValid());
    EXPECT_FALSE(news.HTMLContent()
                     ->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(QStringLiteral("/etc/hostname")))
                     .isValid());

    for (const char* url :
        {"http://a.example/", "https://b.example/x", "file:///etc/passwd", "javascript:alert(1)", "mailto:x@y.example"})
        news.LinkClicked(QUrl(QString::fromLatin1(url)));
    const auto opened = dialogs.callsOf(testsupport::DialogKind::OpenUrl);
    // Five links are clicked and only the http and https ones may be opened, in the order of the
    // clicks.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].text, QStringLiteral("http://a.example/"));
    EXPECT_EQ(opened[1].text, QStringLiteral("https://b.example/x"));

    QStringList items;
    for (const QAction* a : news.PopupMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Refresh Now!", "-", "Options...", "News Archive...", "-", "Close"}));
    QSignalSpy refresh(&news, &TfrmNews::refreshRequested);
    // Relies on the order just checked: the first action is the refresh.
    news.PopupMenu()->actions().front()->trigger();
    EXPECT_EQ(refresh.size(), 1);
}

TEST(NewsWindow, ItsFrameLiesWhollyOnTheScreensAvailableAreaAtTheBottomRight)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("News.html"));
    {
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><p>Hello news</p></body></html>");
    }
    testsupport::ScriptedDialogs dialogs;
    QWidget owner; // the main window owns it, as at start-up
    TfrmNews news(&owner);
    // The first showing (no frame known yet) and a later one (frame known).
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        news.ShowNews(QUrl::fromLocalFile(path));
        // The window's frame is known only once it is on the screen, so the geometry is not looked
        // at before then.
        QVERIFY(QTest::qWaitForWindowExposed(&news));
        const QRect area = news.screen()->availableGeometry();
        // Tried repeatedly, because the window system may move the window a little after it
        // appears. The message gives both rectangles in case they do not agree in time.
        QTRY_VERIFY2(area.contains(news.frameGeometry()), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5,%6 %7x%8")
                                                                         .arg(news.frameGeometry().x())
                                                                         .arg(news.frameGeometry().y())
                                                                         .arg(news.frameGeometry().width())
                                                                         .arg(news.frameGeometry().height())
                                                                         .arg(area.x())
                                                                         .arg(area.y())
                                                                         .arg(area.width())
                                                                         .arg(area.height())));
        // Lying inside the area would allow any spot, so the corner is compared as well. The frame
        // is used, not the contents, so title bar and borders count.
        EXPECT_EQ(news.frameGeometry().bottomRight(), area.bottomRight()) << "in the corner, as a tray pop-up";
        // Hidden so that the second pass is a real new showing, this time with the frame's size
        // already known.
        news.hide();
    }
}

} // namespace
