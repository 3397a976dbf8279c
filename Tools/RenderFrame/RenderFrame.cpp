// render_frame MOVIE FRAME OUT.png [WIDTH HEIGHT]
//
// Draws one frame (counted from 1) of a movie, timeline only, into a PNG of
// the stage's size or of the size given. Exit status 0 on success, 1 when the
// movie cannot be read or the picture cannot be written, 2 on wrong usage.

#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: render_frame MOVIE FRAME OUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    bool ok = true;
    const int frame = QByteArray(argv[2]).toInt(&ok);
    if (!ok || frame < 1) {
        std::fprintf(stderr, "render_frame: FRAME counts from 1\n");
        return 2;
    }
    QSize size;
    if (argc == 6) {
        bool okW = false, okH = false;
        size = QSize(QByteArray(argv[4]).toInt(&okW), QByteArray(argv[5]).toInt(&okH));
        if (!okW || !okH || size.width() < 1 || size.height() < 1 || size.width() > 8192 || size.height() > 8192) {
            std::fprintf(stderr, "render_frame: WIDTH and HEIGHT must be 1..8192\n");
            return 2;
        }
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_frame: cannot open %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = in.readAll();
    auto movie = flash::Movie::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!movie) {
        std::fprintf(stderr, "render_frame: %s is not a movie\n", argv[1]);
        return 1;
    }
    flash::RenderOptions options;
    options.timeLimitMs = 2000;
    const QImage img = flash::renderFrame(*movie, frame - 1, size, options);
    if (img.isNull() || !img.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "render_frame: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
