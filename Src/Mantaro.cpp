// Program entry of the main program.
#include "Program.h"
#include "Startup.h"

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Mantaro"));
    return runMantaro(app);
}
