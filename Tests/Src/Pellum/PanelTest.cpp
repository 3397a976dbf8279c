// The size panel's layout and hit test, and the art panel's repaints.
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "Src/Pellum/ArtPanel.h"
#include "Src/Pellum/SizePanel.h"

using namespace pellum;
using Label = SizePanelText::Label;
using Style = SizePanelText::Style;

namespace {

// The right and bottom arguments lie one past the box, whereas QRect takes a size: box(2, 34, 98,
// 48) is 96 wide and 14 high.
QRect box(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// QRect::right() and bottom() give the last pixel inside, so 1 is added to print the numbers as
// they were passed to box().
std::string describe(const std::vector<SizePanelText>& texts)
{
    std::string out;
    for (const auto& t : texts)
        out += std::to_string(int(t.label)) + "@" + std::to_string(t.box.left()) + "," + std::to_string(t.box.top())
               + "-" + std::to_string(t.box.right() + 1) + "," + std::to_string(t.box.bottom() + 1) + "/"
               + std::to_string(int(t.style)) + " ";
    return out;
}

} // namespace

TEST(PellumSizePanel, LayoutPlacesNameServiceAndPhoneByTheirHeights)
{
    struct Case {
        const char* what;
        int w, h, n, s, p;
        std::vector<SizePanelText> expected;
    };
    // The values n, s and p are the text heights. In a panel 100 high a name of 14 ends 2 above
    // the middle, at 34 to 48, the service starts 2 below it at 52, and the phone follows at 52 +
    // 14 + 2 = 68. At height 60 the phone would run from 48 to 62 and is left out. A service of 31
    // exceeds the half of 30 and gets one line, and 14 + 47 = 61 leaves the name alone.
    const Case cases[] = {
        {"name taller than the panel: one elided line only", 100, 40, 41, 10, 10,
            {{Label::Name, box(2, 0, 100, 40), Style::SingleLineCentredElided}}},
        {"name reaches the top: name from the top, service on one line, no phone", 100, 40, 18, 10, 10,
            {{Label::Name, box(2, 2, 98, 18), Style::WordWrap},
                {Label::Service, box(2, 22, 98, 38), Style::SingleLineElided}}},
        {"all three fit", 100, 100, 14, 14, 14,
            {{Label::Name, box(2, 34, 98, 48), Style::WordWrap}, {Label::Service, box(2, 52, 98, 100), Style::WordWrap},
                {Label::Phone, box(2, 68, 98, 100), Style::WordWrap}}},
        {"no room for the phone", 100, 60, 14, 14, 14,
            {{Label::Name, box(2, 14, 98, 28), Style::WordWrap},
                {Label::Service, box(2, 32, 98, 60), Style::WordWrap}}},
        {"service taller than the bottom half: one line", 100, 60, 14, 31, 14,
            {{Label::Name, box(2, 14, 98, 28), Style::WordWrap},
                {Label::Service, box(2, 32, 98, 60), Style::SingleLineElided}}},
        {"name and service taller than the panel: name only", 100, 60, 14, 47, 14,
            {{Label::Name, box(2, 14, 98, 28), Style::WordWrap}}},
    };
    for (const Case& c : cases) {
        const auto texts = LayoutSizePanel(c.w, c.h, c.n, c.s, c.p);
        EXPECT_EQ(texts, c.expected) << c.what << ": " << describe(texts);
    }
}

TEST(PellumSizePanel, RightHalfStretchesOnlyInsideThePanelAndNotWhileDesigned)
{
    // With an odd width the middle column stays with the left half: 101 / 2 = 50, so stretching
    // starts at 51. Columns run from 0 to 100, which puts x = 101 outside.
    const QSize size(101, 40);
    EXPECT_EQ(SizePanelHitTest(size, QPoint(50, 10)), HitZone::Client);
    EXPECT_EQ(SizePanelHitTest(size, QPoint(51, 10)), HitZone::BottomBorder);
    EXPECT_EQ(SizePanelHitTest(size, QPoint(100, 39)), HitZone::BottomBorder);
    EXPECT_EQ(SizePanelHitTest(size, QPoint(101, 10)), HitZone::Nowhere);
    EXPECT_EQ(SizePanelHitTest(size, QPoint(80, -1)), HitZone::Nowhere);
    EXPECT_EQ(SizePanelHitTest(size, QPoint(80, 10), true), HitZone::Client);

    TSizePanel panel;
    EXPECT_FALSE(panel.isVisibleTo(nullptr));
    EXPECT_EQ(panel.cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(panel.Color(), QColor(199, 221, 243));
    panel.resize(100, 40);
    int asked = 0;
    // The callback gets the height asked for and refuses it through the reference. Dragging from
    // 20 to 35 asks for 40 + 15 = 55, which passes; going on to 60 asks for 40 + 40 = 80, so the
    // panel stays at 55.
    panel.OnCanResize = [&](TSizePanel*, int, int h, bool& may) {
        ++asked;
        may = h <= 60;
    };
    panel.show();
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(80, 20));
    QTest::mouseMove(&panel, QPoint(80, 35));
    EXPECT_EQ(panel.height(), 55);
    QTest::mouseMove(&panel, QPoint(80, 60)); // vetoed
    EXPECT_EQ(panel.height(), 55);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(80, 60));
    // One call for each of the two moves; the press and the release ask nothing.
    EXPECT_EQ(asked, 2);
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(20, 20)); // left half: no stretch
    QTest::mouseMove(&panel, QPoint(20, 30));
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(panel.height(), 55);
}

namespace {

// Counts the paint event and then hands it on, so the panel still draws as usual.
class CountingPanel : public TSizePanel {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TSizePanel::paintEvent(event);
    }
};

} // namespace

TEST(PellumArtPanel, SettersRepaintOnlyOnChangeAndLabelsNever)
{
    CountingPanel panel;
    panel.resize(120, 60);
    panel.NumeClientLabel = QStringLiteral("A client with a long name");
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Works off paints still queued from showing the panel, which would otherwise be counted
    // against the setters below.
    QCoreApplication::processEvents();
    const int afterShow = panel.paints;
    ASSERT_GT(afterShow, 0);

    // Assigning the label asks for no repaint, and the two setters get values the panel already
    // holds, tavCenter being its starting alignment.
    panel.NumeClientLabel = QStringLiteral("Another");
    panel.setColor(panel.Color());
    panel.setAlignmentVert(TAlignmentVert::tavCenter);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.paints, afterShow);

    panel.setAlignmentVert(TAlignmentVert::tavTop);
    QCoreApplication::processEvents();
    EXPECT_GT(panel.paints, afterShow);
}

TEST(PellumArtPanel, CornerPicturesLeaveOutTheirBottomLeftColour)
{
    // This format has no alpha channel, so transparentEdge has to return a picture that does. The
    // colour it leaves out is read at the bottom-left pixel (0, 3), here magenta.
    QImage corner(4, 4, QImage::Format_RGB32);
    corner.fill(QColor(Qt::magenta));
    corner.setPixel(1, 1, qRgb(0, 0, 255));
    const QImage clear = TArtPanel::transparentEdge(corner);
    EXPECT_EQ(qAlpha(clear.pixel(0, 3)), 0);
    EXPECT_EQ(clear.pixel(1, 1), qRgb(0, 0, 255));

    TArtPanel panel;
    panel.resize(30, 20);
    panel.setBevelOuter(TPanelBevel::bvNone);
    panel.setColor(Qt::white);
    // The 4 by 4 picture sits one pixel in from the corner, its left at 30 - 1 - 4 = 25 and its
    // top at 20 - 1 - 4 = 15. Its pixel (3, 3) therefore falls on (28, 18), where the white panel
    // shows through.
    panel.setEdge(TArtPanel::BottomRight, corner);
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(shot.pixel(28, 18), qRgb(255, 255, 255)); // its bottom-left colour left out
    EXPECT_EQ(shot.pixel(26, 16), qRgb(0, 0, 255));     // (1,1) of the picture at the corner shrunk by 1
    EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 255, 255));
}
