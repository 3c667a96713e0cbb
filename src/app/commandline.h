#pragma once
// The command line: the switch "Testmenu", and --help and --version, which print and end
// the program before any window exists; every other argument is ignored.

#include <string>
#include <vector>

class CTolvaneCommandLineInfo
{
public:
    // Called once per argument, after one leading '/' or '-' has been removed.
    void ParseParam(const std::string &strParam);
    bool m_bTestMenu = false;
};

// Runs ParseParam over argv[1..] as a Windows program's command-line parser does (one leading
// '/' or '-' removed).
bool ParseTestMenuSwitch(const std::vector<std::string> &args);

// What main does before the application object is built.
constexpr int CMDLINE_RUN = 0;
constexpr int CMDLINE_HELP = 1;    // -h or --help: print CommandLineHelp, exit 0
constexpr int CMDLINE_VERSION = 2; // --version: print VersionText, exit 0

// The first of -h, --help and --version among args[1..], each compared whole and with its
// letter case; CMDLINE_RUN when there is none.
int CommandLineRequest(const std::vector<std::string> &args);
std::string CommandLineHelp();
std::string VersionText();
