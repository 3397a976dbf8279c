#pragma once
// Printing the frame on screen: one page with a title line ("Drovane -
// movie.swf - Frame 5") centred at the top and the frame below it, fitted
// at the movie's aspect ratio; in annotation view the shown annotation's
// objects are printed over the frame.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace vcl {
class TGraphicManager;
}

namespace Vorlane::Mantaro::Drovane {

// What one printed page shows.
struct TFramePrintJob {
    QString MoviePath; // the title shows its file name
    int Width = 0;     // stage size in pixels: the printed frame keeps its aspect ratio
    int Height = 0;
    int FrameNum = 0; // the player's frame, counted from 0
    QImage Frame;     // that frame as the player renders it (any size; scaled to fit)
    // Renders that frame as the screen shows it (blend modes, alpha and
    // filters included) into an image of the given size: used instead of
    // scaling Frame up. Printer engines drop blend modes and raster
    // operations, so the player never paints onto the printer itself.
    std::function<QImage(const QSize&)> RenderFrame;
    // The manager over the player. Its objects are printed when it is
    // enabled (annotation view with an annotation shown); null prints the
    // frame alone.
    vcl::TGraphicManager* GraphicManager = nullptr;
};

// "Drovane - <file name> - Frame <FrameNum + 1>"
QString FramePrintTitle(const TFramePrintJob& job);

// The part of `area` a Width x Height frame covers when fitted at its
// aspect ratio and centred across the side that has room to spare. Empty
// when the stage or the area has no size.
QRect FitFrameRect(const QRect& area, int Width, int Height);

// The pixel size the frame is rendered at for a `target` rectangle of a
// device with `deviceDpi` dots per inch: at most FramePrintDpi dots per inch
// and FramePrintMaxPixels pixels, which bound the time, memory and file size
// of a page; never more than the target's own pixels.
inline constexpr int FramePrintDpi = 200;
inline constexpr qint64 FramePrintMaxPixels = 8'000'000;
QSize FramePrintImageSize(const QSize& target, int deviceDpi);

// Paints the page on `painter`, which must be active on the page's device
// (a printer, or an image in tests): the title at the top, the frame
// below, the annotation's objects over it in vectors, their pens and fonts
// scaled with the drawing. Selected objects are deselected first, so no
// grips are printed.
// Answers the rectangle the frame covers.
QRect PrintFramePage(QPainter& painter, const TFramePrintJob& job);

// The Print command. `FilePrinting` is the window's flag that makes the
// player hold its frame: it is set before the print dialog opens and
// cleared again on every way out, errors and exceptions included. The
// print dialog runs through the dialogs service; a page that cannot be
// printed is reported there. True when the page was printed.
bool DoFilePrint(QWidget* parent, const TFramePrintJob& job, bool& FilePrinting);

} // namespace Vorlane::Mantaro::Drovane
