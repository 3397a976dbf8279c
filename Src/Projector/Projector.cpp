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

#include "Player/Model/Movie.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Platform/FileNames.h"

#include "Platform/Program.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString ownExecutable()
{
    // /proc/self/exe names the running file even when it was started through
    // a link; its target is read as bytes, since a projector copied from an
    // older system may lie in a folder whose name is not UTF-8.
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), std::size_t(target.size()));
    if (n > 0 && n < target.size())
        return platform::decodeFileName(target.left(n));
    return QCoreApplication::applicationFilePath();
}

// A file name given on the command line, with its bytes kept.
QString argumentAfter(int argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return platform::decodeFileName(QByteArray(argv[i + 1]));
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString snapshot = argumentAfter(argc, argv, "--snapshot");

    const QString executable = ownExecutable();
    const projector::RuntimeResources resources = projector::readRuntimeResources(executable);
    QPixmap iconPicture;
    if (!resources.iconFile.isEmpty() && iconPicture.loadFromData(resources.iconFile, "ICO"))
        app.setWindowIcon(QIcon(iconPicture));
    const QByteArray movie = resources.enhanced ? resources.movie : projector::readAppendedMovie(executable);
    if (movie.isEmpty()) {
        std::fprintf(
            stderr, "mzrprojector: no movie is appended to %s\n", platform::encodeFileName(executable).constData());
        return 1;
    }

    TShockwaveFlash player;
    player.setWindowTitle(platform::displayFileName(QFileInfo(executable).completeBaseName()));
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
        QFile out;
        const int fd =
            ::open(platform::encodeFileName(snapshot).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) || !picture.save(&out, "PNG")) {
            if (fd >= 0 && !out.isOpen())
                ::close(fd);
            std::fprintf(stderr, "mzrprojector: cannot write %s\n", platform::encodeFileName(snapshot).constData());
            return 3;
        }
        std::printf("mzrprojector: first frame of %d written\n", player.TotalFrames());
        return 0;
    }

    // Closed by a signal as by its window: the movie's shared objects are
    // written as the player goes, as at any other close. Heard before the
    // movie starts, since its first frame may already be seen from outside.
    platform::quitOnTerminationSignals();
    projector::setUpWindow(
        player, resources, stage, app.primaryScreen() ? app.primaryScreen()->availableGeometry() : QRect());
    // Nothing on stdout while it plays: a projector is a program for people,
    // and whoever started it from a terminal reads no chatter there.
    player.show();
    return app.exec();
}
