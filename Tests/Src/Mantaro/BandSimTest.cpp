// The bandwidth simulator: its local web server over real loopback sockets
// (pacing from an injected clock, what it refuses to send, the totals, Stop)
// and the window's texts, settings and player fitting.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Constants.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/Dialogs/BandSim.h"
#include "Src/Mantaro/Dialogs/HttpServerThread.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Tests/Support/Timing.h"
#include "Tools/Fixtures/SwfBuilder.h"

using namespace mantaro;

namespace {

using mantaro::THttpServerThread;
namespace fs = std::filesystem;

QString registryKey()
{
    return QString::fromUtf8(swf::PRODUCT_REGISTRY_KEY.data(), qsizetype(swf::PRODUCT_REGISTRY_KEY.size()));
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, destroyed at the end of the statement, so the file is closed and
    // complete before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Test bytes that give away a lost, doubled or swapped chunk: letters step by 7 through the
// alphabet, and i / 4096 shifts them by one more in every 4096-byte block, so byte 0 is 'a' and
// byte 4096 is 'v'. The size plays no part in the letters, so a shorter result is the beginning of
// a longer one.
std::string patterned(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return s;
}

// One request written as given (no client tidies the path), the whole answer read.
struct Answer {
    // Stays 0 when nothing that looks like an HTTP answer came back, so a check for a code also
    // catches a dead connection.
    int status = 0;
    std::string headers;
    std::string body;
    bool closed = false; // the server ended the connection
};

Answer answerOf(const std::string& all)
{
    Answer answer;
    const auto split = all.find("\r\n\r\n");
    answer.headers = all.substr(0, split);
    if (split != std::string::npos)
        answer.body = all.substr(split + 4);
    // In "HTTP/1.1 200" the three digits start at offset 9; the length test keeps substr and stoi
    // off a truncated status line.
    if (all.size() > 12 && all.compare(0, 5, "HTTP/") == 0)
        answer.status = std::stoi(all.substr(9, 3));
    return answer;
}

// `received` hears the whole answer so far after each read.
Answer rawRequest(std::uint16_t port, const std::string& target, const std::string& host,
    const std::string& method = "GET", int timeoutMs = 10000,
    const std::function<void(const std::string&)>& received = {})
{
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 10000 ms becomes 10 s and 0 microseconds; 1500 ms would be 1 s and 500000. The limit holds
    // for a single recv, so a slow but steady answer may take longer in total.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    // The target goes out unchanged, so dots and escapes reach the server as written. Asking for
    // Connection: close matters because the loop below reads until the server hangs up, not up to
    // a Content-Length.
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is the peer's orderly close; a negative value is an error or the receive timeout.
        // Both end the loop, but only the first sets closed.
        if (n == 0)
            answer.closed = true;
        if (n <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(n));
        if (received)
            received(all);
    }
    ::close(fd);
    // answerOf returns a new Answer whose closed flag is false, so the flag has to be carried
    // across the assignment.
    const bool closed = answer.closed;
    answer = answerOf(all);
    answer.closed = closed;
    return answer;
}

// A movie folder with a second file, a sub-folder, and a secret beside the
// folder that links inside try to reach.
class ServerFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = fs::path(m_dir.path().toStdString());
        m_folder = m_root / "movies";
        fs::create_directories(m_folder / "sub");
        // 10000 bytes split into chunks of 4096, 4096 and 1808, which gives the progress tests a
        // short last chunk.
        m_movie = patterned(10000);
        writeBytes(m_folder / "main.swf", m_movie);
        writeBytes(m_folder / "second.swf", patterned(5000));
        writeBytes(m_folder / "My Film.swf", patterned(300));
        writeBytes(m_folder / "sub" / "inner.swf", patterned(200));
        writeBytes(m_root / "secret.txt", "TOPSECRET");
        // Both links lie inside the served folder and lead out of it: this one straight to the
        // secret file, the next to the parent folder that holds it.
        fs::create_symlink(m_root / "secret.txt", m_folder / "link.swf");
        fs::create_directory_symlink(m_root, m_folder / "up");
    }

    // Pauses recorded and skipped; progress events recorded.
    std::unique_ptr<THttpServerThread> server(std::uint32_t speed = 1200)
    {
        auto s = std::make_unique<THttpServerThread>(
            m_folder / "main.swf", speed,
            [this](std::uint32_t chunk, std::uint64_t total) {
                std::lock_guard lock(m_mutex);
                m_events.push_back({chunk, total});
            },
            [this](const std::string& message) {
                std::lock_guard lock(m_mutex);
                m_failures.push_back(message);
            });
        // Called in place of a real wait: it notes the length and returns at once, with true so
        // that sending goes on. The 10 seconds of pauses for the movie at speed 1200 thus cost no
        // time.
        s->setSleeper([this](std::chrono::milliseconds delay) {
            std::lock_guard lock(m_mutex);
            m_pauses.push_back(static_cast<int>(delay.count()));
            return true;
        });
        // Port 0 lets the system pick a free one, which port() then reports. A function that
        // returns a value cannot use ASSERT, hence EXPECT.
        EXPECT_TRUE(s->Start(0));
        return s;
    }
    std::string host(const THttpServerThread& s) const { return "127.0.0.1:" + std::to_string(s.port()); }
    std::string target(const THttpServerThread& s, const std::string& rest) const
    {
        return "/" + s.pathPrefix() + "/" + rest;
    }

    QTemporaryDir m_dir;
    fs::path m_root, m_folder;
    std::string m_movie;
    // Guards the three lists below, which the server's callbacks fill while the test runs on its
    // own thread. The tests stop the server before they read the lists, and so read without the
    // lock.
    std::mutex m_mutex;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_events;
    std::vector<std::string> m_failures;
    std::vector<int> m_pauses;
};

TEST(HttpServer, ChunkDelayFollowsTheSpeed)
{
    // The delay is 4000000 / speed in whole milliseconds, cut off rather than rounded: 2800 gives
    // 1428.57, so 1428, and 5300 gives 754.7, so 754.
    const std::pair<std::uint32_t, std::uint32_t> table[] = {{1000, 4000}, {1200, 3333}, {2300, 1739}, {2800, 1428},
        {4700, 851}, {5300, 754}, {8000, 500}, {20000, 200}, {99999, 40}};
    for (const auto& [speed, delay] : table)
        EXPECT_EQ(THttpServerThread::ChunkDelayMs(speed), delay) << speed;
}

TEST_F(ServerFolder, SendsTheMovieInPacedChunksAndCountsIt)
{
    auto s = server(1200);
    const Answer a = rawRequest(s->port(), target(*s, "main.swf"), host(*s));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, m_movie);
    EXPECT_NE(a.headers.find("application/x-shockwave-flash"), std::string::npos);
    s->Stop();
    using Event = std::pair<std::uint32_t, std::uint64_t>;
    EXPECT_EQ(m_events, (std::vector<Event>{{4096, 10000}, {4096, 10000}, {1808, 10000}}));
    // Each chunk, the short last one too, is followed by two halves of 3333 ms.
    EXPECT_EQ(m_pauses, (std::vector<int>{1666, 1666, 1666, 1666, 1666, 1666}));
    EXPECT_TRUE(m_failures.empty());
}

TEST_F(ServerFolder, ServesDecodedNamesAndFilesBelowTheFolder)
{
    auto s = server(99999);
    EXPECT_EQ(rawRequest(s->port(), target(*s, "My%20Film.swf"), host(*s)).body, patterned(300));
    EXPECT_EQ(rawRequest(s->port(), target(*s, "sub/inner.swf"), host(*s)).body, patterned(200));
    // The player's own address, with its query.
    const std::string url = s->movieUrl(77);
    // movieUrl gives a full address, while the request line takes the path alone, so scheme, host
    // and port are cut off; the check below makes sure that they are what is cut.
    const std::string prefix = "http://" + host(*s);
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(rawRequest(s->port(), url.substr(prefix.size()), host(*s)).body, m_movie);
    // Host in any letter case, by name or by address.
    const std::string upper = "LOCALHOST:" + std::to_string(s->port());
    EXPECT_EQ(rawRequest(s->port(), target(*s, "main.swf"), upper).status, 200);
}

TEST_F(ServerFolder, RefusesEveryWayOutWithoutSendingBytes)
{
    auto s = server(99999);
    const std::string t = s->pathPrefix();
    const std::string goodHost = host(*s);
    struct Case {
        const char* name;
        std::string target;
        std::string host;
    };
    // In the encoded absolute path %2F stands for the leading slash, so substr(1) drops the real
    // one. The last four rows ask for the real movie and differ just in the Host, so their refusal
    // can come from nothing else.
    const Case cases[] = {
        {"dot-dot", "/" + t + "/../secret.txt", goodHost},
        {"encoded dot-dot", "/" + t + "/%2e%2e/secret.txt", goodHost},
        {"encoded dot-dot and slash", "/" + t + "/%2E%2E%2Fsecret.txt", goodHost},
        {"dot-dot inside", "/" + t + "/sub/../../secret.txt", goodHost},
        {"backslash", "/" + t + "/..%5Csecret.txt", goodHost},
        {"absolute path", "/" + t + "/" + (m_root / "secret.txt").string(), goodHost},
        {"encoded absolute path", "/" + t + "/%2F" + (m_root / "secret.txt").string().substr(1), goodHost},
        {"no prefix", (m_root / "secret.txt").string(), goodHost},
        {"wrong prefix", "/0123456789abcdef0123456789abcdef/main.swf", goodHost},
        {"link to a file outside", "/" + t + "/link.swf", goodHost},
        {"link to a folder outside", "/" + t + "/up/secret.txt", goodHost},
        {"a folder", "/" + t + "/sub", goodHost},
        {"foreign host", "/" + t + "/main.swf", "example.com"},
        {"foreign host with the port", "/" + t + "/main.swf", "evil.example:" + std::to_string(s->port())},
        {"another port", "/" + t + "/main.swf", "localhost:1"},
        {"no host", "/" + t + "/main.swf", ""},
    };
    for (const Case& c : cases) {
        const Answer a = rawRequest(s->port(), c.target, c.host);
        EXPECT_NE(a.status, 200) << c.name;
        // Not being 200 would also hold for the 0 of a connection that gave no answer; this asks
        // for a real HTTP error.
        EXPECT_GE(a.status, 400) << c.name;
        EXPECT_EQ(a.body.find("TOPSECRET"), std::string::npos) << c.name;
        // The start of this movie is also the start of the other movies in the folder, which share
        // its pattern, so the check catches those too.
        EXPECT_EQ(a.body.find(m_movie.substr(0, 64)), std::string::npos) << c.name;
    }
    s->Stop();
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(s->TotalBytes(), 0u);
}

// The in-memory answer (what the fuzzing drives) is the one a connection gets.
TEST_F(ServerFolder, AnswersInMemoryAsOverAConnection)
{
    auto s = server(99999);
    const std::string t = s->pathPrefix();
    const std::pair<std::string, std::string> cases[] = {
        {"/" + t + "/main.swf", host(*s)},
        {"/" + t + "/sub/inner.swf", "LOCALHOST:" + std::to_string(s->port())},
        {"/" + t + "/%2e%2e/secret.txt", host(*s)},
        {"/" + t + "/link.swf", host(*s)},
        {"/" + t + "/main.swf", "example.com"},
        {"/" + t + "/nothing.swf", host(*s)},
    };
    for (const auto& [target, hostName] : cases) {
        const Answer wire = rawRequest(s->port(), target, hostName);
        // The text is the one rawRequest builds for the same target and Host, so a difference can
        // come only from the way it travels.
        const Answer memory =
            answerOf(s->Answer("GET " + target + " HTTP/1.1\r\nHost: " + hostName + "\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(memory.status, wire.status) << target;
        EXPECT_EQ(memory.body, wire.body) << target;
    }
    EXPECT_EQ(answerOf(s->Answer("GET /" + t + "/main.swf HTTP/1.1\r\nHost: " + host(*s) + "\r\n\r\n")).body, m_movie);
    EXPECT_EQ(answerOf(s->Answer("NONSENSE\r\n\r\n")).status, 400);
}

TEST_F(ServerFolder, TheMovieItselfMayBeALinkToAnotherFolder)
{
    fs::create_directories(m_root / "elsewhere");
    writeBytes(m_root / "elsewhere" / "real.swf", patterned(700));
    fs::create_symlink(m_root / "elsewhere" / "real.swf", m_folder / "linked.swf");
    // Built without callbacks or a replaced sleeper, so the pauses are real; at 99999 that is 40
    // ms a chunk, and 700 bytes are one chunk.
    THttpServerThread s(m_folder / "linked.swf", 99999);
    ASSERT_TRUE(s.Start(0));
    const std::string url = s.movieUrl(1);
    const std::string prefix = "http://" + host(s);
    EXPECT_EQ(rawRequest(s.port(), url.substr(prefix.size()), host(s)).body, patterned(700));
    // Only the movie: the link beside it still leads nowhere.
    EXPECT_EQ(rawRequest(s.port(), "/" + s.pathPrefix() + "/link.swf", host(s)).status, 404);
}

TEST_F(ServerFolder, AMissingFileIsAnHttpErrorAndAReport)
{
    auto s = server(99999);
    EXPECT_EQ(rawRequest(s->port(), target(*s, "gone.swf"), host(*s)).status, 404);
    s->Stop();
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_NE(m_failures[0].find("gone.swf"), std::string::npos);
}

TEST_F(ServerFolder, ASecondFileRaisesTheTotalAndHeadCountsNothing)
{
    auto s = server(99999);
    // HEAD gets the same 200 as a GET, yet the total stays 0 until the first GET.
    EXPECT_EQ(rawRequest(s->port(), target(*s, "main.swf"), host(*s), "HEAD").status, 200);
    EXPECT_EQ(s->TotalBytes(), 0u);
    rawRequest(s->port(), target(*s, "main.swf"), host(*s));
    EXPECT_EQ(s->TotalBytes(), 10000u);
    // 10000 + 5000 = 15000. The file goes out as 4096 and 904 bytes, and the last event carries
    // the raised total, not the file's own size.
    rawRequest(s->port(), target(*s, "second.swf"), host(*s));
    EXPECT_EQ(s->TotalBytes(), 15000u);
    s->Stop();
    EXPECT_EQ(m_events.back(), (std::pair<std::uint32_t, std::uint64_t>{5000 - 4096, 15000}));
}

TEST_F(ServerFolder, TakesAnotherPortWhenThePreferredOneIsBusy)
{
    QTcpServer squatter;
    // Listens on a port the system picks and keeps it to the end of the test, so the server cannot
    // have the port it is asked to prefer.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    THttpServerThread s(m_folder / "main.swf", 99999);
    ASSERT_TRUE(s.Start(squatter.serverPort()));
    EXPECT_NE(s.port(), squatter.serverPort());
    EXPECT_EQ(rawRequest(s.port(), "/" + s.pathPrefix() + "/main.swf", "localhost:" + std::to_string(s.port())).body,
        m_movie);
    // The Host check follows the port really bound.
    EXPECT_EQ(
        rawRequest(s.port(), "/" + s.pathPrefix() + "/main.swf", "localhost:" + std::to_string(squatter.serverPort()))
            .status,
        403);
}

TEST_F(ServerFolder, StopClosesASendingConnectionWithinOnePause)
{
    // Real pauses of 4000 ms per chunk.
    auto s = std::make_unique<THttpServerThread>(m_folder / "main.swf", 1000);
    ASSERT_TRUE(s->Start(0));
    std::mutex lock;
    std::condition_variable arrived;
    bool firstChunk = false;
    const auto heard = [&](const std::string& all) {
        const auto head = all.find("\r\n\r\n");
        // Body bytes so far are the total less the header part and its four separator bytes; below
        // 4096 the first chunk is not complete yet.
        if (head == std::string::npos || all.size() - head - 4 < 4096)
            return;
        const std::lock_guard guard(lock);
        firstChunk = true;
        arrived.notify_all();
    };
    Answer answer;
    std::thread client(
        [&] { answer = rawRequest(s->port(), "/" + s->pathPrefix() + "/main.swf", host(*s), "GET", 10000, heard); });
    {
        // The first chunk goes out at once; Stop then finds the server in the pause after it.
        std::unique_lock wait(lock);
        // The condition is checked before waiting and after each wake-up, so a chunk that came
        // earlier, or a false wake-up, does no harm.
        EXPECT_TRUE(arrived.wait_for(
            wait, std::chrono::milliseconds(testsupport::scaledMs(10000)), [&] { return firstChunk; }));
    }
    const auto before = std::chrono::steady_clock::now();
    s->Stop();
    // The client thread writes answer, so it must be joined before answer is read.
    client.join();
    const auto took = std::chrono::steady_clock::now() - before;
    // At speed 1000 a chunk is followed by 4000 ms in two halves of 2000, so Stop may take no
    // longer than about one half.
    EXPECT_LT(took, std::chrono::milliseconds(testsupport::scaledMs(2000)));
    EXPECT_EQ(answer.status, 200);
    // Exactly one chunk: nothing more is sent once Stop is called. The closed flag then shows that
    // the server hung up, rather than the client's 10 s limit ending the read.
    EXPECT_EQ(answer.body, m_movie.substr(0, 4096));
    EXPECT_TRUE(answer.closed);
    EXPECT_FALSE(s->running());
}

// ----------------------------------------------------------------- window

class BandSimForm : public ::testing::Test {
protected:
    // The key is cleared before and after, so a form starts from defaults here and leaves no
    // settings for the next test.
    void SetUp() override { platform::SettingsStore::deleteKey(registryKey()); }
    void TearDown() override { platform::SettingsStore::deleteKey(registryKey()); }
    static std::optional<qint32> stored(const char* name)
    {
        const platform::SettingsStore settings(registryKey());
        return settings.readInteger(QLatin1String(name));
    }
};

TEST(BandSimFit, PlayerKeepsItsSizeOrFillsOneSide)
{
    struct Case {
        QSize panel, movie;
        QRect expected;
    };
    const QRect keep(5, 6, 7, 8);
    // The usable area is 800 by 600, a margin of 1 on each side. 1600x900 scaled to width 800 has
    // height 450 and y = (600 - 450) / 2 = 75; 900x1600 scaled to height 600 gets width 337.5, cut
    // to 337.
    const Case cases[] = {
        {{802, 602}, {400, 300}, {200, 150, 400, 300}}, // fits: centred at its own size
        {{802, 602}, {1600, 900}, {1, 75, 800, 450}},   // wide: full width
        {{802, 602}, {900, 1600}, {232, 1, 337, 600}},  // tall: full height
        {{802, 602}, {0, 0}, keep},                     // no stage size
    };
    for (const Case& c : cases)
        EXPECT_EQ(bandsim::fitFlashControl(c.panel, c.movie, keep), c.expected)
            << c.movie.width() << "x" << c.movie.height();
}

TEST_F(BandSimForm, ProgressTextsFromTheClock)
{
    TBandSimForm form;
    // The form's clock reads this variable, in milliseconds, so time moves when the test says so.
    qint64 now = 0;
    form.setClock([&now] { return now; });
    now = 500;
    form.WMDownloadProgress(4096, 10000);
    EXPECT_EQ(form.ProgressLabel()->text(), QStringLiteral("Received 4096 of 10000 bytes"));
    EXPECT_EQ(form.ProgressBar()->value(), 40);
    EXPECT_EQ(form.SpeedLabel()->text(), QString()); // nothing within the first second
    now = 2000;
    // The first argument is the size of one chunk and adds up: 8192 bytes in 2 s are 4096 a
    // second, or 4.00 KB/s. The 1808 left take 0.44 s, shown as 0:00.
    form.WMDownloadProgress(4096, 10000);
    EXPECT_EQ(form.SpeedLabel()->text(), QStringLiteral("4.00 KB/s"));
    EXPECT_EQ(form.TimeLabel()->text(), QStringLiteral("Elapsed: 0:02, about 0:00 left"));
    // A second file: the bar falls back.
    form.WMDownloadProgress(1808, 20000);
    // The total has doubled, so 10000 received are 50 percent, down from 81. The speed is now 5000
    // bytes a second, hence 2 s for the 10000 left.
    EXPECT_EQ(form.ProgressBar()->value(), 50);
    EXPECT_EQ(form.ProgressLabel()->text(), QStringLiteral("Received 10000 of 20000 bytes"));
    EXPECT_EQ(form.TimeLabel()->text(), QStringLiteral("Elapsed: 0:02, about 0:02 left"));
    now = 65000;
    form.WMDownloadProgress(10000, 20000);
    EXPECT_EQ(form.ProgressLabel()->text(), QStringLiteral("Download complete."));
    EXPECT_EQ(form.SpeedLabel()->text(), QStringLiteral("Download time: 1 min 5 sec"));
    EXPECT_EQ(form.ProgressBar()->value(), 100);
}

TEST_F(BandSimForm, ChoicesSpeedsAndSettings)
{
    {
        platform::SettingsStore settings(registryKey());
        settings.writeInteger(QStringLiteral("Bandwidth"), 9); // out of range
    }
    {
        TBandSimForm form;
        // A stored index outside the list falls back to 1, and a missing custom speed to 8000.
        EXPECT_EQ(form.BandwidthIndex(), 1);
        EXPECT_EQ(form.CustomSpeed(), 8000);
        form.ConnectionCombo()->setCurrentIndex(3);
        form.ConnectionComboChange();
        EXPECT_EQ(form.ConnSpeedEdit()->value(), 4700);
        EXPECT_FALSE(form.ConnSpeedEdit()->isEnabled());
        form.ConnectionCombo()->setCurrentIndex(bandsim::CUSTOM_INDEX);
        form.ConnectionComboChange();
        EXPECT_TRUE(form.ConnSpeedEdit()->isEnabled());
        EXPECT_EQ(form.ConnSpeedEdit()->value(), 8000);

        // A letter only beeps.
        testsupport::ScriptedDialogs dialogs;
        form.ConnSpeedEdit()->setValue(20000);
        QTest::keyClick(form.ConnSpeedEdit(), Qt::Key_X);
        EXPECT_EQ(form.ConnSpeedEdit()->value(), 20000);
        EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), 1u);
        // A broadband speed takes six digits, typed as a user types them.
        form.ConnSpeedEdit()->selectAll();
        QTest::keyClicks(form.ConnSpeedEdit(), QStringLiteral("750000"));
        EXPECT_EQ(form.ConnSpeedEdit()->value(), 750000);
    }
    // Kept though no download ran: the custom speed is taken on Start only.
    EXPECT_EQ(stored("Bandwidth"), 5);
    // Still the starting value, although 750000 was typed last, for Start was not pressed. The
    // form's block has ended above, so its saving is done by now.
    EXPECT_EQ(stored("CustomSpeedSetting"), 8000);
}

TEST_F(BandSimForm, PlaysAMovieToTheEndOverTheLocalServer)
{
    QTemporaryDir dir;
    swf::SwfBuilder movie(6);
    movie.stage(200, 100).setBackgroundColor(0x336699);
    // 65536 bytes fill 16 chunks of 4096, so the download takes several steps instead of ending
    // with the first.
    std::vector<std::uint8_t> padding(64 * 1024, 0x5A);
    movie.tag(77, padding, true); // metadata: bulk the player skips
    movie.defineShape(1, swf::Shape::rectangle({0, 2000, 0, 1000}, swf::Fill::solid(0xFFFF0000)));
    movie.placeObject2(swf::Place::of(1, 1));
    movie.showFrame();
    const std::vector<std::uint8_t> bytes = movie.bytes();
    const QString path = dir.filePath(QStringLiteral("big movie.swf"));
    writeBytes(path.toStdString(), std::string(bytes.begin(), bytes.end()));

    TBandSimForm form;
    form.resize(800, 600);
    form.ConnectionCombo()->setCurrentIndex(bandsim::CUSTOM_INDEX);
    form.ConnectionComboChange();
    form.ConnSpeedEdit()->setValue(99999);
    form.Prepare({path, qint64(bytes.size()), QSize(200, 100), -1});
    ASSERT_NE(form.HttpServerThread(), nullptr);
    EXPECT_TRUE(form.FlashControl()->Movie().startsWith(QStringLiteral("http://127.0.0.1:")));
    // qWaitFor keeps the event loop running, which the player and the progress messages need; a
    // plain sleep would hold them up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ProgressLabel()->text() == QStringLiteral("Download complete."); },
        testsupport::scaledMs(15000)));
    EXPECT_EQ(form.ProgressBar()->value(), 100);
    // The player may finish loading after the last byte came in, so this is waited for on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.FlashControl()->ReadyState() == 4; }, testsupport::scaledMs(5000)));
    EXPECT_EQ(form.FlashControl()->TotalFrames(), 1);

    form.StopButtonClick();
    EXPECT_EQ(form.HttpServerThread(), nullptr);
    EXPECT_EQ(form.SpeedLabel()->text(), QStringLiteral("Download stopped."));
    form.ConnSpeedEdit()->setValue(20000);
    form.StartButtonClick();
    EXPECT_EQ(form.CustomSpeed(), 20000);
    // Closing after a new Start, with no Stop in between, must end the server too.
    form.CloseButtonClick();
    EXPECT_EQ(form.HttpServerThread(), nullptr);
}

} // namespace

// Sixty clients that connect and never finish their request hold no thread
// the player needs: its request is answered at once (within a few seconds
// even when the burst of connections overflowed the listen queue), not after
// the slow ones took their turns.
TEST_F(ServerFolder, SlowClientsDoNotStallTheOthers)
{
    auto s = server(99999);
    std::vector<int> slow;
    // "GET /" is the beginning of a request line without its end, so the server is left waiting
    // for more on all sixty connections.
    for (int i = 0; i < 60; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(s->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, "GET /", 5, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    // The receive limit is 5000 ms: if the request had to wait longer than that behind the sixty,
    // recv would time out and the status would be 0.
    const Answer a = rawRequest(s->port(), target(*s, "second.swf"), host(*s), "GET", 5000);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.size(), 5000u);
    // The slow ones are ended by the server, not left open.
    char byte = 0;
    // Five seconds beyond the server's own read limit, so that it acts first. recv then gives 0
    // for a close or 1 for an answer byte; -1 could mean that our wait ran out.
    timeval tv{HTTP_READ_TIMEOUT_S + 5, 0};
    ::setsockopt(slow.front(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_GE(::recv(slow.front(), &byte, 1, 0), 0) << "closed (or answered), not timed out on our side";
    for (const int fd : slow)
        ::close(fd);
    s->Stop();
}
