// Loading over HTTP from a loopback server that sends 4096-byte chunks
// slowly: the movie becomes interactive and shows its first frame before
// the last byte arrives, and completes with the right frame count.
#include "Player/Net/MovieLoader.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Player/Media/SoundMixer.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace swf::action;

// Serves one body to every GET, in chunks on a timer; 404 for other paths.
class SlowServer : public QObject {
public:
    SlowServer(QByteArray body, int chunk, int intervalMs)
        : m_body(std::move(body)), m_chunk(chunk), m_interval(intervalMs)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                serve(s);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString address(const QString& path = QStringLiteral("/movie.swf")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    qint64 sent() const { return m_sent; }
    bool allSent() const { return m_sent >= m_body.size(); }
    // A client hung up on this server.
    bool peerClosed() const { return m_peerClosed; }

private:
    void serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { m_peerClosed = true; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            const bool known = request->startsWith("GET /movie.swf");
            if (!known) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/x-shockwave-flash\r\nContent-Length: "
                          + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
            auto* timer = new QTimer(socket);
            auto offset = std::make_shared<qint64>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, offset] {
                const QByteArray piece = m_body.mid(*offset, m_chunk);
                socket->write(piece);
                socket->flush();
                *offset += piece.size();
                m_sent = *offset;
                if (*offset >= m_body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(m_interval);
        });
    }

    QTcpServer m_server;
    QByteArray m_body;
    int m_chunk;
    int m_interval;
    qint64 m_sent = 0;
    bool m_peerClosed = false;
};

// Frame 0 shows a red square over a green background; the later frames
// carry bulky data so the whole download takes many chunks.
QByteArray streamedMovie(bool compressed, int bulkyFrames)
{
    swf::SwfBuilder movie(6);
    movie.compressed(compressed).stage(100, 100).frameRate(12).setBackgroundColor(0x00FF00);
    movie.defineShape(1, swf::Shape::rectangle({400, 1600, 400, 1600}, swf::Fill::solid(0xFFFF0000)));
    movie.placeObject2(swf::Place::of(1, 1));
    movie.showFrame();
    std::uint32_t seed = 12345;
    for (int f = 0; f < bulkyFrames; ++f) {
        // Noise does not compress, so a compressed movie stays long too.
        std::vector<std::uint8_t> noise(12000);
        for (auto& b : noise) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        movie.tag(777, noise, true);
        movie.showFrame();
    }
    const auto bytes = movie.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

class StreamingTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { flash::SoundMixer::setGlobalMute(true); }
};

TEST_P(StreamingTest, FirstFrameShowsBeforeTheLastByte)
{
    const QByteArray body = streamedMovie(GetParam(), 5);
    ASSERT_GT(body.size(), 12 * 4096);
    SlowServer server(body, 4096, 40);

    TShockwaveFlash player;
    player.resize(100, 100);
    bool interactiveEarly = false;
    QRgb shownEarly = 0;
    int totalAtFour = -1;
    std::vector<int> states;
    // The playhead catches up with the download and must wait there, not wrap.
    bool wrappedWhileLoading = false;
    int lastFrame = -1;
    QObject::connect(&player, &TShockwaveFlash::frameChanged, [&](int frame) {
        if (player.ReadyState() < 4 && frame < lastFrame)
            wrappedWhileLoading = true;
        lastFrame = frame;
    });
    QObject::connect(&player, &TShockwaveFlash::readyStateChanged, [&](int state) {
        states.push_back(state);
        if (state == 3) {
            interactiveEarly = !server.allSent();
            shownEarly = player.grabFrame().pixel(50, 50) & 0xFFFFFF;
        } else if (state == 4) {
            totalAtFour = player.TotalFrames();
        }
    });
    const QString address = server.address();
    player.setMovie(address);
    EXPECT_EQ(player.Movie(), address);

    EXPECT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 20000));
    ASSERT_NE(std::find(states.begin(), states.end(), 3), states.end());
    EXPECT_TRUE(interactiveEarly) << "ready state 3 only came after the whole movie";
    EXPECT_EQ(shownEarly, 0xFF0000u) << "the first frame was not shown while streaming";
    EXPECT_FALSE(wrappedWhileLoading);
    EXPECT_EQ(totalAtFour, 6);
    EXPECT_EQ(player.TotalFrames(), 6);
    EXPECT_GE(player.CurrentFrame(), 0);
    player.GotoFrame(5);
    EXPECT_EQ(player.CurrentFrame(), 5);
}

// While the download grows the player goes on with the same instances:
// a sprite placed on frame 0 counts its frames through fscommand, and the
// count never starts again while more of the movie arrives.
TEST_P(StreamingTest, SpritesKeepPlayingWhileMoreArrives)
{
    swf::SwfBuilder movie(6);
    movie.compressed(GetParam()).stage(100, 100).frameRate(30);
    swf::Timeline counter;
    for (int f = 0; f < 200; ++f)
        counter.doAction(swf::Actions().getURL("FSCommand:clip", std::to_string(f))).showFrame();
    movie.defineSprite(5, counter);
    swf::Place clip = swf::Place::of(5, 1);
    clip.name = "counter";
    movie.placeObject2(clip);
    movie.doAction(swf::Actions().getURL("FSCommand:root", "0"));
    movie.showFrame();
    std::uint32_t seed = 99;
    for (int f = 1; f < 8; ++f) {
        std::vector<std::uint8_t> noise(12000);
        for (auto& b : noise) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        movie.tag(777, noise, true);
        movie.doAction(swf::Actions().getURL("FSCommand:root", std::to_string(f)));
        movie.showFrame();
    }
    const auto bytes = movie.bytes();
    const QByteArray body(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    SlowServer server(body, 4096, 40);

    TShockwaveFlash player;
    player.resize(100, 100);
    std::vector<int> clipFrames, rootFrames;
    QObject::connect(&player, &TShockwaveFlash::fsCommand, [&](const QString& command, const QString& args) {
        if (player.ReadyState() == 4)
            return;
        (command == QLatin1String("clip") ? clipFrames : rootFrames).push_back(args.toInt());
    });
    player.setMovie(server.address());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 20000));
    ASSERT_GT(clipFrames.size(), 3u) << "the download ended before the sprite ran";
    for (std::size_t i = 0; i < clipFrames.size(); ++i)
        ASSERT_EQ(clipFrames[i], static_cast<int>(i)) << "the sprite started again at call " << i;
    for (std::size_t i = 0; i < rootFrames.size(); ++i)
        ASSERT_EQ(rootFrames[i], static_cast<int>(i)) << "a main frame's actions ran again";
}

// Serves /movie.swf: `head` at once, the rest when release() is called
// (or at once when no head is given).
class GatedServer : public QObject {
public:
    GatedServer(QByteArray body, qsizetype head) : m_body(std::move(body)), m_head(head)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                    request->append(s->readAll());
                    if (!request->contains("\r\n\r\n") || m_socket)
                        return;
                    m_socket = s;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/x-shockwave-flash\r\nContent-Length: "
                             + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
                    s->write(m_body.left(m_head));
                    s->flush();
                    if (m_head >= m_body.size())
                        s->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/movie.swf").arg(m_server.serverPort()); }
    void release()
    {
        if (!m_socket)
            return;
        m_socket->write(m_body.mid(m_head));
        m_socket->flush();
        m_socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    qsizetype m_head;
    QPointer<QTcpSocket> m_socket;
};

// A preloader: frame 1 is empty, frame 2 defines and exports a symbol,
// frame 3 attaches it and tells its type through fscommand.
swf::SwfBuilder lateExportMovie()
{
    swf::SwfBuilder b(6);
    b.stage(100, 100).frameRate(30);
    b.showFrame();
    swf::Timeline inner;
    inner.showFrame();
    b.defineSprite(3, inner);
    b.tag(56, {1, 0, 3, 0, 'l', 'a', 't', 'e', 0}); // ExportAssets: 3 as "late"
    b.showFrame();
    swf::Actions a;
    a.push(1.0)
        .push("x")
        .push("late")
        .push(3.0)
        .push("_root")
        .op(GetVariable)
        .push("attachMovie")
        .op(CallMethod)
        .op(Pop);
    a.push("FSCommand:probe").push("x").op(GetVariable).op(TypeOf);
    const std::uint8_t getUrl2[] = {0};
    a.record(GetURL2, getUrl2).stop();
    b.doAction(a).showFrame();
    return b;
}

QByteArray bytesOf(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Symbols (and the classes, sounds and bitmaps exported with them) of a
// frame that arrived after the first are found by scripts once it is there.
TEST(LateExports, AttachFromAFrameThatArrivedLater)
{
    flash::SoundMixer::setGlobalMute(true);
    const swf::SwfBuilder movie = lateExportMovie();
    const QByteArray body = bytesOf(movie.bytes());
    const qsizetype firstFrame = static_cast<qsizetype>(movie.offsetsOf(1).front() + 2);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("late.swf"));
    ASSERT_TRUE(movie.save(path.toStdString()));

    enum class Delivery { InTwoParts, AtOnce, FromDisk };
    for (const Delivery delivery : {Delivery::InTwoParts, Delivery::AtOnce, Delivery::FromDisk}) {
        GatedServer server(body, delivery == Delivery::InTwoParts ? firstFrame : body.size());
        TShockwaveFlash player;
        QString probe;
        QObject::connect(&player, &TShockwaveFlash::fsCommand, [&](const QString& command, const QString& args) {
            if (command == QLatin1String("probe") && probe.isEmpty())
                probe = args;
        });
        player.setMovie(delivery == Delivery::FromDisk ? path : server.address());
        if (delivery == Delivery::InTwoParts) {
            // The first frame plays before the rest is sent.
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 3; }, 10000));
            ASSERT_EQ(player.movieData()->framesLoaded(), 1);
            server.release();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.isEmpty(); }, 10000)) << static_cast<int>(delivery);
        EXPECT_EQ(probe, QStringLiteral("movieclip")) << static_cast<int>(delivery);
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, StreamingTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Compressed" : "Plain"; });

TEST(MovieLoader, FetchesOnlyHttpAddresses)
{
    struct Case {
        const char* text;
        bool network;
    };
    const Case cases[] = {
        {"http://localhost:8182/a.swf?1", true},
        {"HTTPS://example.invalid/a.swf", true},
        {"file:///tmp/a.swf", false},
        {"ftp://example.invalid/a.swf", false},
        {"/home/user/a.swf", false},
        {"javascript:alert(1)", false},
        {":", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flash::MovieLoader::isNetworkAddress(QString::fromLatin1(c.text)), c.network) << c.text;
        flash::MovieLoader loader;
        if (!c.network) {
            EXPECT_FALSE(loader.start(QUrl(QString::fromLatin1(c.text)))) << c.text;
        }
    }
}

TEST(MovieLoader, CollectsEveryByteAndReportsTheEnd)
{
    const QByteArray body = streamedMovie(false, 2);
    SlowServer server(body, 4096, 5);
    flash::MovieLoader loader;
    QSignalSpy arrived(&loader, &flash::MovieLoader::dataArrived);
    QSignalSpy finished(&loader, &flash::MovieLoader::finished);
    ASSERT_TRUE(loader.start(QUrl(server.address())));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(loader.hasFailed());
    EXPECT_GT(arrived.count(), 1);
    EXPECT_EQ(loader.data(), body);
    EXPECT_EQ(loader.expectedSize(), body.size());
}

TEST(MovieLoader, HttpErrorAndRefusedConnectionFail)
{
    SlowServer server(QByteArray("x"), 4096, 5);
    flash::MovieLoader loader;
    QSignalSpy finished(&loader, &flash::MovieLoader::finished);
    ASSERT_TRUE(loader.start(QUrl(server.address(QStringLiteral("/other.swf")))));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(loader.hasFailed());

    // A player given an address that fails ends complete but empty.
    TShockwaveFlash player;
    player.setMovie(server.address(QStringLiteral("/other.swf")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.ReadyState() == 4; }, 10000));
    EXPECT_EQ(player.CurrentFrame(), -1);
    EXPECT_EQ(player.TotalFrames(), 0);
}

TEST(MovieLoader, NewMovieAbortsTheRunningDownload)
{
    const QByteArray body = streamedMovie(false, 5);
    SlowServer server(body, 4096, 50);
    TShockwaveFlash player;
    player.setMovie(server.address());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.sent() > 0; }, 10000));
    player.setMovie(QStringLiteral(":"));
    EXPECT_EQ(player.ReadyState(), 3);
    // The abort reached the server; whatever was on its way got here first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.peerClosed(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(player.CurrentFrame(), -1) << "a late chunk of the old download was shown";
}

} // namespace
