// The transport the players share: frame moves on a real movie in the
// project's own player, seen through the bar, the box and the player.

#include "Vcl/PlayerTransport.h"

#include "Player/Widget/ShockwaveFlash.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Vcl/VorlaneTrackBar.h"

#include <QAction>
#include <QByteArray>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Checks that the bar, the text box and the player agree after every kind of frame move. A movie
// of empty frames is built in memory and loaded into a real player, and a rig ties the three parts
// to one transport. Bar and player count frames from 0, while the box shows the number from 1.
// Moves go through the transport, and the tests then read each part on its own.
QByteArray movieOf(int frames)
{
    swf::SwfBuilder builder(6);
    builder.stage(100, 100);
    for (int i = 0; i < frames; ++i)
        builder.showFrame();
    const auto bytes = builder.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The transport is declared last because it takes the addresses of the other three; it is also
// destroyed first. The range is reset after loading, when the player knows its movie, and a count
// of 0 leaves the player empty.
struct Rig {
    explicit Rig(int frames)
    {
        if (frames > 0)
            player.setMovieData(movieOf(frames), QStringLiteral("t.swf"));
        transport.resetRange(0);
    }
    TShockwaveFlash player;
    vcl::TVorlaneTrackBar bar{Qt::Horizontal};
    QLineEdit box;
    vcl::TPlayerTransport transport{&player, &bar, &box};
};

} // namespace

TEST(PlayerTransport, MovesAgreeOnBarBoxAndPlayer)
{
    struct Case {
        const char* name;
        int frames;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*move)(vcl::TPlayerTransport&);
        int frame; // where all three stand after the move
    };
    const Case cases[] = {
        {"end", 5, [](vcl::TPlayerTransport& t) { t.toEnd(); }, 4},
        {"end, then back one", 5,
            [](vcl::TPlayerTransport& t) {
                t.toEnd();
                t.step(-1);
            },
            3},
        {"forward past the end stays on the last", 2,
            [](vcl::TPlayerTransport& t) {
                // With two frames the first step already reaches the last one, index 1, and the
                // second must stay there.
                t.step(+1);
                t.step(+1);
            },
            1},
        {"back from the first stays on it", 3, [](vcl::TPlayerTransport& t) { t.step(-1); }, 0},
        {"a seek far past the end is clamped", 4, [](vcl::TPlayerTransport& t) { t.goTo(1000); }, 3},
        {"begin after a seek", 4,
            [](vcl::TPlayerTransport& t) {
                t.goTo(2);
                t.toBegin();
            },
            0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps one move from setting the start of the next.
        Rig rig(c.frames);
        EXPECT_EQ(rig.transport.lastFrame(), c.frames - 1);
        c.move(rig.transport);
        EXPECT_EQ(rig.bar.value(), c.frame);
        EXPECT_EQ(rig.player.CurrentFrame(), c.frame);
        EXPECT_EQ(rig.box.text(), QString::number(c.frame + 1));
    }
}

TEST(PlayerTransport, StepsKeepPlayStateAndNeverReportTheirOwnBarMoves)
{
    Rig rig(6);
    // Attached after the rig has reset its range, so only the moves made below are counted.
    QSignalSpy barMoves(&rig.bar, &QSlider::valueChanged);
    rig.player.Play();
    rig.transport.step(+1);
    EXPECT_TRUE(rig.player.IsPlaying());
    rig.player.Stop();
    rig.transport.step(+1);
    EXPECT_FALSE(rig.player.IsPlaying());
    rig.transport.toEnd();
    rig.transport.followPlayer();
    // The bar does move, but silently. A listener that seeks on valueChanged would otherwise
    // answer the transport's own moves with another seek.
    EXPECT_EQ(barMoves.count(), 0);

    QAction back, forward;
    // The player stands on the last frame, so only the way back is open.
    rig.transport.updateStepActions(&back, &forward);
    EXPECT_TRUE(back.isEnabled());
    EXPECT_FALSE(forward.isEnabled());
}

TEST(PlayerTransport, WithoutAMovieEverythingStaysOnTheFirstFrame)
{
    Rig rig(0);
    // Without a movie the last frame is 0, the same as the first, so each move below is clamped to
    // it.
    EXPECT_EQ(rig.transport.lastFrame(), 0);
    rig.transport.step(+1);
    rig.transport.toEnd();
    rig.transport.followPlayer();
    EXPECT_EQ(rig.bar.value(), 0);
    EXPECT_EQ(rig.box.text(), QStringLiteral("1"));
}
