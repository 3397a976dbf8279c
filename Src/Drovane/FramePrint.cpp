/*
 * Prints a single movie frame on one page. DoFilePrint asks for the printer, opens a painter on it
 * and passes that to PrintFramePage, which lays down the title, a white ground, the frame as an
 * image and then the annotation objects as vectors. FitFrameRect decides where the frame goes and
 * FramePrintImageSize how many pixels it is rendered with. Positions and sizes on the page are in
 * device pixels.
 */
#include "Src/Drovane/FramePrint.h"

#include "Platform/DialogService.h"
#include "Vcl/GraphicManager/GraphicManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Vorlane::Mantaro::Drovane {

namespace {

const QString PROGRAM_TITLE = QStringLiteral("Drovane");

// Sets the flag for its lifetime.
class HoldFrame {
public:
    explicit HoldFrame(bool& flag) : m_flag(flag) { m_flag = true; }
    // Clears the flag instead of restoring its earlier value, so two holds on one flag must not be
    // nested.
    ~HoldFrame() { m_flag = false; }
    HoldFrame(const HoldFrame&) = delete;
    HoldFrame& operator=(const HoldFrame&) = delete;

private:
    bool& m_flag;
};

void ReportPrintFailure(QWidget* parent)
{
    platform::dialogs().message(QStringLiteral("The frame could not be printed."), PROGRAM_TITLE,
        platform::MessageIcon::Warning, platform::MessageButtons::OK, platform::MessageResult::None, parent);
}

} // namespace

QString FramePrintTitle(const TFramePrintJob& job)
{
    // Widened before adding 1, so the largest int does not overflow; FrameNum 4 prints as "Frame
    // 5".
    return PROGRAM_TITLE + QStringLiteral(" - ") + QFileInfo(job.MoviePath).fileName() + QStringLiteral(" - ")
           + QStringLiteral("Frame ") + QString::number(static_cast<qint64>(job.FrameNum) + 1);
}

QRect FitFrameRect(const QRect& area, int Width, int Height)
{
    const std::int64_t w = area.width();
    const std::int64_t h = area.height();
    if (Width <= 0 || Height <= 0 || w <= 0 || h <= 0)
        return {};
    // Integer arithmetic: trunc(h * Width / Height) without a rounding error.
    const std::int64_t fitW = h * Width / Height;
    const std::int64_t fitH = w * Height / Width;
    // The area is wider than the frame needs: full height, centred across. A 400 x 300 stage in a
    // 1000 x 500 area gives fitW 666, so the frame is 666 x 500 and starts 167 from the left.
    if (w > fitW)
        return {
            area.left() + static_cast<int>((w - fitW) / 2), area.top(), static_cast<int>(fitW), static_cast<int>(h)};
    // Otherwise full width, centred down: the same stage in a 600 x 900 area gives fitH 450 and a
    // top offset of 225.
    return {area.left(), area.top() + static_cast<int>((h - fitH) / 2), static_cast<int>(w), static_cast<int>(fitH)};
}

QRect PrintFramePage(QPainter& painter, const TFramePrintJob& job)
{
    if (!painter.isActive() || !painter.device())
        return {};
    const int pageWidth = painter.device()->width();
    const int pageHeight = painter.device()->height();

    // A font in points comes out at the device's resolution.
    QFont font = QApplication::font();
    // A font set in pixels has no point size and would come out tiny at a printer's resolution.
    if (font.pointSizeF() <= 0)
        font.setPointSize(9);
    painter.setFont(QFont(font, painter.device()));
    const QFontMetrics metrics(painter.font(), painter.device());
    const QString title = FramePrintTitle(job);
    const int titleWidth = metrics.horizontalAdvance(title);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so the ascent as y puts the top of the title at the page's top
    // edge.
    painter.drawText((pageWidth - titleWidth) / 2, metrics.ascent(), title);

    const int top = metrics.height() + 10;
    // A page lower than the title leaves an area of height 0, for which FitFrameRect answers an
    // empty rectangle and the title stays alone.
    const QRect area(0, top, pageWidth, std::max(0, pageHeight - top));
    const QRect r = FitFrameRect(area, job.Width, job.Height);
    if (r.isEmpty())
        return r;

    // The frame as an image of bounded size, drawn over the page's frame
    // rectangle; the objects go on top as vectors.
    const int dpi = painter.device()->logicalDpiY() > 0 ? painter.device()->logicalDpiY() : 96;
    QImage frame = job.RenderFrame ? job.RenderFrame(FramePrintImageSize(r.size(), dpi)) : job.Frame;
    painter.fillRect(r, Qt::white);
    if (!frame.isNull()) {
        // Opaque pixels: the page stores them without an alpha channel.
        if (frame.hasAlphaChannel()) {
            QImage opaque(frame.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            QPainter(&opaque).drawImage(0, 0, frame);
            frame = opaque;
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(r, frame);
        painter.restore();
    }
    vcl::TGraphicManager* manager = job.GraphicManager;
    if (manager && manager->GetEnabled()) {
        manager->SelectObject(nullptr, false);
        vcl::TCanvas canvas(&painter);
        // Right and bottom are one past the last pixel here, unlike QRect::right() and bottom().
        manager->Print(&canvas, {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return r;
}

QSize FramePrintImageSize(const QSize& target, int deviceDpi)
{
    if (target.isEmpty())
        return {1, 1};
    // First the resolution limit, then the pixel limit. A 9000 x 12000 target at 600 dpi is scaled
    // by 1/3 to 3000 x 4000, which is 12 million pixels; the factor sqrt(8/12) then brings it to
    // 2449 x 3265. The root is needed because the scale applies to both sides.
    double scale = deviceDpi > FramePrintDpi ? static_cast<double>(FramePrintDpi) / deviceDpi : 1.0;
    const double pixels = scale * scale * double(target.width()) * double(target.height());
    if (pixels > double(FramePrintMaxPixels))
        scale *= std::sqrt(double(FramePrintMaxPixels) / pixels);
    return {
        std::max(1, static_cast<int>(target.width() * scale)), std::max(1, static_cast<int>(target.height() * scale))};
}

bool DoFilePrint(QWidget* parent, const TFramePrintJob& job, bool& FilePrinting)
{
    HoldFrame hold(FilePrinting);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(PROGRAM_TITLE);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setMinMax(1, 1000);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (platform::dialogs().runModal(dialog) != QDialog::Accepted)
        return false;

    // Declared after the printer, so that it is destroyed before the device it paints on.
    QPainter painter;
    if (!painter.begin(&printer)) {
        ReportPrintFailure(parent);
        return false;
    }
    PrintFramePage(painter, job);
    // Ended explicitly, because finishing the job can still fail and the result decides what is
    // reported.
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error) {
        ReportPrintFailure(parent);
        return false;
    }
    return true;
}

} // namespace Vorlane::Mantaro::Drovane
