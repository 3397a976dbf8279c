// The suite's projector: plays the movie appended to its own executable, or,
// built as an enhanced projector, the movie of the standard projector in its
// resources, in the window its settings describe. Its icon comes from its
// resource image.
//
//   mzrprojector                  opens a window and plays the movie
//   mzrprojector --snapshot FILE  writes the first frame as a PNG and exits
//
// Exit codes: 0 done, 1 no movie appended, 2 the movie cannot be shown,
// 3 the snapshot cannot be written.

#include "Src/Projector/AppendedMovie.h"
#include "Src/Projector/ProjectorWindow.h"

#include "Player/Movie.h"
#include "Player/ShockwaveFlash.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

QString ownExecutable()
{
    // /proc/self/exe names the running file even when it was started through a link.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString snapshot;
    const qsizetype at = args.indexOf(QStringLiteral("--snapshot"));
    if (at > 0 && at + 1 < args.size())
        snapshot = args.at(at + 1);

    const QString executable = ownExecutable();
    const projector::RuntimeResources resources = projector::readRuntimeResources(executable);
    QPixmap iconPicture;
    if (!resources.iconFile.isEmpty() && iconPicture.loadFromData(resources.iconFile, "ICO"))
        app.setWindowIcon(QIcon(iconPicture));
    const QByteArray movie = resources.enhanced ? resources.movie : projector::readAppendedMovie(executable);
    if (movie.isEmpty()) {
        std::fprintf(stderr, "mzrprojector: no movie is appended to %s\n", QFile::encodeName(executable).constData());
        return 1;
    }

    TShockwaveFlash player;
    player.setWindowTitle(QFileInfo(executable).completeBaseName());
    if (!snapshot.isEmpty())
        player.setSoundMuted(true);
    player.setMovieData(movie, executable);
    if (player.CurrentFrame() < 0) {
        std::fprintf(stderr, "mzrprojector: the appended movie cannot be shown\n");
        return 2;
    }

    const auto facts = player.movieData();
    const QSize stage = facts ? facts->stageSize() : QSize(550, 400);
    if (!snapshot.isEmpty()) {
        player.resize(stage);
        const QImage picture = player.grabFrame();
        if (!picture.save(snapshot, "PNG")) {
            std::fprintf(stderr, "mzrprojector: cannot write %s\n", QFile::encodeName(snapshot).constData());
            return 3;
        }
        std::printf("mzrprojector: first frame of %d written\n", player.TotalFrames());
        return 0;
    }

    projector::setUpWindow(player, resources, stage,
                           app.primaryScreen() ? app.primaryScreen()->availableGeometry() : QRect());
    // Nothing on stdout while it plays: a projector is a program for people,
    // and whoever started it from a terminal reads no chatter there.
    player.show();
    return app.exec();
}
