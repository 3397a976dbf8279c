// Printing the shown frame: the page's geometry and content on an image,
// the whole command to a PDF file, and the held frame let go on every way
// out of the command.

#include "Src/Drovane/FramePrint.h"

#include "Tests/Support/ScriptedDialogs.h"

#include "Vcl/GraphicManager/GraphicManager.h"

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

using namespace Vorlane::Mantaro::Drovane;
using namespace vcl;
using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::ScriptedDialogs;

// Readable rectangles in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
QT_END_NAMESPACE

namespace {

// A 400 x 300 player with one red rectangle drawn on it.
class Annotated {
public:
    // The canvas draws on the screen image, so the image is declared, and thus built, before it.
    // The rectangle is drawn with mouse events like a user's, from (100, 100) to (200, 200), and
    // the select tool is set again so that later events would not draw another.
    Annotated() : screen(400, 300, QImage::Format_RGB32), canvas(&screen)
    {
        screen.fill(Qt::white);
        parent.resize(400, 300);
        m.Canvas = &canvas;
        // The callback captures this, so the manager reads the cursor field of this very object.
        m.CursorPosProvider = [this] { return cursor; };
        m.SetParent(&parent);
        m.SetEnabled(true);
        m.SetTool(GMT_RECTANGLE);
        Mouse('d', 100, 100);
        Mouse('m', 200, 200);
        Mouse('u', 200, 200);
        m.SetTool(GMT_SELECT);
        TGraphicObject* o = m.ObjectList()[0];
        // The properties are copied, changed and set as a whole. The solid red fill lets a test
        // recognise the object by one pixel in its middle.
        TProperties p(o->FProp);
        p.FillColor = clRed;
        p.FillStyle = bsSolid;
        o->SetProperties(p);
    }
    void Mouse(char op, int x, int y)
    {
        // Set before the event is passed on, because the manager may ask for the cursor position
        // while it handles it.
        cursor = {x, y};
        if (op == 'd')
            m.MouseDown(mbLeft, ssLeft, x, y);
        else if (op == 'm')
            m.MouseMove(ssLeft, x, y);
        else
            m.MouseUp(mbLeft, 0, x, y);
    }

    QWidget parent;
    QImage screen;
    TCanvas canvas;
    TGraphicManager m;
    TPoint cursor{-1, -1};
};

// A tenth of the stage in both directions, so it has the same 4:3 shape. The blue tells the frame
// from the white page and the red object, and its width of 40 is looked for in the PDF.
QImage BlueFrame()
{
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(qRgb(0, 0, 255));
    return frame;
}

// A job for the 400 x 300 stage. FrameNum counts from zero, so 4 is printed as frame 5; the
// manager may be null, which prints the frame alone.
TFramePrintJob Job(TGraphicManager* manager)
{
    TFramePrintJob job;
    job.MoviePath = QStringLiteral("/movies/walk cycle.swf");
    job.Width = 400;
    job.Height = 300;
    job.FrameNum = 4;
    job.Frame = BlueFrame();
    job.GraphicManager = manager;
    return job;
}

struct FitCase {
    QRect area;
    int width, height;
    QRect expected;
};

TEST(FramePrint, TheFrameKeepsItsAspectRatioCentredAcrossTheSpareSide)
{
    // In the wide area the height of 300 limits: the frame is 400 wide and starts at (1000 - 400)
    // / 2 = 300. In the tall one it starts at 20 + (1000 - 300) / 2 = 370. For 3:1 in 101 x 100
    // the height is 33 and the top (100 - 33) / 2 = 33. A stage or an area without extent gives an
    // empty rectangle.
    const std::vector<FitCase> cases = {
        {{0, 20, 1000, 300}, 400, 300, {300, 20, 400, 300}}, // wide area: centred across
        {{0, 20, 400, 1000}, 400, 300, {0, 370, 400, 300}},  // tall area: centred down
        {{10, 20, 400, 300}, 400, 300, {10, 20, 400, 300}},  // exact fit
        {{0, 0, 101, 100}, 3, 1, {0, 33, 101, 33}},          // trunc(101 / 3), halving toward zero
        {{0, 0, 100, 100}, 1, 3, {33, 0, 33, 100}}, {{0, 0, 1000, 300}, 0, 300, {}}, // no stage
        {{0, 0, 1000, 0}, 400, 300, {}},                                             // no room
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(FitFrameRect(c.area, c.width, c.height), c.expected);
    }
}

TEST(FramePrint, TitleNamesTheFileAndTheFrameCountedFromOne)
{
    // Only the file's name is used, without its folder, and the job's frame 4 becomes 5.
    EXPECT_EQ(FramePrintTitle(Job(nullptr)), "Drovane - walk cycle.swf - Frame 5");
}

// Columns that hold dark pixels in rows [top, bottom).
std::pair<int, int> InkColumns(const QImage& page, int top, int bottom)
{
    // With no dark pixel found the result is {width, -1}, so first is greater than last and the
    // caller's ASSERT_LT catches an empty strip.
    int first = page.width(), last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(FramePrint, PageShowsTheTitleOverTheFrameAndTheObjectsOnlyInAnnotationView)
{
    Annotated view;
    view.m.SelectObject(view.m.ObjectList()[0], false); // selected: no grips may be printed
    // The flag enabled is the state of the shared manager, objects whether the red rectangle is
    // expected. In the last case the manager is enabled but not given to the job, so nothing of it
    // may appear.
    struct Case {
        const char* name;
        TGraphicManager* manager;
        bool enabled;
        bool objects;
    };
    for (const Case& c : {Case{"annotation view", &view.m, true, true}, Case{"normal view", &view.m, false, false},
             Case{"no manager", nullptr, true, false}}) {
        SCOPED_TRACE(c.name);
        view.m.SetEnabled(c.enabled);
        // Wider than 4:3 even without the title's strip, so that the height decides the size of
        // the frame.
        QImage page(1600, 900, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        const QRect r = PrintFramePage(p, Job(c.manager));
        // The painter must be finished before the page's pixels are read.
        p.end();

        // The title is centred in the strip above the frame.
        ASSERT_GT(r.top(), 10);
        // Stops 10 rows above the frame, so that no part of the frame is taken for the title.
        const auto [first, last] = InkColumns(page, 0, r.top() - 10);
        ASSERT_LT(first, last);
        // For centred text the free space left and right is equal, so first and last add up to
        // about the page's width; the margin allows for the shapes of the outer letters.
        EXPECT_NEAR(first + last, page.width(), 12);
        // The height limits: the frame is centred across, at 4:3.
        EXPECT_EQ(r.bottom(), page.height() - 1);
        EXPECT_EQ(r.width(), r.height() * 4 / 3);
        EXPECT_NEAR(r.left() + r.right(), page.width(), 2);

        // Page pixels per stage pixel; the points below are given in stage coordinates and scaled
        // onto the page.
        const double k = r.width() / 400.0;
        const auto at = [&](int x, int y) {
            return page.pixel(r.left() + static_cast<int>(x * k), r.top() + static_cast<int>(y * k));
        };
        // (20, 20) lies outside the rectangle and shows the frame in all the cases, while (150,
        // 150) is the rectangle's middle.
        EXPECT_EQ(at(20, 20), qRgb(0, 0, 255));
        EXPECT_EQ(at(150, 150), c.objects ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        EXPECT_EQ(page.pixel(r.left() - 2, r.center().y()), qRgb(255, 255, 255));
    }
    // Printing may leave neither a selection nor an unfinished operation in the manager.
    EXPECT_EQ(view.m.SelectList().Count(), 0);
    EXPECT_EQ(view.m.GetStatus(), GMS_IDLE);
}

TEST(FramePrint, TheMovieIsRenderedAtABoundedResolutionUnderTheObjects)
{
    Annotated view;
    view.m.SetEnabled(true);
    TFramePrintJob job = Job(&view.m);
    // Green occurs nowhere else, so the pixel checks below would fail if the grab were printed
    // instead of the rendered frame.
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(qRgb(0, 255, 0));
    job.Frame = tiny; // the screen grab: not what a printer gets
    // Starts as an invalid size, so the comparison also fails if the callback is never called.
    QSize asked;
    job.RenderFrame = [&](const QSize& size) {
        asked = size;
        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(qRgb(0, 0, 255));
        return frame;
    };
    QImage page(1600, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Dots per metre for 1200 dpi: an inch is 254 tenths of a millimetre and a metre has 10000 of
    // them, which gives 47244.
    page.setDotsPerMeterX(1200 * 10000 / 254);
    page.setDotsPerMeterY(1200 * 10000 / 254);
    QPainter p(&page);
    const QRect r = PrintFramePage(p, job);
    p.end();
    // 1200 dpi: the frame is rendered at a sixth of the page's pixels.
    EXPECT_EQ(asked, FramePrintImageSize(r.size(), page.logicalDpiY()));
    // 200 of 1200 dots per inch is a sixth; rounding may shift the width by one pixel.
    EXPECT_NEAR(asked.width(), r.width() / 6, 1);
    const double k = r.width() / 400.0;
    const auto at = [&](int x, int y) {
        return page.pixel(r.left() + static_cast<int>(x * k), r.top() + static_cast<int>(y * k));
    };
    EXPECT_EQ(at(20, 20), qRgb(0, 0, 255));
    EXPECT_EQ(at(150, 150), qRgb(255, 0, 0)) << "the objects over the movie";
    EXPECT_EQ(view.m.GetStatus(), GMS_IDLE);
}

TEST(FramePrint, TheRenderedFrameIsBoundedInDotsAndPixels)
{
    struct Case {
        QSize target;
        int dpi;
        QSize expected;
    };
    // Up to 200 dpi the size is kept. Above it is scaled by 200 / dpi: 6000 x 4500 at 1200 becomes
    // 1000 x 750. The huge page would still be 20000 x 15000, or 300 million pixels, so the cap
    // applies; its empty expected size means that only the limits and the shape are checked. A
    // side of 0 gives 1 x 1.
    const std::vector<Case> cases = {
        {{800, 600}, 96, {800, 600}}, // screen resolution: as it is
        {{800, 600}, 200, {800, 600}},
        {{6000, 4500}, 1200, {1000, 750}}, // a printer: 200 dpi
        {{9000, 6000}, 600, {3000, 2000}},
        {{60000, 45000}, 600, {}}, // a huge page: the pixel cap
        {{0, 100}, 600, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.width() << "x" << c.target.height() << " at " << c.dpi);
        const QSize size = FramePrintImageSize(c.target, c.dpi);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(size, c.expected);
        }
        // Widened before multiplying, so that a wrong, huge size cannot overflow and slip under
        // the cap.
        EXPECT_LE(qint64(size.width()) * size.height(), FramePrintMaxPixels);
        EXPECT_GE(size.width(), 1);
        // The 1 x 1 result for a target without width has no shape to compare.
        if (c.target.width() > 0) {
            EXPECT_NEAR(double(size.width()) / size.height(), double(c.target.width()) / c.target.height(), 0.01);
        }
    }
}

// Pens and fonts follow the drawing's scale onto the page: a 4-pixel line is
// about 4 x the scale thick there, not a hairline.
TEST(FramePrint, PensAreScaledLikeTheText)
{
    Annotated view;
    TGraphicObject* o = view.m.ObjectList()[0];
    TProperties p(o->FProp);
    // Without a fill only the outline is dark, so the pixels counted below belong to the pen.
    p.FillColor = clNone;
    p.FillStyle = bsClear;
    p.PenColor = clBlack;
    p.PenWidth = 4;
    o->SetProperties(p);
    view.m.SetEnabled(true);
    TFramePrintJob job = Job(&view.m);
    // Without a frame image the page stays white behind the objects.
    job.Frame = QImage();
    QImage page(1600, 1300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const QRect r = PrintFramePage(painter, job);
    painter.end();
    const double k = r.width() / 400.0;
    // Large enough for a scaled pen to stand out clearly from a thin line.
    ASSERT_GT(k, 3.0);
    // The left edge of the rectangle (x = 100 on screen), across a row in its middle.
    const int y = r.top() + static_cast<int>(150 * k);
    int ink = 0;
    // Scans stage x from 80 to 120, which takes in the left edge at 100 but not the right one at
    // 200.
    for (int x = r.left() + static_cast<int>(80 * k); x < r.left() + static_cast<int>(120 * k); ++x)
        if (qGray(page.pixel(x, y)) < 128)
            ++ink;
    // The margin is one stage pixel and one page pixel. With k above 3 that asks for more than 8
    // dark pixels, far beyond an unscaled line's.
    EXPECT_NEAR(ink, 4 * k, k + 1);
}

// A file that cannot be opened gives an empty array, which then fails the check for the PDF
// header.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The print dialog "confirmed" with a PDF file as its printer.
std::function<void(QDialog&)> PrintTo(const QString& path, bool* holdSeen = nullptr, const bool* flag = nullptr)
{
    // Captures by value, so the path is kept, but holdSeen and flag are pointers whose targets
    // must live until the dialog has run.
    return [=](QDialog& d) {
        auto* dialog = dynamic_cast<QPrintDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->printer()->docName(), "Drovane");
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 1000);
        // Copies the flag while the dialog is open, the only moment at which the hold can be
        // observed.
        if (holdSeen && flag)
            *holdSeen = *flag;
        // Sends the output to a file, so the test needs no real printer.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
    };
}

TEST(FramePrint, PrintsOnePageToPdfWithAndWithoutObjects)
{
    QTemporaryDir dir;
    Annotated view;
    for (bool annotationView : {true, false}) {
        SCOPED_TRACE(annotationView ? "annotation view" : "normal view");
        // The job always gets the manager here; only its enabled state separates the annotation
        // view from the normal one.
        view.m.SetEnabled(annotationView);
        const QString path = dir.filePath(annotationView ? "objects.pdf" : "frame.pdf");
        ScriptedDialogs dialogs;
        dialogs.expectModal(QDialog::Accepted, PrintTo(path), "PrintDialog");
        bool printing = false;
        EXPECT_TRUE(DoFilePrint(nullptr, Job(&view.m), printing));
        // DoFilePrint sets this flag for the time it holds the frame and has to clear it before
        // returning.
        EXPECT_FALSE(printing);
        const QByteArray pdf = ReadAll(path);
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        // The character after /Page is part of the search, because a PDF also has a /Pages node
        // that would otherwise be counted as a page.
        EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);
        EXPECT_TRUE(pdf.contains("/Image"));
        EXPECT_GT(pdf.size(), 2000);
        // The frame is placed as an image in both views; the objects are
        // drawn over it as vectors.
        EXPECT_TRUE(pdf.contains("/Width 40\n") || pdf.contains("/Width 40 "));
    }
}

TEST(FramePrint, TheHeldFrameIsLetGoOnEveryWayOut)
{
    QTemporaryDir dir;
    Annotated view;
    // One way out of the command. The failure message is expected only where the printer cannot
    // start; a cancelled dialog ends silently and an exception passes through to the caller.
    struct Case {
        const char* name;
        int result;
        QString output; // empty: the dialog throws
        bool printed;
        bool failureMessage;
    };
    // The third path lies in a folder that does not exist, so the PDF cannot be opened even though
    // the dialog was confirmed.
    const std::vector<Case> cases = {
        {"printed", QDialog::Accepted, dir.filePath("ok.pdf"), true, false},
        {"dialog cancelled", QDialog::Rejected, dir.filePath("cancelled.pdf"), false, false},
        {"printer cannot start", QDialog::Accepted, dir.filePath("missing/folder/x.pdf"), false, true},
        {"error inside the dialog", QDialog::Accepted, QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        bool printing = false;
        bool heldDuringDialog = false;
        if (c.output.isEmpty())
            dialogs.expectModal(c.result, [&](QDialog&) {
                // Noted before the throw, so this case too shows that the frame was held while the
                // dialog was open.
                heldDuringDialog = printing;
                throw std::runtime_error("printer gone");
            });
        else
            dialogs.expectModal(c.result, PrintTo(c.output, &heldDuringDialog, &printing));
        // Scripted before the call, since the message appears while the command runs.
        if (c.failureMessage)
            dialogs.expectMessage(MessageResult::OK, "Drovane", "The frame could not be printed.");
        if (c.output.isEmpty())
            EXPECT_THROW(DoFilePrint(nullptr, Job(&view.m), printing), std::runtime_error);
        else
            EXPECT_EQ(DoFilePrint(nullptr, Job(&view.m), printing), c.printed);
        // Without this check, a command that never held the frame would pass the next one as well.
        EXPECT_TRUE(heldDuringDialog);
        EXPECT_FALSE(printing);
        // The cancelled case does set an output file in the dialog, so this also shows that
        // nothing is written after a cancel.
        EXPECT_EQ(QFile::exists(c.output), c.printed);
        EXPECT_EQ(view.m.GetStatus(), GMS_IDLE);
    }
}

} // namespace
