// Program entry of the script editor.
#include "Src/Kelvo/Constants.h"
#include "Src/Kelvo/Main.h"
#include "Platform/DialogService.h"
#include "Platform/Program.h"

#include <QTimer>
#include <exception>

int main(int argc, char** argv)
{
    try {
        platform::Application app(argc, argv, QStringLiteral("Kelvo"));
        platform::ProgramSession session(QStringLiteral("kelvo"), false);
        kelvo::TMainForm frame;
        session.setMainWindow(&frame);
        frame.show();
        frame.activateWindow();
        if (!frame.FormShow(app.arguments().mid(1)))
            return 1;
        return app.exec();
    } catch (const std::exception& e) {
        platform::dialogs().message(QString::fromLocal8Bit(e.what()), QStringLiteral("Kelvo 2.0"),
                                    platform::MessageIcon::Error);
    } catch (...) {
        platform::dialogs().message(QStringLiteral("Unknown exception caught"), QStringLiteral("Unknown exception"),
                                    platform::MessageIcon::Error);
    }
    return 1;
}
