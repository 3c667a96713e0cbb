#pragma once
// How the simulated device behaves, and its command line.

#include "devicetty.h"

#include <string>

struct CDeviceOptions
{
    int m_nRows = 16;
    int m_nCols = 40;
    bool m_bLfOnly = false;       // device lines end in LF instead of CR LF
    bool m_bOnce = false;         // stop after one console run
    bool m_bBurst = false;        // send a whole screen without waiting for replies
    int m_nReplyTimeoutMs = 1000; // a screen command unanswered this long counts as a miss
    bool m_bStats = false;

    // Faults on demand.
    bool m_bMute = false;         // answer nothing, send nothing
    bool m_bIgnoreSwitch = false; // no answer to the mode switch
    int m_nAnswerExitAfter = 1;   // answer only the N-th exit command after each mode switch
    bool m_bSizeText = false;
    std::string m_strSizeText; // sent as the size answer instead of "AQZR" rows cols
    int m_nHangupAfter = 0;    // hang up after this many received lines; 0 = never
    bool m_bStall = false;     // stop reading and sending once the console runs
    double m_dGarbageRate = 0; // fraction of screen commands preceded by a line that is none
    unsigned m_nSeed = 0;      // for the garbage; 0 = a different one each run

    // The link: a new pseudo-terminal unless a device is named.
    std::string m_strDevice;
    CLineSettings m_lineSettings;
    std::string m_strLink; // symbolic link to the pseudo-terminal's slave
};

constexpr int OPTIONS_RUN = 0;     // go on with the options
constexpr int OPTIONS_HELP = 1;    // --help: print DeviceUsage and exit 0
constexpr int OPTIONS_BAD = 2;     // strError says what is wrong; exit 2
constexpr int OPTIONS_VERSION = 3; // --version: print the version and exit 0

int ParseDeviceOptions(int argc, const char *const *argv, CDeviceOptions &options, std::string &strError);
std::string DeviceUsage();
