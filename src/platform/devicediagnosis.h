#pragma once
// What the operating system can tell about a serial device that would not open, beyond
// the port's own words: who may open a device that refused us, which program holds a
// busy one. The lookup is platform code (devicediagnosis_<platform>.cpp).

#include "platform/platformerror.h"

#include <string>

// The reason a port open failed with error on strPath, in plain words, or empty when
// the system tells nothing more than the port's own text.
std::string DiagnosePortOpenFailure(const std::string &strPath, const PlatformError &error);
