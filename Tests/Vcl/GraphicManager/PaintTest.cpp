// Painting on an image: the inverting mode undoes itself, rectangles keep
// their right and bottom edges out, the marker combines with the picture
// under it, text breaks into lines.

#include "Tests/Vcl/GraphicManager/TestHost.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gmtest;

namespace {

// A background where every inverting operation shows.
void Pattern(QImage& img)
{
    // Each channel varies at its own rate and wraps at 256; pixel (10, 10) gets (70, 50, 60).
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF));
}

// A picture file of four coloured quarters, for the picture tool to load.
std::string QuartersFile(const QTemporaryDir& dir)
{
    // One pixel per quarter is enough, since stretching enlarges each into a block, and PNG is
    // lossless, so the tests can compare exact colours.
    QImage quads(2, 2, QImage::Format_RGB32);
    quads.setPixel(0, 0, qRgb(255, 0, 0));
    quads.setPixel(1, 0, qRgb(0, 255, 0));
    quads.setPixel(0, 1, qRgb(0, 0, 255));
    quads.setPixel(1, 1, qRgb(255, 255, 0));
    const QString path = dir.filePath("quarters.png");
    quads.save(path, "PNG");
    return path.toStdString();
}

// Creates an object of the given type, drives it through the same mouse calls a user's drawing
// would cause, then gives it a conspicuous style through SetProperties.
ObjPtr<TGraphicObject> Build(TestHost& host, int type)
{
    // Being static, the directory outlives each call, so the file is still there for objects
    // already returned; every call rewrites it under the same name.
    static QTemporaryDir dir;
    host.picturePath = QuartersFile(dir);
    ObjPtr<TGraphicObject> o(TGraphicObject::Create(type, &host));
    auto* poly = dynamic_cast<TPolyLine*>(o.get());
    // The cast also matches types derived from TPolyLine; those take the freehand branch below,
    // since only GOT_POLYLINE is built click by click.
    if (poly && type == GOT_POLYLINE) {
        for (TPoint p : {TPoint{20, 20}, TPoint{200, 40}, TPoint{120, 200}}) {
            poly->MouseDownWhileCreating(mbLeft, ssLeft, p.X, p.Y);
            poly->MouseMoveWhileCreating(ssLeft, p.X, p.Y);
            poly->MouseUpWhileCreating(mbLeft, 0, p.X, p.Y);
        }
        // The double click repeats the last vertex, (120, 200), to end the line rather than to add
        // a corner.
        poly->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, 120, 200);
        poly->MouseUpWhileCreating(mbLeft, 0, 120, 200);
    } else if (poly) {
        poly->MouseDownWhileCreating(mbLeft, ssLeft, 20, 20);
        // One held stroke of 20 moves: x runs from 29 to 200, while y climbs to 164 at i = 12 and
        // falls back to 39 at i = 13, giving a sharp turn.
        for (int i = 1; i <= 20; ++i)
            poly->MouseMoveWhileCreating(ssLeft, 20 + i * 9, 20 + (i * i) % 150);
        poly->MouseUpWhileCreating(mbLeft, 0, 250, 250);
    } else {
        Drag(*o, 20, 30, 230, 180);
    }
    // Works on a copy and touches only the names this type carries, so one block serves every
    // type.
    TProperties p(o->FProp);
    if (p.Names.Contains(PN_FILL_COLOR)) {
        p.FillColor = 0x3366CC;
        // The rectangle gets a hatch so that patterned brushes go through the inverting test as
        // well as solid ones.
        p.FillStyle = type == GOT_RECTANGLE ? bsDiagCross : bsSolid;
    }
    if (p.Names.Contains(PN_PEN_WIDTH) && type != GOT_MARKER)
        p.PenWidth = 3;
    if (p.Names.Contains(PN_ARROW_STYLE))
        p.ArrowStyle = AS_BOTH;
    if (p.Names.Contains(PN_PEN_COLOR) && type == GOT_TEXT) {
        p.PenColor = clRed;
        p.PenStyle = psSolid;
    }
    o->SetProperties(p);
    return o;
}

// Counts pixels that differ at all, however slightly. The bounds come from a, so b must be at
// least as large.
int CountDiffering(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(Paint, InvertingTwiceRestoresThePicture)
{
    // Walks the type constants as a contiguous range, so a type added between the two ends is
    // tested without further change here, provided Build can draw it.
    for (int type = GOT_FIRST; type <= GOT_LAST; ++type) {
        SCOPED_TRACE(type);
        TestHost host;
        Pattern(host.image);
        auto o = Build(host, type);
        ASSERT_TRUE(o->IsValid());
        // A deep copy, so later painting on the host's image cannot alter the reference.
        const QImage before = host.image.copy();
        o->Paint(true);
        // The lower bound guards against a Paint that draws nothing, which would pass the restore
        // check below trivially.
        EXPECT_GT(CountDiffering(before, host.image), 50);
        o->Paint(true);
        EXPECT_EQ(CountDiffering(before, host.image), 0);
        // The selection marks are inverted too: the first call must show them and an identical
        // second call must remove them.
        o->Select(true, true);
        EXPECT_GT(CountDiffering(before, host.image), 0);
        o->Select(true, true);
        EXPECT_EQ(CountDiffering(before, host.image), 0);
        // Painting normally does change the picture.
        o->Paint(false);
        EXPECT_GT(CountDiffering(before, host.image), 50);
    }
}

TEST(Paint, RectangleEdgesAndFills)
{
    TestHost host;
    auto r = Make<TRectangle>(host);
    // The box 10 to 30 covers pixels 10 to 29, so (29, 29) is the outline's last corner and (30,
    // 30) is already background.
    Drag(*r, 10, 10, 30, 30);
    TProperties p(r->FProp);
    p.FillColor = clRed;
    p.FillStyle = bsSolid;
    r->SetProperties(p);
    r->Paint(false);
    const QImage& img = host.image;
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(29, 29), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(30, 30), QColor(Qt::white)); // right and bottom stay out
    EXPECT_EQ(img.pixelColor(30, 20), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::red));

    // A thin line leaves out its last point.
    auto line = Make<TLine>(host);
    // Running from x = 50 to 80, the line paints 50 to 79.
    Drag(*line, 50, 50, 80, 50);
    line->Paint(false);
    EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(79, 50), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(80, 50), QColor(Qt::white));
}

TEST(Paint, HatchesRunTheirWay)
{
    struct Case {
        TBrushStyle style;
        int dx, dy; // a neighbour of a hatch pixel that is a hatch pixel too
    };
    // With y growing downwards, bsFDiagonal falls to the right and bsBDiagonal falls to the left,
    // hence the opposite signs of dx.
    const Case cases[] = {{bsHorizontal, 1, 0}, {bsVertical, 0, 1}, {bsFDiagonal, 1, 1}, {bsBDiagonal, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        TCanvas canvas(&img);
        // Without an outline, every black pixel belongs to the hatch.
        canvas.Pen.Style = psClear;
        canvas.Brush = {clBlack, c.style};
        // The box ends one past the 40-pixel image, so the excluded right and bottom edges fall
        // outside and the hatch fills it.
        canvas.Rectangle(0, 0, 41, 41);
        int hits = 0, along = 0;
        // The margin of 5 keeps every neighbour looked up below inside the image and away from its
        // border.
        for (int y = 5; y < 35; ++y)
            for (int x = 5; x < 35; ++x)
                if (img.pixelColor(x, y) == QColor(Qt::black)) {
                    ++hits;
                    along += img.pixelColor(x + c.dx, y + c.dy) == QColor(Qt::black);
                }
        EXPECT_GT(hits, 0);
        // Every hatch pixel must have its neighbour; a pattern running another way would leave
        // along smaller than hits.
        EXPECT_EQ(along, hits);
        // Between the lines the background stays.
        EXPECT_GT(30 * 30 - hits, 500);
    }
}

TEST(Paint, ArrowHeadsAreSolidOnDashedLines)
{
    TestHost host;
    auto arrow = Make<TArrow>(host);
    Drag(*arrow, 100, 100, 200, 100);
    TProperties p(arrow->FProp);
    p.PenStyle = psDash;
    p.PenColor = clBlue;
    arrow->SetProperties(p);
    arrow->Paint(false);
    // Inside the head's triangle near the tip.
    EXPECT_EQ(host.image.pixelColor(195, 100), QColor(Qt::blue));
    // One row off the shaft, so this pixel can only come from the filled head, not from a dash.
    EXPECT_EQ(host.image.pixelColor(192, 101), QColor(Qt::blue));
    // The dashed line has gaps.
    int gaps = 0;
    // Stops at 180, well short of the tip at 200, so that the solid head is not counted with the
    // shaft.
    for (int x = 100; x < 180; ++x)
        gaps += host.image.pixelColor(x, 100) == QColor(Qt::white);
    EXPECT_GT(gaps, 10);
}

TEST(Paint, MarkerKeepsWhatLiesBeneath)
{
    TestHost host;
    host.image.fill(QColor(200, 100, 50));
    auto marker = Make<TMarker>(host);
    marker->MouseDownWhileCreating(mbLeft, ssLeft, 50, 100);
    marker->MouseMoveWhileCreating(ssLeft, 150, 100);
    marker->MouseUpWhileCreating(mbLeft, 0, 250, 100);
    marker->Paint(false);
    // Green survives and the other channels vanish, as a bitwise AND with pure green gives: 200 &
    // 0 = 0, 100 & 255 = 100, 50 & 0 = 0. Plain painting would have replaced the green too.
    EXPECT_EQ(host.image.pixelColor(100, 100), QColor(0, 100, 0));
    // Five rows off the stroke's centre is still inside the band, while 30 rows off is not, which
    // brackets the marker's width.
    EXPECT_EQ(host.image.pixelColor(100, 105), QColor(0, 100, 0));
    EXPECT_EQ(host.image.pixelColor(100, 130), QColor(200, 100, 50));
}

namespace {

// Tells whether any pixel in the half-open box is darker than mid grey, which tolerates the soft
// edges of smoothed text. The box must lie within the image.
bool DarkRow(const QImage& img, int y0, int y1, int x0, int x1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(img.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

TEST(Paint, TextBreaksIntoLines)
{
    TestHost host;
    TFont f;
    f.Height = -16;
    f.Color = clBlack;
    host.canvas.Font = f;
    // Measured rather than assumed, because the height depends on the font the system supplies;
    // all the boxes below are multiples of it.
    const int lineHeight = host.canvas.TextHeight("W");

    // Two lines fit: both drawn; a third only partly fits: left out.
    host.canvas.DrawTextWrapped({10, 10, 300, 10 + lineHeight * 2 + lineHeight / 2}, "One\r\nTwo\r\nThree");
    EXPECT_TRUE(DarkRow(host.image, 10, 10 + lineHeight, 10, 300));
    EXPECT_TRUE(DarkRow(host.image, 10 + lineHeight, 10 + 2 * lineHeight, 10, 300));
    EXPECT_FALSE(DarkRow(host.image, 10 + 2 * lineHeight, 10 + 3 * lineHeight, 10, 300));

    // A long line wraps at the rectangle's width, and nothing leaves it.
    host.image.fill(Qt::white);
    // The box is only 50 pixels wide; ink in the second row proves the wrap, and the blank area
    // from x = 60 on proves that no word ran past the edge.
    host.canvas.DrawTextWrapped({10, 100, 60, 100 + lineHeight * 4}, "word word word word");
    EXPECT_TRUE(DarkRow(host.image, 100 + lineHeight, 100 + 2 * lineHeight, 10, 60));
    EXPECT_FALSE(DarkRow(host.image, 90, 100 + lineHeight * 5, 60, 400));
}

TEST(Paint, PictureIsStretchedOverItsBox)
{
    TestHost host;
    QTemporaryDir dir;
    host.picturePath = QuartersFile(dir);
    auto pic = Make<TPicture>(host);
    Drag(*pic, 10, 10, 110, 110);
    ASSERT_TRUE(pic->IsValid());
    EXPECT_EQ(pic->ImageClassName, "TPNGObject");
    pic->Paint(false);
    // The two by two picture fills a 100 by 100 box, so each source pixel covers 50 by 50; the
    // samples sit well inside their quarters, clear of the seams at 60.
    EXPECT_EQ(host.image.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(host.image.pixelColor(100, 20), QColor(0, 255, 0));
    EXPECT_EQ(host.image.pixelColor(20, 100), QColor(0, 0, 255));
    // The last pixel inside the box; (110, 110) is the first one outside, as with rectangles.
    EXPECT_EQ(host.image.pixelColor(109, 109), QColor(255, 255, 0));
    EXPECT_EQ(host.image.pixelColor(110, 110), QColor(Qt::white));
}

TEST(Paint, DevicesThatAreNoScreenGetAPrescaledPicture)
{
    // A recording device stands for a printer: the picture reaches it as a
    // 24-bit image of the target size, and plays back the same.
    QTemporaryDir dir;
    // This host serves only to load the picture and to supply a canvas that does count as a
    // display.
    TestHost screen;
    screen.picturePath = QuartersFile(dir);
    auto pic = Make<TPicture>(screen);
    Drag(*pic, 10, 10, 110, 110);
    ASSERT_TRUE(pic->IsValid());

    QPicture recording;
    {
        // The painter must be finished before the recording is played, so the block ends it; the
        // canvas, declared later, goes first.
        QPainter painter(&recording);
        TCanvas printer(&painter);
        EXPECT_FALSE(printer.IsDisplay());
        printer.StretchDraw(pic->FRect, pic->Image);
    }
    QImage played(200, 200, QImage::Format_RGB32);
    played.fill(Qt::white);
    {
        // Again scoped, so that painting on the image has ended before its pixels are read.
        QPainter p(&played);
        recording.play(&p);
    }
    EXPECT_EQ(played.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(played.pixelColor(100, 100), QColor(255, 255, 0));
    EXPECT_EQ(played.pixelColor(110, 110), QColor(Qt::white));
    EXPECT_TRUE(screen.canvas.IsDisplay());
}
