#pragma once
// Whether a device is a port the kernel's console runs on: opening it as a device would
// send our requests to the system console. One backend per system.

#include <string>

// True when strPath names the same device as one of the active system consoles. strSysRoot
// stands in for "/sys" (a test's fixture folder, where a pseudo-terminal plays the console).
// On Windows no COM port is known to be a console: always false.
bool IsSystemConsole(const std::string &strPath, const std::string &strSysRoot = "/sys");
