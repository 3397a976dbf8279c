// Program entry of the annotator.
#include "Src/Drovane/Main.h"

#include "Platform/DialogService.h"
#include "Platform/Program.h"

#include <exception>

int main(int argc, char** argv)
{
    try {
        platform::Application app(argc, argv, QStringLiteral("Drovane"));
        platform::ProgramSession session(QStringLiteral("drovane"), false);
        Vorlane::Mantaro::Drovane::TMainForm window(app.arguments().mid(1));
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        platform::dialogs().message(QString::fromLocal8Bit(e.what()), QStringLiteral("Drovane"),
                                    platform::MessageIcon::Error);
    } catch (...) {
        platform::dialogs().message(QString(), QStringLiteral("Drovane"), platform::MessageIcon::Error);
    }
    return 1;
}
