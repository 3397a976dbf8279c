// The annotator's Print on a 1200 dpi page: the shown frame of a movie with
// a blend mode, a translucent layer and filters, with an annotation drawn
// over it, written as a PDF. Reports the time of one page and the file's
// size.

#include "Bench/QtBenchmarkMain.h"

#include "Src/Drovane/FramePrint.h"
#include "Src/Drovane/Main.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Vcl/GraphicManager/GraphicManager.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

using namespace Vorlane::Mantaro::Drovane;

QString BusyStage(const QTemporaryDir& dir)
{
    swf::SwfBuilder b(8);
    b.stage(550, 400).frameRate(12).setBackgroundColor(0x204060);
    const auto square = [&](std::uint16_t id, swf::Rect r, std::uint32_t argb) {
        b.defineShape(id, swf::Shape::rectangle(r, swf::Fill::solid(argb)), 3);
    };
    square(1, {0, 6000, 0, 5000}, 0xffffcc00);
    square(2, {2000, 9000, 1000, 7000}, 0x8000ccff);
    square(3, {4000, 10000, 3000, 7600}, 0xffcc0044);
    swf::Place multiply = swf::Place::of(1, 1);
    multiply.blendMode = 3;
    b.placeObject3(multiply);
    b.placeObject2(swf::Place::of(2, 2));
    swf::Place blurred = swf::Place::of(3, 3);
    blurred.filters = {1, 1, 0, 0, 0x0a, 0, 0, 0, 0x0a, 0, 0x08};
    b.placeObject3(blurred);
    b.showFrame();
    const QString path = dir.filePath(QStringLiteral("busy.swf"));
    b.save(path.toStdString());
    return path;
}

void BM_PrintFrameWithDrawingToPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    TMainForm w({BusyStage(dir)});
    w.DoAnnotationNew();
    vcl::TGraphicManager& m = w.GraphicManager();
    m.SetTool(vcl::GMT_RECTANGLE);
    m.MouseDown(vcl::mbLeft, vcl::ssLeft, 40, 40);
    m.MouseMove(vcl::ssLeft, 160, 120);
    m.MouseUp(vcl::mbLeft, 0, 160, 120);
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter(&printer);
        PrintFramePage(painter, w.FramePrintJob());
        painter.end();
    }
    state.counters["pdf_KB"] = double(QFileInfo(pdf).size()) / 1024;
}
BENCHMARK(BM_PrintFrameWithDrawingToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

MANTARO_QT_BENCHMARK_MAIN();
