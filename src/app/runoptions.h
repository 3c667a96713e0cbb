#pragma once
// The command line of a scripted run: tolvane --run SCRIPT.lua [--port N | --device PATH]
// [--ini FILE] [--log FILE] [--junit FILE] [--timeout SECONDS] [--reconnect] [--system-console].

#include <string>
#include <vector>

struct CRunOptions
{
    std::string strScript;
    int nPort = 0; // Com N; 0: the settings file's
    std::string strDevice;
    std::string strIni;
    std::string strLog;
    std::string strJUnit;
    double dTimeoutSeconds = 0;  // 0: no limit
    bool bReconnect = false;     // wait for a lost device, whatever the settings file says
    bool bSystemConsole = false; // open the device even where the system writes its console
};

// Whether the arguments ask for a scripted run (an argument "--run").
bool IsScriptRun(const std::vector<std::string> &args);

// args[1..]; false with strError for an unknown option, a missing or bad value, or
// --port together with --device.
bool ParseRunOptions(const std::vector<std::string> &args, CRunOptions &options, std::string &strError);
