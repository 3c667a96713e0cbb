#pragma once
// The command line: the one switch "Testmenu"; every other argument is ignored.

#include <string>
#include <vector>

class CTolvaneCommandLineInfo
{
public:
    // Called once per argument, after one leading '/' or '-' has been removed.
    void ParseParam(const std::string &strParam);
    bool m_bTestMenu = false;
};

// Runs ParseParam over argv[1..] as the framework would (one leading '/' or '-' removed).
bool ParseTestMenuSwitch(const std::vector<std::string> &args);
