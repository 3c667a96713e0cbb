#include "app/commandline.h"
#include "app/headlessrun.h"
#include "app/runoptions.h"
#include "app/tolvaneapp.h"
#include "platform/consoleoutput.h"
#include "platform/processsignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    IgnoreFileSizeSignal();
    const std::vector<std::string> args(argv, argv + argc);
    // Answered before the application object exists, so they need no display.
    switch (CommandLineRequest(args)) {
    case CMDLINE_HELP:
        if (OpenConsoleOutput())
            std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    case CMDLINE_VERSION:
        if (OpenConsoleOutput())
            std::fputs(VersionText().c_str(), stdout);
        return 0;
    default:
        break;
    }
    // A scripted run needs no display: Qt Core's event loop only, no window system.
    if (IsScriptRun(args)) {
        OpenConsoleOutput();
        CRunOptions options;
        std::string strError;
        if (!ParseRunOptions(args, options, strError)) {
            std::fprintf(stderr, "tolvane: %s\n", strError.c_str());
            return RUN_EXIT_SCRIPT_ERROR;
        }
        int nCoreArgc = 1;
        char *coreArgv[] = {argv[0], nullptr};
        QCoreApplication app(nCoreArgc, coreArgv);
        return RunScriptWithoutWindow(options, QCoreApplication::applicationFilePath().toStdString(), stderr);
    }
    // Qt gets the program name only: its own options ("-style", "-reverse", ...) are
    // arguments like any other here, and ignored.
    int nQtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    CTolvaneApp app(nQtArgc, qtArgv);
    if (!app.InitInstance(args))
        return 1;
    return app.exec();
}
