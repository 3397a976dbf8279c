// Program entry of the main program.
#include "Platform/Program.h"
#include "Src/Mantaro/App/Startup.h"

int main(int argc, char** argv)
{
    platform::Application app(argc, argv, QStringLiteral("Mantaro"));
    return mantaro::runMantaro(app);
}
