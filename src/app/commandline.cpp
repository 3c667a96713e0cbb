/*
 * Examines the program's arguments in two independent passes. CommandLineRequest looks for the
 * options that print and exit, while ParseTestMenuSwitch feeds each argument to one
 * CTolvaneCommandLineInfo, whose flag collects the answer. The remaining functions return the
 * texts to print. Nothing here reports an unknown argument.
 */
#include "app/commandline.h"

#include <cctype>
#include <string_view>

namespace {
constexpr std::string_view TESTMENU_SWITCH = "Testmenu";
}

void CTolvaneCommandLineInfo::ParseParam(const std::string &strParam)
{
    // Compared over the switch's length only: "TestmenuX" matches, "Test" does not.
    if (strParam.size() < TESTMENU_SWITCH.size())
        return;
    // The size check above keeps strParam[i] in range. The casts are needed because tolower is
    // undefined for negative values, which a plain char above 127 can have.
    for (size_t i = 0; i < TESTMENU_SWITCH.size(); ++i) {
        const auto a = std::tolower(static_cast<unsigned char>(strParam[i]));
        const auto b = std::tolower(static_cast<unsigned char>(TESTMENU_SWITCH[i]));
        if (a != b)
            return;
    }
    // Set but never cleared here, so one matching argument is enough, wherever it stands.
    m_bTestMenu = true;
}

bool ParseTestMenuSwitch(const std::vector<std::string> &args)
{
    CTolvaneCommandLineInfo info;
    // Starts at 1 because args[0] is the program's name.
    for (size_t i = 1; i < args.size(); ++i) {
        std::string str = args[i];
        // Takes off one character only: "-Testmenu" becomes "Testmenu" and matches, but
        // "--Testmenu" becomes "-Testmenu" and does not. The test for empty protects str[0].
        if (!str.empty() && (str[0] == '/' || str[0] == '-'))
            str.erase(0, 1);
        info.ParseParam(str);
    }
    return info.m_bTestMenu;
}

int CommandLineRequest(const std::vector<std::string> &args)
{
    // Returns at the first hit, so "--version -h" gives CMDLINE_VERSION and the "-h" is not
    // reached.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help")
            return CMDLINE_HELP;
        if (args[i] == "--version")
            return CMDLINE_VERSION;
    }
    return CMDLINE_RUN;
}

std::string CommandLineHelp()
{
    return "Usage: tolvane [Testmenu] [-h | --help] [--version]\n"
           "       tolvane --run SCRIPT.lua [--port N | --device PATH] [--ini FILE] [--log FILE]\n"
           "               [--junit FILE] [--timeout SECONDS] [--reconnect] [--system-console]\n"
           "Configures a device through its on-screen-display menu over an RS-232 serial link.\n"
           "\n"
           "  Testmenu    also offer Device > Testmenu, which asks the device for its test\n"
           "              screen; any letter case, after an optional '/' or '-', and it may\n"
           "              go on (\"TestmenuX\")\n"
           "  -h, --help  show this help and exit\n"
           "  --version   show the version and exit\n"
           "\n"
           "  --run SCRIPT.lua  run a Lua script against the device, without a window; the port\n"
           "                    and line settings come from the settings file (never written)\n"
           "  --port N          use Com N            --device PATH  use this device\n"
           "  --ini FILE        this settings file   --log FILE     the communication log\n"
           "  --junit FILE      a JUnit XML report   --timeout S    end the run after S seconds\n"
           "  --reconnect       wait for a device that goes away, as Reconnect=1 in the settings\n"
           "  --system-console  open the device even when it is the system console (refused\n"
           "                    without it: the system writes its console there)\n"
           "  Exit status: 0 every check passed, 1 a check failed, 2 the port, the handshake or\n"
           "  the link failed, 3 the script or the command line is wrong.\n"
           "\n"
           "Every other argument is ignored; with --run, only the options above are taken.\n";
}

std::string VersionText()
{
    // Three literals joined by the compiler, so the version macro must be a string literal.
    return "tolvane " TOLVANE_VERSION "\n";
}
