// The glass panel over a playing movie with the graphic manager's tools: a
// window to try drawing by hand. --draw-all draws one object of each kind
// with synthetic mouse events; --shot saves the window after that; --pdf
// prints the frame and the drawing; --properties opens the selection's
// properties.

#include "Vcl/GlassPanel/FlashPaintSource.h"
#include "Vcl/GlassPanel/GlassPanel.h"
#include "Vcl/GraphicManager/GraphicManager.h"

#include "Platform/DialogService.h"
#include "Player/Widget/ShockwaveFlash.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace vcl;

namespace {

// Player and glass panel on the same area.
class Stack : public QWidget {
public:
    // Both children are parented to this widget, so Qt deletes them with it. The panel is raised
    // above the player because they cover the same area and the upper one receives the mouse.
    Stack()
    {
        player = new TShockwaveFlash(this);
        panel = new TGlassPanel(this);
        panel->raise();
    }
    // No layout manages the children, so this handler alone keeps them the same size. With equal
    // rectangles, a point on the panel has the same coordinates on the player.
    void resizeEvent(QResizeEvent*) override
    {
        player->setGeometry(rect());
        panel->setGeometry(rect());
    }
    TShockwaveFlash* player;
    TGlassPanel* panel;
};

// Uses sendEvent, not postEvent, so the handlers have run when this returns and a script of calls
// keeps its order. button is the one that changed, buttons those held afterwards: Left and Left
// for a press, none and Left for a move, Left and none for a release.
void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Needs at least one point, as front() and back() are read unconditionally. The release repeats
// the last point, so the gesture ends where the final move left it.
void Drag(QWidget* w, const std::vector<QPoint>& points)
{
    Send(w, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
    for (std::size_t i = 1; i < points.size(); ++i)
        Send(w, QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
}

// Moves there first with no button held, as a real pointer would. With dbl the double-click event
// replaces the press, so a full double click needs an ordinary Click at the same point before it.
void Click(QWidget* w, QPoint p, bool dbl = false)
{
    Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    Send(w, dbl ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

} // namespace

// Everything is wired up before the event loop starts, and the work asked for by options is left
// to single-shot timers. Their lambdas capture locals by reference, which holds because app.exec()
// runs while those locals still exist.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString movie, shot, pdf;
    bool drawAll = false;
    bool properties = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--draw-all"))
            drawAll = true;
        else if (args[i] == QLatin1String("--properties"))
            properties = true;
        else if (args[i] == QLatin1String("--shot") && i + 1 < args.size())
            shot = args[++i];
        else if (args[i] == QLatin1String("--pdf") && i + 1 < args.size())
            pdf = args[++i];
        else
            movie = args[i];
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Glass panel"));
    // The window takes ownership through setCentralWidget, so there is no delete for it here.
    auto* stack = new Stack;
    window.setCentralWidget(stack);
    TGlassPanel* panel = stack->panel;
    TFlashPaintSource source(stack->player);
    panel->SetTargetControl(&source);

    TGraphicManager manager;
    manager.SetParent(panel);
    manager.Canvas = panel->GetCanvas();
    manager.SetSelectOnlyObjectsInsideSelRect(false);
    // Repaint requests and painting meet here: the manager passes changed rectangles to the panel,
    // and the panel's paint callback hands its rectangle back to manager.Paint.
    manager.OnParentNeedsRepaint = [panel](const TRect& r, bool call) { panel->RepaintRect(&r, call); };
    panel->OnPaint = [&manager](TGlassPanel*, const TRect& r) { manager.Paint(&r); };
    panel->OnMouseDown = [&](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) {
        manager.MouseDown(b, s, x, y);
    };
    panel->OnMouseMove = [&](TGlassPanel*, TShiftState s, int x, int y) { manager.MouseMove(s, x, y); };
    panel->OnMouseUp = [&](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) { manager.MouseUp(b, s, x, y); };
    panel->OnKeyDown = [&](TGlassPanel*, std::uint16_t& key, TShiftState s) { manager.KeyDown(key, s); };
    panel->OnResize = [&manager](TGlassPanel*) { manager.Resize(); };
    QObject::connect(stack->panel, &QWidget::destroyed, [&manager] { manager.SetEnabled(false); });

    // Holds the generated picture. The directory is removed when this object is destroyed at the
    // end of main, so the file stays readable throughout the event loop.
    QTemporaryDir scratch;
    QString scriptedPicture;
    // While scriptedPicture is set, it answers without a dialog, which would otherwise halt the
    // scripted drawing until someone closed it. A cancelled dialog leaves path empty.
    manager.OnChoosePictureFile = [&](std::string& path) {
        if (!scriptedPicture.isEmpty()) {
            path = scriptedPicture.toStdString();
            return;
        }
        path = QFileDialog::getOpenFileName(&window, QStringLiteral("Open Picture"), QString(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.ico)"))
                   .toStdString();
    };

    QMenu popup;
    // These actions also go on the toolbar below, so one connection each serves both places.
    QAction* front = popup.addAction(QStringLiteral("Bring to Front"));
    QAction* back = popup.addAction(QStringLiteral("Send to Back"));
    QAction* del = popup.addAction(QStringLiteral("Delete"));
    popup.addSeparator();
    QAction* props = popup.addAction(QStringLiteral("Properties..."));
    QObject::connect(front, &QAction::triggered, [&] { manager.BringToFront(); });
    QObject::connect(back, &QAction::triggered, [&] { manager.SendToBack(); });
    QObject::connect(del, &QAction::triggered, [&] { manager.DeleteSelection(); });
    QObject::connect(props, &QAction::triggered, [&] { manager.ChangeProperties(); });
    manager.SetPopupMenu(&popup);

    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    auto* group = new QActionGroup(&window);
    const char* names[] = {
        "Select", "Line", "Arrow", "Rectangle", "Ellipse", "Polyline", "Free Draw", "Marker", "Picture", "Text"};
    // The tool constant itself indexes names, so the table needs an entry for each value up to
    // GMT_LAST, in the constants' order. The lambda copies t, since the loop variable is gone when
    // it runs.
    for (int t = GMT_FIRST; t <= GMT_LAST; ++t) {
        QAction* a = tools->addAction(QString::fromLatin1(names[t]));
        a->setCheckable(true);
        a->setChecked(t == GMT_SELECT);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, [&manager, t] { manager.SetTool(t); });
    }
    tools->addSeparator();
    tools->addAction(front);
    tools->addAction(back);
    tools->addAction(del);
    tools->addAction(props);

    window.resize(900, 700);
    window.show();
    if (!movie.isEmpty()) {
        stack->player->setMovie(movie);
        stack->player->Play();
    }
    manager.SetEnabled(true);

    if (drawAll) {
        // The delays order the optional steps: drawing at 400 ms, properties at 1000, PDF at 1500,
        // screenshot at 2000. Later steps therefore find the drawn objects and the selection.
        QTimer::singleShot(400, [&] {
            QImage pic(64, 48, QImage::Format_RGB32);
            pic.fill(qRgb(255, 220, 0));
            {
                // The inner block ends the painter before the image is saved.
                QPainter p(&pic);
                p.setBrush(QColor(200, 0, 120));
                p.drawEllipse(8, 6, 48, 36);
            }
            scriptedPicture = scratch.filePath(QStringLiteral("picture.png"));
            pic.save(scriptedPicture);
            const auto use = [&](int tool) { manager.SetTool(tool); };
            use(GMT_LINE);
            Drag(panel, {{40, 40}, {120, 60}, {200, 80}});
            use(GMT_ARROW);
            Drag(panel, {{40, 120}, {120, 120}, {220, 160}});
            use(GMT_RECTANGLE);
            Drag(panel, {{260, 40}, {300, 80}, {400, 140}});
            use(GMT_ELLIPSE);
            Drag(panel, {{440, 40}, {500, 80}, {600, 150}});
            use(GMT_POLYLINE);
            // Four vertices, then a double click on the last one, which gives the panel the press,
            // release, double-click, release sequence of a real mouse.
            Click(panel, {60, 220});
            Click(panel, {160, 200});
            Click(panel, {200, 300});
            Click(panel, {90, 320});
            Click(panel, {90, 320}, true);
            use(GMT_FREEDRAW);
            std::vector<QPoint> wave;
            // 61 points, x from 260 to 440 in steps of 3. The cast truncates towards zero: i = 9
            // gives 30 * sin(1.5) = 29.9, so y is 289.
            for (int i = 0; i <= 60; ++i)
                wave.emplace_back(260 + i * 3, 260 + static_cast<int>(30 * std::sin(i / 6.0)));
            Drag(panel, wave);
            use(GMT_MARKER);
            Drag(panel, {{460, 230}, {560, 232}, {660, 236}});
            use(GMT_PICTURE);
            Drag(panel, {{640, 40}, {700, 80}, {760, 130}});
            use(GMT_TEXT);
            Drag(panel, {{460, 300}, {560, 340}, {700, 380}});
            // The click that follows lands on the rectangle's left edge, x 260, halfway between
            // its top at 40 and bottom at 140.
            use(GMT_SELECT);
            // Select the rectangle to show its grips.
            Click(panel, {260, 90});
            // From here on, the picture tool asks through the file dialog again.
            scriptedPicture.clear();
        });
    }
    if (properties)
        QTimer::singleShot(1000, [&] { manager.ChangeProperties(); });
    if (!pdf.isEmpty()) {
        QTimer::singleShot(1500, [&] {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // Created after the format and file name are set, because these cannot change once
            // painting has begun.
            QPainter p(&printer);
            const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
            const QImage frame = stack->player->grabFrame();
            // Largest size with the frame's proportions that fits the page: a 900x600 frame on
            // 4500x6000 becomes 4500x3000, placed at the top left.
            const QSize fitted = frame.size().scaled(page.size(), Qt::KeepAspectRatio);
            const bool ok = PrintFrameWithObjects(p, QRect(QPoint(0, 0), fitted), frame, manager);
            std::fprintf(stderr, "pdf %s\n", ok ? "written" : "failed");
        });
    }
    if (!shot.isEmpty()) {
        // Quitting here ends app.exec(), so a run with --shot closes by itself.
        QTimer::singleShot(2000, [&] {
            window.grab().save(shot);
            QApplication::quit();
        });
    }
    return app.exec();
}
