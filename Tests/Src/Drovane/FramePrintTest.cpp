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
    Annotated() : screen(400, 300, QImage::Format_RGB32), canvas(&screen)
    {
        screen.fill(Qt::white);
        parent.resize(400, 300);
        m.Canvas = &canvas;
        m.CursorPosProvider = [this] { return cursor; };
        m.SetParent(&parent);
        m.SetEnabled(true);
        m.SetTool(GMT_RECTANGLE);
        Mouse('d', 100, 100);
        Mouse('m', 200, 200);
        Mouse('u', 200, 200);
        m.SetTool(GMT_SELECT);
        TGraphicObject* o = m.ObjectList()[0];
        TProperties p(o->FProp);
        p.FillColor = clRed;
        p.FillStyle = bsSolid;
        o->SetProperties(p);
    }
    void Mouse(char op, int x, int y)
    {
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

QImage BlueFrame()
{
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(qRgb(0, 0, 255));
    return frame;
}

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
    const std::vector<FitCase> cases = {
        {{0, 20, 1000, 300}, 400, 300, {300, 20, 400, 300}},   // wide area: centred across
        {{0, 20, 400, 1000}, 400, 300, {0, 370, 400, 300}},    // tall area: centred down
        {{10, 20, 400, 300}, 400, 300, {10, 20, 400, 300}},    // exact fit
        {{0, 0, 101, 100}, 3, 1, {0, 33, 101, 33}},            // trunc(101 / 3), halving toward zero
        {{0, 0, 100, 100}, 1, 3, {33, 0, 33, 100}},
        {{0, 0, 1000, 300}, 0, 300, {}},                       // no stage
        {{0, 0, 1000, 0}, 400, 300, {}},                       // no room
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(FitFrameRect(c.area, c.width, c.height), c.expected);
    }
}

TEST(FramePrint, TitleNamesTheFileAndTheFrameCountedFromOne)
{
    EXPECT_EQ(FramePrintTitle(Job(nullptr)), "Drovane - walk cycle.swf - Frame 5");
}

// Columns that hold dark pixels in rows [top, bottom).
std::pair<int, int> InkColumns(const QImage& page, int top, int bottom)
{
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
        QImage page(1600, 900, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        const QRect r = PrintFramePage(p, Job(c.manager));
        p.end();

        // The title is centred in the strip above the frame.
        ASSERT_GT(r.top(), 10);
        const auto [first, last] = InkColumns(page, 0, r.top() - 10);
        ASSERT_LT(first, last);
        EXPECT_NEAR(first + last, page.width(), 12);
        // The height limits: the frame is centred across, at 4:3.
        EXPECT_EQ(r.bottom(), page.height() - 1);
        EXPECT_EQ(r.width(), r.height() * 4 / 3);
        EXPECT_NEAR(r.left() + r.right(), page.width(), 2);

        const double k = r.width() / 400.0;
        const auto at = [&](int x, int y) {
            return page.pixel(r.left() + static_cast<int>(x * k), r.top() + static_cast<int>(y * k));
        };
        EXPECT_EQ(at(20, 20), qRgb(0, 0, 255));
        EXPECT_EQ(at(150, 150), c.objects ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        EXPECT_EQ(page.pixel(r.left() - 2, r.center().y()), qRgb(255, 255, 255));
    }
    EXPECT_EQ(view.m.SelectList().Count(), 0);
    EXPECT_EQ(view.m.GetStatus(), GMS_IDLE);
}

TEST(FramePrint, TheMovieIsPaintedAtThePagesResolutionUnderTheObjects)
{
    Annotated view;
    view.m.SetEnabled(true);
    TFramePrintJob job = Job(&view.m);
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(qRgb(0, 255, 0));
    job.Frame = tiny; // the screen grab: not what a printer gets
    QRectF painted;
    job.PaintFrame = [&](QPainter& p, const QRectF& target) {
        painted = target;
        p.fillRect(target, qRgb(0, 0, 255));
        // Detail finer than any screen grab scaled up could carry.
        for (int x = 0; x < 8; x += 2)
            p.fillRect(QRectF(target.left() + x, target.top(), 1, 1), qRgb(255, 255, 0));
    };
    QImage page(1600, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    const QRect r = PrintFramePage(p, job);
    p.end();
    EXPECT_EQ(painted, QRectF(r));
    const double k = r.width() / 400.0;
    const auto at = [&](int x, int y) {
        return page.pixel(r.left() + static_cast<int>(x * k), r.top() + static_cast<int>(y * k));
    };
    EXPECT_EQ(at(20, 20), qRgb(0, 0, 255));
    EXPECT_EQ(at(150, 150), qRgb(255, 0, 0)) << "the objects over the movie";
    EXPECT_EQ(page.pixel(r.left(), r.top()), qRgb(255, 255, 0));
    EXPECT_EQ(page.pixel(r.left() + 1, r.top()), qRgb(0, 0, 255));
    EXPECT_EQ(view.m.GetStatus(), GMS_IDLE);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The print dialog "confirmed" with a PDF file as its printer.
std::function<void(QDialog&)> PrintTo(const QString& path, bool* holdSeen = nullptr, const bool* flag = nullptr)
{
    return [=](QDialog& d) {
        auto* dialog = dynamic_cast<QPrintDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->printer()->docName(), "Drovane");
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 1000);
        if (holdSeen && flag)
            *holdSeen = *flag;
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
        view.m.SetEnabled(annotationView);
        const QString path = dir.filePath(annotationView ? "objects.pdf" : "frame.pdf");
        ScriptedDialogs dialogs;
        dialogs.expectModal(QDialog::Accepted, PrintTo(path), "PrintDialog");
        bool printing = false;
        EXPECT_TRUE(DoFilePrint(nullptr, Job(&view.m), printing));
        EXPECT_FALSE(printing);
        const QByteArray pdf = ReadAll(path);
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);
        EXPECT_TRUE(pdf.contains("/Image"));
        EXPECT_GT(pdf.size(), 2000);
        // Without objects the frame itself is placed; with them, the frame
        // composed with the objects at print resolution.
        EXPECT_EQ(pdf.contains("/Width 40\n") || pdf.contains("/Width 40 "), !annotationView);
    }
}

TEST(FramePrint, TheHeldFrameIsLetGoOnEveryWayOut)
{
    QTemporaryDir dir;
    Annotated view;
    struct Case {
        const char* name;
        int result;
        QString output; // empty: the dialog throws
        bool printed;
        bool failureMessage;
    };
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
                heldDuringDialog = printing;
                throw std::runtime_error("printer gone");
            });
        else
            dialogs.expectModal(c.result, PrintTo(c.output, &heldDuringDialog, &printing));
        if (c.failureMessage)
            dialogs.expectMessage(MessageResult::OK, "Drovane", "The frame could not be printed.");
        if (c.output.isEmpty())
            EXPECT_THROW(DoFilePrint(nullptr, Job(&view.m), printing), std::runtime_error);
        else
            EXPECT_EQ(DoFilePrint(nullptr, Job(&view.m), printing), c.printed);
        EXPECT_TRUE(heldDuringDialog);
        EXPECT_FALSE(printing);
        EXPECT_EQ(QFile::exists(c.output), c.printed);
        EXPECT_EQ(view.m.GetStatus(), GMS_IDLE);
    }
}

} // namespace
