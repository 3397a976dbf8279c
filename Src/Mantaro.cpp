// Program entry of the main program.
#include <QApplication>

#include "Main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorlane"));
    QApplication::setApplicationName(QStringLiteral("Mantaro"));
    TMainForm form;
    form.show();
    return app.exec();
}
