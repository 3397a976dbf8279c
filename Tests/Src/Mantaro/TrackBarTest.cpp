// The seek bar's double click: the thumb jumps to the clicked point.

#include "Vcl/MyTrackBar.h"
#include "Vcl/VorlaneTrackBar.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Checks the arithmetic that turns a clicked pixel into a slider position, then drives shown bars
// with simulated mouse and key events. The later tests listen to the bars' signals, because a
// listener depends on their order: a double click moves the thumb before its signal, while a press
// is signalled before the value changes. The bars get their range and size before they are
// clicked, since the mapping from pixel to value rests on both.
TEST(TrackBar, PositionFromClickFollowsTheBarsGeometry)
{
    // A bar 284 pixels long over 0..500 whose thumb centre stands 13 pixels in.
    const struct {
        // The usable travel is length - 2 * margin. In the first row that is 258, and (142 - 13) *
        // 500 / 258 = 250. The rows fit adding a half and then dropping the fraction: 4.5 gives 5,
        // and about -15.5 gives -15. Lengths 26 and 20 leave a travel of 0 and -6, which cannot
        // serve as a divisor.
        int p, length, margin, min, max;
        std::optional<int> position;
    } cases[] = {
        {142, 284, 13, 0, 500, 250},
        {13, 284, 13, 0, 500, 0},
        {271, 284, 13, 0, 500, 500},
        {5, 284, 13, 0, 500, -15}, // left of the margin: the bar clamps it to 0
        {283, 284, 13, 0, 500, 523},
        {142, 284, 13, 100, 600, 350},
        {100, 200, 0, 0, 9, 5},
        // Too short to tell a position: no move at all.
        {10, 26, 13, 0, 500, std::nullopt},
        {10, 20, 13, 0, 500, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vcl::trackPositionFromClick(c.p, c.length, c.margin, c.min, c.max), c.position)
            << "p=" << c.p << " length=" << c.length << " margin=" << c.margin;
}

TEST(TrackBar, DoubleClickMovesTheThumbThenSignals)
{
    vcl::TVorlaneTrackBar bar(Qt::Horizontal);
    bar.setRange(0, 500);
    bar.resize(284, 30);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_GT(bar.ThumbMargin(), 0);
    // 142 is half of the 284 pixels. A margin below it leaves some travel, so the position
    // computed below exists and can be dereferenced.
    ASSERT_LT(bar.ThumbMargin(), 142);

    // -1 lies outside the range, so a signal that is not sent cannot pass for a position.
    int valueAtSignal = -1;
    QObject::connect(&bar, &vcl::TVorlaneTrackBar::doubleClicked, &bar, [&] { valueAtSignal = bar.value(); });
    QSignalSpy moved(&bar, &QSlider::valueChanged);

    const int x = 200;
    const int expected = *vcl::trackPositionFromClick(x, bar.width(), bar.ThumbMargin(), 0, 500);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
    EXPECT_EQ(bar.value(), expected);
    EXPECT_EQ(valueAtSignal, expected); // the signal comes after the move
    EXPECT_GE(moved.count(), 1);

    // Near the far end the position is clamped to the maximum.
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar.width() - 1, 15));
    EXPECT_EQ(bar.value(), 500);
}

TEST(TrackBar, DoubleClickOutsideTheBarSignalsWithoutMoving)
{
    vcl::TVorlaneTrackBar bar(Qt::Horizontal);
    bar.setRange(0, 100);
    // 40 is neither end of the range, so a click clamped to 0 or 100 would show.
    bar.setValue(40);
    bar.resize(200, 30);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy dbl(&bar, &vcl::TVorlaneTrackBar::doubleClicked);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(250, 15));
    EXPECT_EQ(bar.value(), 40);
    EXPECT_EQ(dbl.count(), 1);
}

TEST(TrackBar, VerticalBarCountsFromItsMinimumEnd)
{
    vcl::TVorlaneTrackBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.resize(30, 300);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Qt's vertical bars have their minimum at the bottom.
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(15, 299));
    EXPECT_EQ(bar.value(), 0);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(15, 1));
    EXPECT_EQ(bar.value(), 100);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(15, 150));
    // Halfway up the 300 pixels is the middle of the range; one step of slack allows for rounding.
    EXPECT_NEAR(bar.value(), 50, 1);
}

TEST(TrackBar, MousePressAndReleaseAreReportedAnywhereOnTheBar)
{
    vcl::TVorlaneTrackBar seek;
    vcl::TMyTrackBar plain;
    // The casts give both bars one type, which the braced list needs.
    for (QSlider* bar : {static_cast<QSlider*>(&seek), static_cast<QSlider*>(&plain)}) {
        bar->setRange(0, 10);
        bar->resize(200, 30);
        bar->show();
    }
    QSignalSpy seekDown(&seek, &vcl::TVorlaneTrackBar::mouseDown);
    QSignalSpy seekUp(&seek, &vcl::TVorlaneTrackBar::mouseUp);
    QSignalSpy plainDown(&plain, &vcl::TMyTrackBar::mouseDown);
    QSignalSpy plainMove(&plain, &vcl::TMyTrackBar::mouseMove);
    QSignalSpy plainUp(&plain, &vcl::TMyTrackBar::mouseUp);
    QTest::mouseClick(&seek, Qt::LeftButton, Qt::NoModifier, QPoint(180, 15));
    QTest::mousePress(&plain, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
    QTest::mouseMove(&plain, QPoint(160, 15));
    QTest::mouseRelease(&plain, Qt::LeftButton, Qt::NoModifier, QPoint(160, 15));
    EXPECT_EQ(seekDown.count(), 1);
    EXPECT_EQ(seekUp.count(), 1);
    EXPECT_EQ(plainDown.count(), 1);
    EXPECT_GE(plainMove.count(), 1);
    EXPECT_EQ(plainUp.count(), 1);
    // The second signal argument is the release point, in the bar's own coordinates.
    EXPECT_EQ(plainUp.at(0).at(1).toPoint(), QPoint(160, 15));
}

TEST(TrackBar, PressesAreSignalledBeforeTheBarMoves)
{
    // The player marks the bar as being dragged on these signals, so the
    // change that follows must already see the mark.
    vcl::TVorlaneTrackBar bar;
    bar.setRange(0, 100);
    bar.resize(200, 30);
    bar.show();
    // Stands in for the player's mark: set by either kind of press, cleared by either release, and
    // copied into the list at the moment of a value change.
    bool pressed = false;
    QList<bool> pressedAtChange;
    QObject::connect(&bar, &vcl::TVorlaneTrackBar::keyDown, &bar, [&] { pressed = true; });
    QObject::connect(&bar, &vcl::TVorlaneTrackBar::mouseDown, &bar, [&] { pressed = true; });
    QObject::connect(&bar, &vcl::TVorlaneTrackBar::keyUp, &bar, [&] { pressed = false; });
    QObject::connect(&bar, &vcl::TVorlaneTrackBar::mouseUp, &bar, [&] { pressed = false; });
    QObject::connect(&bar, &QSlider::valueChanged, &bar, [&] { pressedAtChange << pressed; });
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(190, 15)); // pages toward the click
    // One change from the key and one from the click; the indexing below needs both entries.
    ASSERT_EQ(pressedAtChange.size(), 2);
    EXPECT_TRUE(pressedAtChange.at(0));
    EXPECT_TRUE(pressedAtChange.at(1));
    EXPECT_FALSE(pressed);
}
