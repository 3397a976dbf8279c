// Program entry of the script editor.
#include "Src/Kelvo/Constants.h"
#include "Src/Kelvo/FileNames.h"
#include "Src/Kelvo/Main.h"
#include "Platform/DialogService.h"
#include "Platform/Program.h"

#include <QTimer>
#include <exception>

// The application object comes first, since Qt widgets need one. The locals go in reverse order on
// the way out: frame, then session, then app. The exit code is 1 when the start fails or an
// exception arrives here.
int main(int argc, char** argv)
{
    try {
        platform::Application app(argc, argv, QStringLiteral("Kelvo"));
        platform::ProgramSession session(QStringLiteral("kelvo"), false);
        kelvo::TMainForm frame;
        session.setMainWindow(&frame);
        frame.show();
        frame.activateWindow();
        // From the bytes themselves: a name that is not UTF-8 still names its file.
        QStringList arguments;
        // argv[0] names the program, so the file arguments begin at 1.
        for (int i = 1; i < argc; ++i)
            arguments << platform::decodeFileName(QByteArray(argv[i]));
        // FormShow has shown its own message by the time it returns false.
        if (!frame.FormShow(arguments))
            return 1;
        return app.exec();
    } catch (const std::exception& e) {
        platform::dialogs().message(
            QString::fromLocal8Bit(e.what()), QStringLiteral("Kelvo 2.0"), platform::MessageIcon::Error);
    } catch (...) {
        platform::dialogs().message(QStringLiteral("Unknown exception caught"), QStringLiteral("Unknown exception"),
            platform::MessageIcon::Error);
    }
    return 1;
}
