// Program entry of the annotator.
#include "Platform/FileNames.h"
#include "Src/Drovane/Main.h"

#include "Platform/DialogService.h"
#include "Platform/Program.h"

#include <exception>

int main(int argc, char** argv)
{
    try {
        platform::Application app(argc, argv, QStringLiteral("Drovane"));
        platform::ProgramSession session(QStringLiteral("drovane"), false);
        // The names as bytes: Qt's own argument list cannot spell a name
        // that is not UTF-8.
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << platform::decodeFileName(QByteArray(argv[i]));
        Vorlane::Mantaro::Drovane::TMainForm window(arguments);
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        platform::dialogs().message(
            QString::fromLocal8Bit(e.what()), QStringLiteral("Drovane"), platform::MessageIcon::Error);
    } catch (...) {
        platform::dialogs().message(QString(), QStringLiteral("Drovane"), platform::MessageIcon::Error);
    }
    return 1;
}
