// Geometry of the object kinds: creation, arrow heads, bounds, hit tests,
// grips, resizing and scaling from the creation snapshot.

#include "Tests/Vcl/GraphicManager/TestHost.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace gmtest;

namespace {

// The object is sized by a simulated mouse drag, not by setting its rectangle, so the creation
// code runs and fills both FRect and CreationRect. The corners are passed in drawing order and may
// run backwards. The caller holds the object through the returned pointer.
template <typename T> ObjPtr<T> Dragged(TestHost& host, int x1, int y1, int x2, int y2)
{
    auto o = Make<T>(host);
    Drag(*o, x1, y1, x2, y2);
    return o;
}

// The width is changed in a separate TProperties built from FProp and handed over through
// SetProperties, so that the object gets the chance to recompute what depends on it. Writing
// FProp.PenWidth in place would bypass that.
void SetPenWidth(TGraphicObject& o, int w)
{
    TProperties p(o.FProp);
    p.PenWidth = w;
    o.SetProperties(p);
}

// Colour and style are set together: clNone goes with bsClear, any other colour with bsSolid. The
// hit tests below depend on this, because the inside of a shape counts as hit once it is filled.
void SetFill(TGraphicObject& o, TColor c)
{
    TProperties p(o.FProp);
    p.FillColor = c;
    p.FillStyle = c == clNone ? bsClear : bsSolid;
    o.SetProperties(p);
}

} // namespace

// The size rule depends on the kind. A line is measured by its squared length against 14 * 14 =
// 196, a rectangle or ellipse by its sides. The sign of a side does not matter for validity: -10 x
// -5 fails for being small, while -90 x -90 passes.
TEST(Creation, KeptOrDropped)
{
    TestHost host;
    struct Case {
        const char* what;
        int type;
        int x1, y1, x2, y2;
        bool valid;
    };
    const Case cases[] = {
        {"line longer than 14", GOT_LINE, 10, 10, 20, 20, true}, // 200 > 196
        {"line of 14 or less", GOT_LINE, 10, 10, 20, 19, false}, // 181
        {"rectangle 15 x 15", GOT_RECTANGLE, 10, 10, 25, 25, true},
        {"rectangle dragged back", GOT_RECTANGLE, 50, 50, 40, 45, false},
        {"ellipse inverted but large", GOT_ELLIPSE, 100, 100, 10, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjPtr<TGraphicObject> o(TGraphicObject::Create(c.type, &host));
        Drag(*o, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(o->IsValid(), c.valid);
        // The width of the host is recorded at creation, as the reference for later scaling, even
        // when the object turns out too small to keep.
        EXPECT_EQ(o->CreationGraphicManagerWidth, 400);
        // CreationRect holds the corners as drawn, without normalising: the inverted ellipse still
        // reads {100, 100, 10, 10}. A comparison that sorted the corners first would hide a lost
        // direction.
        EXPECT_EQ(o->CreationRect, (TRect{c.x1, c.y1, c.x2, c.y2}));
    }
    // A type number with no object kind behind it is an error in the data, so Create throws and
    // does not return null.
    EXPECT_THROW(TGraphicObject::Create(9, &host), FormatError);
}

// Both pairs of head points are computed even for AS_END, and with AS_NONE they collapse onto the
// ends of the line. The bounds take in the head points plus a margin of 4: in the first case the
// heads span y 95 to 104, which gives 91 to 108.
TEST(Line, ArrowHeadsAndBounds)
{
    TestHost host;
    struct Case {
        const char* what;
        TRect line;
        int penWidth;
        TArrowStyle style;
        TPoint s1, s2, e1, e2;
        TRect bounds;
    };
    // Head coordinates are cut toward zero. The half width for pen 1 lies between 4 and 5, so y
    // 100 gives 95 and 104, but y 2 gives -2 and not -3. Without heads, the flat line first counts
    // as one pixel high, hence a bottom of 100 + 1 + 4 = 105.
    const Case cases[] = {
        {"horizontal", {100, 100, 200, 100}, 1, AS_END, {111, 104}, {111, 95}, {188, 95}, {188, 104},
            {96, 91, 204, 108}},
        {"vertical, width 3", {100, 100, 100, 200}, 3, AS_END, {93, 114}, {106, 114}, {106, 185}, {93, 185},
            {89, 96, 110, 204}},
        {"near the top edge", {100, 2, 200, 2}, 1, AS_END, {111, 6}, {111, -2}, {188, -2}, {188, 6}, {96, -6, 204, 10}},
        {"no heads", {100, 100, 200, 100}, 1, AS_NONE, {100, 100}, {100, 100}, {200, 100}, {200, 100},
            {96, 96, 204, 105}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = Dragged<TLine>(host, c.line.Left, c.line.Top, c.line.Right, c.line.Bottom);
        TProperties p(line->FProp);
        p.PenWidth = c.penWidth;
        p.ArrowStyle = c.style;
        // Style and width are applied after the drag, so the expectations also prove that
        // SetProperties recomputes the head points and BoundsRect of a finished line.
        line->SetProperties(p);
        EXPECT_EQ(line->StartHead1, c.s1);
        EXPECT_EQ(line->StartHead2, c.s2);
        EXPECT_EQ(line->EndHead1, c.e1);
        EXPECT_EQ(line->EndHead2, c.e2);
        EXPECT_EQ(line->BoundsRect, c.bounds);
    }
    // TArrow differs from a line in its default style here, and it still reports the name of a
    // line.
    auto arrow = Make<TArrow>(host);
    EXPECT_EQ(arrow->FProp.ArrowStyle, AS_END);
    EXPECT_EQ(arrow->GetName(), "Line");
}

// A line has a grip at each end, and the zone returned describes the slope of the line, not which
// end was touched. Which end moves is settled separately by BeginResize.
TEST(Line, GripsAndResize)
{
    TestHost host;
    // Drawn from bottom-right to top-left: both grips report the direction.
    auto line = Dragged<TLine>(host, 200, 200, 100, 100);
    // The line is selected first because grips belong to a selected object.
    line->SetSelected(true);
    EXPECT_EQ(line->GripTest(200, 200), GZ_TOP_LEFT);
    EXPECT_EQ(line->GripTest(101, 98), GZ_TOP_LEFT);
    EXPECT_EQ(line->GripTest(150, 150), GZ_NONE);
    auto rising = Dragged<TLine>(host, 100, 200, 200, 100);
    rising->SetSelected(true);
    EXPECT_EQ(rising->GripTest(100, 200), GZ_TOP_RIGHT);
    auto vertical = Dragged<TLine>(host, 50, 100, 50, 20);
    vertical->SetSelected(true);
    EXPECT_EQ(vertical->GripTest(50, 20), GZ_TOP_MIDDLE);
    EXPECT_EQ(vertical->GripTest(50, 100), GZ_BOTTOM_MIDDLE);

    // Pressing the end grip moves only the end point.
    line->BeginResize(100, 100);
    // Both ends report GZ_TOP_LEFT, so the zone cannot tell them apart. BeginResize decides from
    // the pressed position and keeps the answer in ResizeStartPoint for the ResizeBy calls that
    // follow.
    EXPECT_FALSE(line->ResizeStartPoint);
    // ResizeBy takes the pointer position by reference and moves it by what was really applied.
    // Here x becomes 130 after the first call, and the next step starts from there.
    int x = 100, y = 100;
    line->ResizeBy(x, y, 30, 0, GZ_TOP_LEFT, MIN_SIZE);
    EXPECT_EQ(line->FRect, (TRect{200, 200, 130, 100}));
    // Toward the start: held back while the line would be 14 or shorter.
    line->ResizeBy(x, y, 60, 95, GZ_TOP_LEFT, MIN_SIZE);
    // The step would put the end at (190, 195), leaving 10 * 10 + 5 * 5 = 125, not above 196. A
    // line refuses such a step as a whole, and the position stays at (130, 100) so that the
    // refused distance is not counted as done.
    EXPECT_EQ(line->FRect, (TRect{200, 200, 130, 100}));
    EXPECT_EQ(x, 130);
    EXPECT_EQ(y, 100);
    line->EndResize();
    // EndResize makes the resized geometry the new creation geometry. Otherwise the next ScaleBy
    // would bring back the old shape.
    EXPECT_EQ(line->CreationRect, (TRect{200, 200, 130, 100}));
}

// The outline is hit within 2 pixels on either side, both limits included: 98 and 102 hit for the
// edge at x 100, 97 and 103 do not. The centre misses until a fill is set.
TEST(Rectangle, HitTestsAndBounds)
{
    TestHost host;
    auto r = Dragged<TRectangle>(host, 100, 100, 200, 160);
    struct Case {
        int x, y;
        bool hit;
    };
    const Case outline[] = {{98, 130, true}, {102, 130, true}, {97, 130, false}, {103, 130, false}, {150, 130, false},
        {150, 162, true}, {150, 163, false}};
    for (const auto& c : outline)
        EXPECT_EQ(r->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    SetFill(*r, clRed);
    EXPECT_TRUE(r->HitTest(150, 130));

    auto zero = Make<TRectangle>(host);
    // A rectangle that was never drawn still reports one pixel in each direction, so its bounds
    // are not empty: 0 - 4 to 1 + 4.
    EXPECT_EQ(zero->GetRect(), (TRect{0, 0, 1, 1}));
    EXPECT_EQ(zero->BoundsRect, (TRect{-4, -4, 5, 5}));
}

// An unfilled ellipse is hit in the band between two ellipses with the half axes a - t, b - t and
// a + t, b + t. The point (150, 101) is 29 above the centre, between 28 and 32, so it hits; the
// centre itself needs a fill.
TEST(Ellipse, HitTests)
{
    TestHost host;
    auto e = Dragged<TEllipse>(host, 100, 100, 200, 160); // a = 50, b = 30, t = 2
    EXPECT_TRUE(e->HitTest(100, 130));
    EXPECT_TRUE(e->HitTest(150, 101));
    EXPECT_FALSE(e->HitTest(150, 130));
    // Against the outer ellipse, (49 / 52)² + (29 / 32)² is about 1.7, well above 1.
    EXPECT_FALSE(e->HitTest(101, 101)); // corner of the box, outside the ellipse
    SetFill(*e, clRed);
    EXPECT_TRUE(e->HitTest(150, 130));
    // Thinner than the tolerance band: the rectangle's rule.
    auto thin = Dragged<TEllipse>(host, 100, 100, 200, 120);
    // Half the height is only 10 here, so with a pen of 30 no inner ellipse is left to subtract.
    // The same corner that missed above now hits.
    SetPenWidth(*thin, 30);
    EXPECT_TRUE(thin->HitTest(101, 101));
}

// Grips reach 3 pixels from their point: (203, 163) still takes the corner at (200, 160), while
// (204, 130) is past the right edge's grip.
TEST(Grips, CornersWinOnSmallObjects)
{
    TestHost host;
    auto r = Dragged<TRectangle>(host, 100, 100, 200, 160);
    r->SetSelected(true);
    struct Case {
        int x, y;
        TGripZone zone;
    };
    const Case cases[] = {{100, 100, GZ_TOP_LEFT}, {203, 163, GZ_BOTTOM_RIGHT}, {200, 100, GZ_TOP_RIGHT},
        {100, 160, GZ_BOTTOM_LEFT}, {150, 97, GZ_TOP_MIDDLE}, {150, 160, GZ_BOTTOM_MIDDLE}, {100, 130, GZ_LEFT_MIDDLE},
        {200, 130, GZ_RIGHT_MIDDLE}, {150, 130, GZ_NONE}, {204, 130, GZ_NONE}};
    for (const auto& c : cases)
        EXPECT_EQ(r->GripTest(c.x, c.y), c.zone) << c.x << "," << c.y;
    // Scaling takes the creation rectangle from x 100..200 to 6..12, so the reaches of
    // neighbouring grips overlap.
    r->ScaleBy(0.06, 0.06); // 6 pixels wide
    EXPECT_EQ(r->FRect.Right - r->FRect.Left, 6);
    // The minimum size is a rule for creation and resizing. An object made tiny by a small window
    // stays valid, or it would be lost when the window shrinks.
    EXPECT_TRUE(r->IsValid());
    // This point is 2 from the corner and only 1 from the middle of the top edge. The corner still
    // wins, so the order of the tests decides and not the distance.
    EXPECT_EQ(r->GripTest(r->FRect.Left + 2, r->FRect.Top), GZ_TOP_LEFT);
}

// While a grip is dragged FRect may be inverted; EndResize normalises it. Each case therefore
// checks the rectangle twice, along with the position ResizeBy hands back.
TEST(Rectangle, ResizeByGrips)
{
    TestHost host;
    struct Case {
        const char* what;
        TGripZone zone;
        int dx, dy;
        TRect rect;
        int x, y;
        TRect afterEnd;
    };
    // Only sizes near zero are held back. A step of -90 would leave the width at 10, so the edge
    // stops at 115; a step of -200 gives a width of -100, which is large enough, and is accepted
    // as a flip.
    const Case cases[] = {
        {"right edge stops at the minimum", GZ_RIGHT_MIDDLE, -90, 0, {100, 100, 115, 160}, 115, 130,
            {100, 100, 115, 160}},
        {"right edge across the left", GZ_RIGHT_MIDDLE, -200, 0, {100, 100, 0, 160}, 0, 130, {0, 100, 100, 160}},
        {"left edge across the right", GZ_LEFT_MIDDLE, 120, 0, {220, 100, 200, 160}, 220, 130, {200, 100, 220, 160}},
        {"corner", GZ_BOTTOM_RIGHT, 10, 20, {100, 100, 210, 180}, 210, 150, {100, 100, 210, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Dragged<TRectangle>(host, 100, 100, 200, 160);
        // The dragged coordinate has to start on the edge being moved, since ResizeBy returns it
        // as the edge's new place. In the corner case y starts at 130, off the corner, and just
        // follows dy to 150.
        int x = c.zone == GZ_LEFT_MIDDLE ? 100 : 200, y = 130;
        r->BeginResize(x, y);
        r->ResizeBy(x, y, c.dx, c.dy, c.zone, MIN_SIZE);
        EXPECT_EQ(r->FRect, c.rect);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        r->EndResize();
        EXPECT_EQ(r->FRect, c.afterEnd);
        EXPECT_EQ(r->CreationRect, c.afterEnd);
    }
}

// ScaleBy works from CreationRect and not from the current FRect, so factors do not multiply up: 2
// followed by 1 gives the original numbers again, without rounding drift.
TEST(Scaling, FromTheCreationSnapshot)
{
    TestHost small;
    auto r = Dragged<TRectangle>(small, 10, 20, 110, 70);
    r->ScaleBy(2, 2);
    EXPECT_EQ(r->FRect, (TRect{20, 40, 220, 140}));
    EXPECT_TRUE(r->IsScaled);
    EXPECT_EQ(r->CreationRect, (TRect{10, 20, 110, 70}));
    r->ScaleBy(1, 1);
    EXPECT_EQ(r->FRect, (TRect{10, 20, 110, 70}));
    r->ScaleBy(1, 1);
    // The flag is checked after a second call with factor 1, when the geometry was already at
    // creation size.
    EXPECT_FALSE(r->IsScaled);
    r->ScaleBy(0.5, 0.5);
    EXPECT_TRUE(r->IsValid());
    EXPECT_EQ(r->FRect, (TRect{5, 10, 55, 35}));

    auto line = Dragged<TLine>(small, 200, 100, 100, 150);
    line->ScaleBy(2, 2);
    // Scaling keeps the drawing direction, so Left may stay greater than Right. Normalising here
    // would turn the line into its mirror image.
    EXPECT_EQ(line->FRect, (TRect{400, 200, 200, 300}));
}

namespace {

// Each click is a press, a move and a release at one spot. A false result from the release means
// creation has ended, and the remaining clicks are dropped. If the clicks run out first, the
// object is still being created and the caller must finish it.
ObjPtr<TPolyLine> Polyline(TestHost& host, std::initializer_list<TPoint> clicks)
{
    auto p = Make<TPolyLine>(host);
    for (const TPoint& c : clicks) {
        p->MouseDownWhileCreating(mbLeft, ssLeft, c.X, c.Y);
        p->MouseMoveWhileCreating(ssLeft, c.X, c.Y);
        if (!p->MouseUpWhileCreating(mbLeft, 0, c.X, c.Y))
            break;
    }
    return p;
}

} // namespace

TEST(Polyline, CreationByClicks)
{
    TestHost host;
    // 4 pixels from the last point (d² 16) adds nothing; (4, 1) away adds.
    auto near = Polyline(host, {{100, 100}, {104, 100}});
    EXPECT_EQ(near->PointCount, 1);
    auto farther = Polyline(host, {{100, 100}, {104, 101}});
    EXPECT_EQ(farther->PointCount, 2);

    // Closing on the first point adds that point exactly.
    auto closed = Polyline(host, {{100, 100}, {200, 100}, {200, 200}, {102, 101}});
    EXPECT_FALSE(closed->IsCreating);
    ASSERT_EQ(closed->PointCount, 4);
    // The closing click at (102, 101) lies off the start, yet the stored point is the start
    // itself, so the outline closes without a gap.
    EXPECT_EQ(closed->PointTab.back(), (TPoint{100, 100}));
    EXPECT_TRUE(closed->HasRegion());
    EXPECT_TRUE(closed->IsValid());

    // With two points the closing click adds nothing.
    auto two = Polyline(host, {{100, 100}, {200, 100}, {101, 101}});
    EXPECT_FALSE(two->IsCreating);
    EXPECT_EQ(two->PointCount, 2);

    // Double-click: the first click of the pair places the last point.
    auto p = Polyline(host, {{100, 100}, {200, 150}});
    p->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, 200, 150);
    // The second press falls on the last point and adds nothing, so the count stays at 2 while the
    // release reports the end.
    EXPECT_FALSE(p->MouseUpWhileCreating(mbLeft, 0, 200, 150));
    EXPECT_EQ(p->PointCount, 2);
    EXPECT_TRUE(p->IsValid());

    // A double-click at the very start leaves one point: invalid.
    auto one = Make<TPolyLine>(host);
    one->MouseDownWhileCreating(mbLeft, ssLeft, 50, 50);
    one->MouseUpWhileCreating(mbLeft, 0, 50, 50);
    one->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, 50, 50);
    EXPECT_FALSE(one->MouseUpWhileCreating(mbLeft, 0, 50, 50));
    EXPECT_FALSE(one->IsValid());

    // Span 10 x 10 is valid, 9 x 10 not; a horizontal 15 is.
    EXPECT_TRUE(Polyline(host, {{0, 0}, {10, 10}, {0, 0}})->HasValidRect());
    EXPECT_FALSE(Polyline(host, {{0, 0}, {9, 10}, {0, 0}})->HasValidRect());
    EXPECT_TRUE(Polyline(host, {{0, 0}, {15, 0}, {0, 0}})->HasValidRect());
}

// Free drawing collects points from moves while the button is down, and one release ends it. The
// release at the last move's position adds no further point.
TEST(Polyline, FreeDrawAndMarker)
{
    TestHost host;
    auto still = Make<TFreeDraw>(host);
    still->MouseDownWhileCreating(mbLeft, ssLeft, 10, 10);
    EXPECT_FALSE(still->MouseUpWhileCreating(mbLeft, 0, 10, 10));
    EXPECT_EQ(still->PointCount, 1);
    EXPECT_FALSE(still->IsValid());

    auto stroke = Make<TFreeDraw>(host);
    stroke->MouseDownWhileCreating(mbLeft, ssLeft, 10, 10);
    stroke->MouseMoveWhileCreating(ssLeft, 20, 10);
    stroke->MouseMoveWhileCreating(ssLeft, 30, 30);
    EXPECT_FALSE(stroke->MouseUpWhileCreating(mbLeft, 0, 30, 30));
    EXPECT_EQ(stroke->PointCount, 3);
    EXPECT_TRUE(stroke->IsValid());
    EXPECT_EQ(stroke->FProp.Names.Bits(), 0x0F);

    auto marker = Make<TMarker>(host);
    EXPECT_EQ(marker->HitTolerance, 10);
    EXPECT_EQ(marker->FProp.PenColor, clLime);
    marker->MouseDownWhileCreating(mbLeft, ssLeft, 100, 100);
    marker->MouseMoveWhileCreating(ssLeft, 200, 100);
    marker->MouseMoveWhileCreating(ssLeft, 200, 200);
    marker->MouseMoveWhileCreating(ssLeft, 100, 200);
    marker->MouseUpWhileCreating(mbLeft, 0, 100, 100);
    EXPECT_TRUE(marker->IsValid());
    // The point is 9 below the first segment, inside the marker's wider tolerance of 10.
    EXPECT_TRUE(marker->HitTest(100, 109));
    EXPECT_FALSE(marker->HitTest(150, 150)); // interior never hit
}

TEST(Polyline, HitTestOfFilledAndUnfilled)
{
    TestHost host;
    auto p = Polyline(host, {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    // The double click lies on the last point, so it ends creation and leaves the left side from
    // (100, 200) to (100, 100) open.
    p->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, 100, 200);
    p->MouseUpWhileCreating(mbLeft, 0, 100, 200);
    ASSERT_TRUE(p->IsValid());
    EXPECT_TRUE(p->HitTest(150, 101));
    EXPECT_FALSE(p->HitTest(150, 150));
    EXPECT_FALSE(p->HitTest(100, 150)); // the closing segment counts only when filled
    SetFill(*p, clRed);
    EXPECT_TRUE(p->HitTest(150, 150));
    EXPECT_TRUE(p->HitTest(100, 150));
}

// The points follow the box: each keeps its relative place while the edge moves. BeginResize,
// ResizeBy and EndResize share the position x, y as for a rectangle.
TEST(Polyline, ResizeMovesAndScales)
{
    TestHost host;
    auto p = Polyline(host, {{10, 100}, {60, 150}, {110, 100}});
    p->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, 110, 100);
    p->MouseUpWhileCreating(mbLeft, 0, 110, 100);
    ASSERT_TRUE(p->IsValid());
    p->SetSelected(true);

    int x = 110, y = 125;
    p->BeginResize(x, y);
    p->ResizeBy(x, y, 50, 0, GZ_RIGHT_MIDDLE, MIN_SIZE);
    // The width goes from 100 to 150, so the middle point moves to 10 + 50 * 1.5 = 85.
    EXPECT_EQ(p->PointTab[1], (TPoint{85, 150}));
    EXPECT_EQ(x, 160);
    // A step that would leave the width at the minimum changes nothing.
    p->ResizeBy(x, y, -136, 0, GZ_RIGHT_MIDDLE, MIN_SIZE);
    // The edge would land on 24, leaving 14. A polyline skips the step entirely, where a rectangle
    // would be clamped.
    EXPECT_EQ(x, 160);
    EXPECT_EQ(p->PointTab[1], (TPoint{85, 150}));
    // Across the left edge: mirrored.
    p->ResizeBy(x, y, -225, 0, GZ_RIGHT_MIDDLE, MIN_SIZE);
    EXPECT_EQ(p->PointTab[0], (TPoint{10, 100}));
    // The width is now -75, a factor of -0.75 on the original: 10 - 37.5 = -27.5, cut to -27.
    EXPECT_EQ(p->PointTab[1], (TPoint{-27, 150}));
    EXPECT_EQ(p->PointTab[2], (TPoint{-65, 100}));
    EXPECT_EQ(p->FRect.Left, 10);
    p->EndResize();
    EXPECT_EQ(p->FRect, (TRect{-65, 100, 10, 150}));

    const auto creation = p->CreationPointTab;
    p->ScaleBy(2, 2);
    EXPECT_EQ(p->PointTab[0], (TPoint{20, 200}));
    EXPECT_EQ(p->CreationPointTab, creation);
    p->ScaleBy(1, 1);
    // Equality with the snapshot shows that EndResize stored the mirrored points as creation
    // points, including the rounded -27.
    EXPECT_EQ(p->PointTab, creation);

    p->BeginMove();
    p->MoveBy(5, 7);
    p->EndMove();
    EXPECT_EQ(p->PointTab[0], (TPoint{15, 107}));
    // The region has moved along with the points and follows the polygon, not its box: (10, 150)
    // is inside the box but right of the slanting side.
    EXPECT_TRUE(p->RegionContains(-10, 120));
    EXPECT_FALSE(p->RegionContains(10, 150));

    // Written and read back: the points at the creation size.
    const auto bytes = SaveObject(*p);
    TMemoryStream s(bytes);
    ObjPtr<TGraphicObject> back(TGraphicObject::CreateFromStream(s, &host));
    EXPECT_EQ(static_cast<TPolyLine*>(back.get())->PointTab, p->CreationPointTab);
    EXPECT_TRUE(back->IsValid());
}

// The chooser is opened on release, and only if both sides reach 15; a height of 200 does not make
// up for a width of 14. Direction is ignored. Declining the choice is no error, but leaves the
// picture invalid.
TEST(Picture, CreationAsksForAFile)
{
    TestHost host;
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        bool asks;
    };
    const Case cases[] = {
        {"15 x 15", 10, 10, 25, 25, true},
        {"14 wide", 10, 10, 24, 210, false},
        {"dragged backwards", 100, 100, 10, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.chooserCalls = 0;
        auto pic = Make<TPicture>(host);
        Drag(*pic, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(host.chooserCalls, c.asks ? 1 : 0);
        EXPECT_FALSE(pic->IsValid()); // no file chosen
        EXPECT_TRUE(host.errors.empty());
    }
    // A file that is no picture: the error is told and the object collapses.
    host.picturePath = "/nonexistent/picture.png";
    auto bad = Make<TPicture>(host);
    Drag(*bad, 10, 10, 100, 100);
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_FALSE(bad->IsValid());
}

TEST(Picture, ForcedCancelDuringTheChoice)
{
    TestHost host;
    host.picturePath = "/nonexistent/never-read.png";
    // A plain pointer is used because the callback gives up the test's reference while
    // MouseUpWhileCreating is still running. After that call pic must not be touched.
    auto* pic = new TPicture(&host);
    // It starts as true so that the later check also fails if the callback never ran.
    bool unforced = true;
    host.duringChoice = [&] {
        unforced = pic->CancelCurrentOperation(false);
        EXPECT_TRUE(pic->CancelCurrentOperation(true));
        pic->Release(); // the owner lets go of the object meanwhile
    };
    pic->MouseDownWhileCreating(mbLeft, ssLeft, 10, 10);
    EXPECT_FALSE(pic->MouseUpWhileCreating(mbLeft, 0, 100, 100));
    EXPECT_FALSE(unforced);
    // Only the forced cancel reaches the host. The path returned afterwards is ignored, which is
    // why no read error is reported.
    EXPECT_EQ(host.cancelCalls, 1);
    EXPECT_TRUE(host.errors.empty());
}

TEST(Text, DefaultsHitsAndMinimumSize)
{
    TestHost host;
    auto t = Dragged<TText>(host, 10, 10, 110, 60);
    EXPECT_EQ(t->Text, "Some text");
    // Times New Roman, or an installed serif face where it is not installed.
    EXPECT_EQ(t->FProp.Font->Name, TText::DefaultFaceName());
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(t->FProp.Font->Name), Qt::CaseInsensitive));
    EXPECT_EQ(t->FProp.Font->Size(), 9);
    EXPECT_EQ(t->FProp.PenColor, clNone);
    EXPECT_TRUE(t->JustCreated);
    // The frame reaches 2 pixels outside the box, as for a rectangle, and the inside hits as well.
    EXPECT_TRUE(t->HitTest(8, 30));
    EXPECT_FALSE(t->HitTest(7, 30));
    EXPECT_TRUE(t->HitTest(60, 30));

    auto small = Dragged<TText>(host, 200, 200, 220, 220);
    TProperties p(small->FProp);
    host.canvas.Font = *p.Font;
    // The old line height must be measured before p.Font is changed. Expected sizes come from the
    // canvas, since text metrics depend on the installed face.
    const int oldLine = host.canvas.TextHeight("W");
    p.Font->Height = -40;
    small->SetProperties(p);
    host.canvas.Font = *p.Font;
    const int line = host.canvas.TextHeight("W");
    // The 8 is the inner margin, 4 pixels on both sides of the letter, the same inset the editor
    // has.
    const int w = host.canvas.TextWidth("W") + 8, h = line + 8;
    const int grown = 20 * line / oldLine; // in proportion to the font, at least one letter
    EXPECT_EQ(small->FRect, (TRect{200, 200, 200 + std::max(grown, w), 200 + std::max(grown, h)}));
    EXPECT_EQ(small->CreationRect, (TRect{200, 200, 220, 220}));
}

TEST(Text, TheBoxGrowsWithALargerFontAndKeepsItsSizeWithASmallerOne)
{
    TestHost host;
    auto t = Dragged<TText>(host, 10, 10, 110, 60);
    // Line heights are measured on the host's canvas with the text's own font, changed in height
    // alone, so that the ratio is free of other font attributes.
    const auto lineOf = [&](int height) {
        TFont f = *t->FProp.Font;
        f.Height = height;
        host.canvas.Font = f;
        return host.canvas.TextHeight("W");
    };
    TRect before = t->FRect;
    for (int height : {-24, -48, -12}) {
        SCOPED_TRACE(height);
        // This is read from the object in each round, before SetProperties, so the ratio is to the
        // font just replaced and not to the first one.
        const int oldLine = lineOf(t->FProp.Font->Height);
        const int newLine = lineOf(height);
        TProperties p(t->FProp);
        p.Font->Height = height;
        t->SetProperties(p);
        TRect expected = before;
        if (newLine > oldLine) {
            expected.Right = before.Left + before.Width() * newLine / oldLine;
            expected.Bottom = before.Top + before.Height() * newLine / oldLine;
        }
        EXPECT_EQ(t->FRect, expected);
        EXPECT_EQ(t->FRect.Left, 10);
        EXPECT_EQ(t->FRect.Top, 10);
        // Growth builds on the previous box, including its integer rounding. The last round halves
        // nothing: going to -12 leaves the box at the size reached with -48.
        before = t->FRect;
    }
    EXPECT_GT(t->FRect.Width(), 300) << "four times the first font";
}

// One editor widget is shared through TText::StaticData. It is shown over the selected text box,
// writes edits back at once and is freed with the last TText, so the inner block exists to destroy
// the objects before the final checks.
TEST(Text, SharedEditorFollowsTheSelection)
{
    QWidget parent;
    parent.resize(400, 300);
    TestHost host;
    host.editorParent = &parent;
    int changes = 0;
    {
        auto t = Dragged<TText>(host, 10, 10, 200, 100);
        t->OnChange = [&](const TGraphicObject*) { ++changes; };
        t->Select(true, false);
        QPlainTextEdit* edit = TText::StaticData.RichEdit.data();
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->isHidden());
        EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("Some text"));
        // The box {10, 10, 200, 100} less 4 on each side leaves 190 - 8 = 182 by 90 - 8 = 82.
        EXPECT_EQ(edit->geometry(), QRect(14, 14, 182, 82));
        edit->setPlainText(QStringLiteral("New\ntext"));
        // The editor's single line feed is stored as a carriage return and line feed.
        EXPECT_EQ(t->Text, "New\r\ntext");
        EXPECT_GT(changes, 0);

        t->Select(false, false);
        EXPECT_TRUE(edit->isHidden());
        host.cursor = {11, 11}; // on the frame, outside the editing rectangle
        t->Select(true, false);
        // The cursor position decides whether selecting opens the editor: (11, 11) is in the box
        // but short of 14, where the editing rectangle begins. A grab at the frame can thus move
        // the box without starting an edit.
        EXPECT_TRUE(edit->isHidden());
        host.cursor = {100, 50};
        t->Select(true, false);
        EXPECT_FALSE(edit->isHidden());

        // A new text box hides the editor; the last one gone frees it.
        auto other = Make<TText>(host);
        EXPECT_TRUE(edit->isHidden());
        EXPECT_EQ(t->Text, "New\r\ntext");
    }
    // The local edit pointer may no longer be used here; the shared guarded pointer is asked
    // instead.
    EXPECT_TRUE(TText::StaticData.RichEdit.isNull());
    EXPECT_EQ(TText::InstanceCount, 0);
}
