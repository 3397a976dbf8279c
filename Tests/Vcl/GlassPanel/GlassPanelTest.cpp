// The glass panel over a source (a fake one and the real player): what it
// shows, when it asks its owner to draw, and the mouse it hands on, with
// synthetic events through QTest.

#include "Vcl/GlassPanel/FlashPaintSource.h"
#include "Vcl/GlassPanel/GlassPanel.h"
#include "Vcl/GraphicManager/GraphicManager.h"

#include "Player/Widget/ShockwaveFlash.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Platform/Core/Assert.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Paints its left half in one colour and its right half in another.
class FakeSource : public TPaintSource {
public:
    // The widget is borrowed and must outlive the source's use of it.
    explicit FakeSource(QWidget* w) : widget(w) {}
    QWidget* SourceWidget() const override { return widget; }
    void Render(QPainter& p, const QRect& src, const QPoint& dst) override
    {
        // Counted so that a test can show that the panel did not ask for a picture.
        ++renders;
        const int half = widget->width() / 2;
        // Both halves are cut to `src` in widget coordinates, then moved so that the corner of
        // `src` lands on `dst`. With a width of 200, a `src` from x = 50 to 149 and `dst` at 0,
        // the left colour fills 0 to 49 and the right colour 50 to 99.
        const QRect left = QRect(0, 0, half, widget->height()) & src;
        const QRect right = QRect(half, 0, widget->width() - half, widget->height()) & src;
        p.fillRect(left.translated(dst - src.topLeft()), leftColour);
        p.fillRect(right.translated(dst - src.topLeft()), rightColour);
    }
    // Only announces the area; a test sets the new colours first.
    void Change(const QRect& r) { emit Changed(r); }
    QWidget* widget;
    QColor leftColour = Qt::blue;
    QColor rightColour = Qt::green;
    int renders = 0;
};

// grab() paints the widget together with its children, so a child lying over the point would be
// read instead of the panel.
QRgb At(QWidget& w, int x, int y)
{
    return w.grab().toImage().pixel(x, y);
}

// The panel covers a source of the same size, 200 x 150, so panel and source coordinates agree and
// the colours meet at x = 100. The owner adds a red square near the top left corner, and the tests
// pick their points inside or outside these areas.
class GlassTest : public ::testing::Test {
protected:
    GlassTest() : source(&below)
    {
        // A failed assertion in the code under test becomes an exception, which gtest reports as a
        // failure.
        platform::setAssertionsThrow(true);
        window.resize(200, 150);
        below.setParent(&window);
        below.setGeometry(0, 0, 200, 150);
        panel.setParent(&window);
        panel.setGeometry(0, 0, 200, 150);
        panel.raise();
        panel.SetTargetControl(&source);
        panel.OnPaint = [this](TGlassPanel* p, const TRect&) {
            ++ownerPaints;
            TCanvas* c = p->GetCanvas();
            // Without a pen there is no black outline, and points in the square read as plain red.
            c->Pen = {clBlack, 1, psClear, pmCopy};
            c->Brush = {clRed, bsSolid};
            c->Rectangle(10, 10, 30, 30);
        };
        window.show();
        // Lets the events from showing the window run, so that a test starts from a panel already
        // painted.
        QApplication::processEvents();
    }

    // The window is declared first and so destroyed last. The child widgets, being members too,
    // leave it before then; otherwise it would try to delete them as its children.
    QWidget window;
    QWidget below;
    FakeSource source;
    TGlassPanel panel;
    int ownerPaints = 0;
};

TEST_F(GlassTest, ShowsTheSourceUnderTheOwnersDrawing)
{
    EXPECT_EQ(At(panel, 5, 5), QColor(Qt::blue).rgb());
    EXPECT_EQ(At(panel, 150, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(At(panel, 15, 15), QColor(Qt::red).rgb());
    EXPECT_GT(ownerPaints, 0);

    // A change of part of the source: that part is taken again, the owner
    // draws over it, the rest stays.
    source.leftColour = Qt::yellow;
    // Both colours change but only a corner of the left half is announced, so the old colours must
    // survive everywhere else.
    source.rightColour = Qt::black;
    source.Change(QRect(0, 0, 50, 50));
    QApplication::processEvents();
    EXPECT_EQ(At(panel, 5, 5), QColor(Qt::yellow).rgb());
    EXPECT_EQ(At(panel, 15, 15), QColor(Qt::red).rgb());
    // Below the announced area: still the old blue, though the source would now paint yellow.
    EXPECT_EQ(At(panel, 5, 100), QColor(Qt::blue).rgb());
    EXPECT_EQ(At(panel, 150, 5), QColor(Qt::green).rgb());
}

TEST_F(GlassTest, RepaintWithoutTheOwnersPaintShowsTheLastComposition)
{
    // Feedback drawn straight on the layer is shown without the owner being
    // asked; a repaint with the owner composes the area afresh.
    const int before = ownerPaints;
    // Drawn on the panel's canvas outside OnPaint, at a place the owner's handler does not touch.
    TCanvas* c = panel.GetCanvas();
    c->Pen = {clBlack, 1, psClear, pmCopy};
    c->Brush = {clWhite, bsSolid};
    c->Rectangle(100, 100, 120, 120);
    const TRect r{100, 100, 120, 120};
    panel.RepaintRect(&r, false);
    EXPECT_EQ(ownerPaints, before);
    // Read from the layer itself, with no widget paint in between.
    EXPECT_EQ(panel.Layer2().pixel(110, 110), QColor(Qt::white).rgb());

    panel.RepaintRect(&r, true);
    EXPECT_EQ(ownerPaints, before + 1);
    // The fresh composition takes the source's right half again, and the white square is gone
    // because the owner does not redraw it.
    EXPECT_EQ(panel.Layer2().pixel(110, 110), QColor(Qt::green).rgb());
}

TEST_F(GlassTest, HiddenOrDisabledTakesNothingAndResizeStartsWhite)
{
    panel.setEnabled(false);
    // Taken after disabling, so that only the change below could raise the count.
    const int renders = source.renders;
    source.Change(QRect(0, 0, 200, 150));
    QApplication::processEvents();
    EXPECT_EQ(source.renders, renders);

    // Without a source, a resized sheet is white with a black frame.
    panel.setEnabled(true);
    // Removed before the resize, so that no source picture covers the new sheet.
    panel.SetTargetControl(nullptr);
    panel.resize(180, 140);
    QApplication::processEvents();
    EXPECT_EQ(panel.Layer1().pixel(0, 0), qRgb(0, 0, 0));
    // The last pixel of a 180 x 140 sheet, the corner opposite to (0, 0).
    EXPECT_EQ(panel.Layer1().pixel(179, 139), qRgb(0, 0, 0));
    EXPECT_EQ(panel.Layer1().pixel(50, 50), qRgb(255, 255, 255));
}

TEST_F(GlassTest, HandsTheMouseOnInPanelCoordinates)
{
    std::vector<std::string> events;
    panel.OnMouseDown = [&](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) {
        events.push_back(
            "down " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    panel.OnMouseUp = [&](TGlassPanel*, TMouseButton b, TShiftState, int x, int y) {
        events.push_back("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    QTest::mousePress(&panel, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    QTest::mouseRelease(&panel, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    QTest::mouseDClick(&panel, Qt::RightButton, {}, QPoint(40, 50));
    // At least three, not exactly: QTest sends presses and releases of its own along with a double
    // click. The count also guards the indexing below, and the double click is searched for rather
    // than taken from a fixed place.
    ASSERT_GE(events.size(), 3u);
    // The shift state carries the pressed button as well as the Ctrl key.
    EXPECT_EQ(events[0], "down 0 " + std::to_string(ssLeft | ssCtrl) + " 20,30");
    EXPECT_EQ(events[1], "up 0 20,30");
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                  [](const std::string& e) { return e == "down 1 " + std::to_string(ssRight | ssDouble) + " 40,50"; }),
        events.end());
}

// The annotator's arrangement: the manager draws on the panel and takes its
// mouse; a drawing made with real mouse events shows over the source.
TEST_F(GlassTest, DrawingWithTheMouseThroughTheManager)
{
    TGraphicManager manager;
    // The first move below goes 40 pixels across and 20 down, well past this threshold.
    manager.DragThresholdX = manager.DragThresholdY = 4;
    manager.SetParent(&panel);
    manager.Canvas = panel.GetCanvas();
    // Closes the circle: the manager asks for a repaint, the panel composes the area and, when
    // `call` is set, has the manager paint its objects through OnPaint. This handler replaces the
    // fixture's, so there is no red square here.
    manager.OnParentNeedsRepaint = [&](const TRect& r, bool call) { panel.RepaintRect(&r, call); };
    panel.OnPaint = [&](TGlassPanel*, const TRect& r) { manager.Paint(&r); };
    panel.OnMouseDown = [&](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) {
        manager.MouseDown(b, s, x, y);
    };
    panel.OnMouseMove = [&](TGlassPanel*, TShiftState s, int x, int y) { manager.MouseMove(s, x, y); };
    panel.OnMouseUp = [&](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) { manager.MouseUp(b, s, x, y); };
    panel.OnKeyDown = [&](TGlassPanel*, std::uint16_t& key, TShiftState s) { manager.KeyDown(key, s); };
    manager.SetEnabled(true);
    manager.SetTool(GMT_RECTANGLE);

    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(&panel, QPoint(80, 60));
    QTest::mouseMove(&panel, QPoint(160, 120));
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(160, 120));
    // Must hold before the first object is read below.
    ASSERT_EQ(manager.ObjectList().Count(), 1);
    EXPECT_EQ(manager.ObjectList()[0]->FRect, (TRect{40, 40, 160, 120}));
    QApplication::processEvents();
    EXPECT_EQ(At(panel, 40, 60), qRgb(0, 0, 0));          // its left edge
    EXPECT_EQ(At(panel, 60, 60), QColor(Qt::blue).rgb()); // unfilled: the source shows
    EXPECT_EQ(At(panel, 150, 20), QColor(Qt::green).rgb());

    // Select it and delete it with the keyboard.
    manager.SetTool(GMT_SELECT);
    // Outside the rectangle, which ends at (160, 120), so nothing is selected.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(190, 140));
    EXPECT_EQ(manager.SelectList().Count(), 0);
    // On the left edge at x = 40, a point where the unfilled rectangle has a line to hit.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_EQ(manager.SelectList().Count(), 1);
    QTest::keyClick(&panel, Qt::Key_Delete);
    EXPECT_EQ(manager.ObjectList().Count(), 0);
    // The place where the edge was shows the source again, so deleting also repainted the area.
    EXPECT_EQ(At(panel, 40, 60), QColor(Qt::blue).rgb());
}

TEST_F(GlassTest, TheTextEditorLiesOnTopOfTheComposition)
{
    TGraphicManager manager;
    manager.SetParent(&panel);
    manager.Canvas = panel.GetCanvas();
    manager.OnParentNeedsRepaint = [&](const TRect& r, bool call) { panel.RepaintRect(&r, call); };
    panel.OnPaint = [&](TGlassPanel*, const TRect& r) { manager.Paint(&r); };
    manager.SetEnabled(true);
    manager.SetTool(GMT_TEXT);
    // Given straight to the manager, as this test does not connect the panel's mouse handlers.
    manager.MouseDown(mbLeft, ssLeft, 20, 20);
    manager.MouseMove(ssLeft, 180, 100);
    manager.MouseUp(mbLeft, 0, 180, 100);
    QApplication::processEvents();
    // The fixture gives the panel no children, so a widget found here came from the text tool.
    const auto editors = panel.findChildren<QWidget*>();
    ASSERT_FALSE(editors.isEmpty());
    QWidget* editor = editors.front();
    EXPECT_TRUE(editor->isVisible());
    // The editor's geometry is relative to the panel and the panel's to the window. They can be
    // compared because the panel lies at (0, 0).
    EXPECT_TRUE(panel.geometry().contains(editor->geometry()));
    // The panel's own picture under it is still the source's.
    EXPECT_EQ(At(panel, 190, 140), QColor(Qt::green).rgb());
}

TEST(GlassOverPlayer, ShowsThePlayersFrame)
{
    platform::setAssertionsThrow(true);
    swf::SwfBuilder movie(6);
    movie.stage(200, 150).setBackgroundColor(0xFF8000).showFrame().showFrame();
    const std::vector<std::uint8_t> bytes = movie.bytes();

    QWidget window;
    window.resize(200, 150);
    // The order of declaration matters: the panel is destroyed before the source it shows, the
    // source before its player, and the window last.
    TShockwaveFlash player(&window);
    player.setGeometry(0, 0, 200, 150);
    TFlashPaintSource source(&player);
    TGlassPanel panel(&window);
    panel.setGeometry(0, 0, 200, 150);
    panel.raise();
    panel.SetTargetControl(&source);
    int ownerPaints = 0;
    panel.OnPaint = [&](TGlassPanel* p, const TRect&) {
        ++ownerPaints;
        TCanvas* c = p->GetCanvas();
        c->Pen = {clBlack, 1, psClear, pmCopy};
        c->Brush = {clBlue, bsSolid};
        c->Rectangle(10, 10, 30, 30);
    };
    window.show();
    // QByteArray makes its own copy of the bytes.
    player.setMovieData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        QStringLiteral("orange.swf"));
    QApplication::processEvents();
    EXPECT_EQ(At(panel, 100, 100), qRgb(0xFF, 0x80, 0x00));
    // Inside the owner's square, which lies over the orange frame.
    EXPECT_EQ(At(panel, 20, 20), qRgb(0, 0, 0xFF));
    EXPECT_GT(ownerPaints, 0);
    // A repaint without the owner's paint does not call it.
    const int before = ownerPaints;
    const TRect r{0, 0, 50, 50};
    panel.RepaintRect(&r, false);
    EXPECT_EQ(ownerPaints, before);
}

} // namespace
