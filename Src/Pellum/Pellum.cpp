// pellum [--cache DIR] PAGE: the movies of a saved web page, to preview and
// save; pellum --register / --unregister: offer it for web pages.
#include "MZRExtensionImpl.h"
#include "Registration.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellum"));
    QApplication::setOrganizationName(QStringLiteral("Vorlane"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds the Flash movies of a saved web page and saves them."));
    parser.addHelpOption();
    const QCommandLineOption cache(QStringLiteral("cache"),
                                   QStringLiteral("Folder of movies laid out as host[_port]/path."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption reg(QStringLiteral("register"), QStringLiteral("Offer Pellum for web pages."));
    const QCommandLineOption unreg(QStringLiteral("unregister"), QStringLiteral("Stop offering Pellum."));
    parser.addOptions({cache, reg, unreg});
    parser.addPositionalArgument(QStringLiteral("PAGE"), QStringLiteral("A web page on disk (path or file URL)."));
    parser.process(app);

    if (parser.isSet(reg) || parser.isSet(unreg)) {
        QString error;
        const bool ok = parser.isSet(reg)
                            ? pellum::RegisterDesktopEntry(QCoreApplication::applicationFilePath(), &error)
                            : pellum::UnregisterDesktopEntry(&error);
        if (!ok)
            std::fprintf(stderr, "pellum: %s\n", qPrintable(error));
        return ok ? 0 : 1;
    }
    const QStringList pages = parser.positionalArguments();
    if (pages.size() != 1) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    QString cacheFolder = parser.value(cache);
    if (!cacheFolder.isEmpty())
        cacheFolder = QFileInfo(cacheFolder).absoluteFilePath();
    pellum::TMZRExtensionImpl command(cacheFolder);
    return command.Exec(pages.front()) ? 0 : 1;
}
