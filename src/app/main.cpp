#include "app/tolvaneapp.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    // Qt gets the program name only: its own options ("-style", "-reverse", ...) are
    // arguments like any other here, and ignored.
    int nQtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    CTolvaneApp app(nQtArgc, qtArgv);
    if (!app.InitInstance(args))
        return 1;
    return app.exec();
}
