#pragma once
// A scripted run without a window: the port and line settings from the settings file (which
// is only read), the console's opening handshake, the script, the console's closing
// sequence. Failures go to the error stream, one line each, and make the exit status.

#include "app/runoptions.h"

#include <cstdio>
#include <functional>
#include <string>

inline constexpr int RUN_EXIT_PASSED = 0;
inline constexpr int RUN_EXIT_CHECK_FAILED = 1;
inline constexpr int RUN_EXIT_LINK_FAILED = 2;  // port, handshake or link
inline constexpr int RUN_EXIT_SCRIPT_ERROR = 3; // the script or the command line

// Needs a QCoreApplication. strProgramPath decides the default settings file, as for the
// window. fnIsSystemConsole tells whether a device is the kernel's console (default: the
// system's check).
int RunScriptWithoutWindow(const CRunOptions &options, const std::string &strProgramPath, std::FILE *pErr,
                           std::function<bool(const std::string &)> fnIsSystemConsole = {});
