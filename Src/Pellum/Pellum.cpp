// pellum [--cache DIR] PAGE: the movies of a saved web page, to preview and
// save; pellum --register / --unregister: offer it for web pages.
#include "Src/Pellum/Helper.h"
#include "Src/Pellum/MZRExtensionImpl.h"
#include "Src/Pellum/Registration.h"

#include "Platform/Program.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <memory>

// The exit code is 0 for help, for a registration that worked, for an Exec() that returned true
// and for a cancelled page choice. It is 1 when the work fails or throws, and 2 for a wrong
// command line, which prints the usage to stderr instead of stdout.
int main(int argc, char** argv)
{
    QStringList arguments;
    // The program's own name stays in the list, because QCommandLineParser::parse() takes the
    // first entry as the program and skips it.
    for (int i = 0; i < argc; ++i)
        arguments << platform::decodeFileName(QByteArray(argv[i]));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds the Flash movies of a saved web page and saves them."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption cache(QStringLiteral("cache"),
        QStringLiteral("Folder of movies laid out as host[_port]/path."), QStringLiteral("DIR"));
    const QCommandLineOption reg(QStringLiteral("register"), QStringLiteral("Offer Pellum for web pages."));
    const QCommandLineOption unreg(QStringLiteral("unregister"), QStringLiteral("Stop offering Pellum."));
    parser.addOptions({help, cache, reg, unreg});
    parser.addPositionalArgument(QStringLiteral("PAGE"), QStringLiteral("A web page on disk (path or file URL)."));

    // Registering and usage need no display.
    const bool parsed = parser.parse(arguments);
    // No application object exists yet, so Qt leaves a placeholder where the program's name
    // belongs, and it is filled in by hand.
    const QString usage = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("pellum"));
    if (parsed && parser.isSet(help)) {
        std::fputs(qPrintable(usage), stdout);
        return 0;
    }
    // If both options are given, --register wins. The application object is made here because
    // applicationFilePath() needs one.
    if (parsed && (parser.isSet(reg) || parser.isSet(unreg))) {
        QCoreApplication app(argc, argv);
        QString error;
        const bool ok = parser.isSet(reg)
                            ? pellum::RegisterDesktopEntry(QCoreApplication::applicationFilePath(), &error)
                            : pellum::UnregisterDesktopEntry(&error);
        if (!ok)
            std::fprintf(stderr, "pellum: %s\n", qPrintable(error));
        return ok ? 0 : 1;
    }
    if (!parsed || parser.positionalArguments().size() > 1) {
        if (!parsed)
            std::fprintf(stderr, "pellum: %s\n", qPrintable(parser.errorText()));
        std::fputs(qPrintable(usage), stderr);
        return 2;
    }

    try {
        platform::Application app(argc, argv, QStringLiteral("Pellum"));
        // One run per page: several may run at once.
        platform::ProgramSession session(QStringLiteral("pellum"), false);
        // A relative folder is made absolute against the current directory. Without --cache the
        // value is empty and is passed on like that.
        QString cacheFolder = parser.value(cache);
        if (!cacheFolder.isEmpty())
            cacheFolder = QFileInfo(cacheFolder).absoluteFilePath();
        pellum::TMZRExtensionImpl command(cacheFolder);
        QString page = parser.positionalArguments().value(0);
        // The chooser opens only when no PAGE was given. An empty answer means the user cancelled,
        // which is no failure.
        if (page.isEmpty() && (page = pellum::TMZRExtensionImpl::AskForPage()).isEmpty())
            return 0;
        return command.Exec(page) ? 0 : 1;
    } catch (const std::exception& e) {
        // The application object is gone: no box can be shown any more.
        std::fprintf(stderr, "pellum: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "pellum: unknown exception caught\n");
    }
    // Reached only after one of the handlers above, as each way through the try block returns by
    // itself.
    return 1;
}
