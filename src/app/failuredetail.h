#pragma once
// The detail lines beneath the program's failure messages: which port and device, and
// what happened, in words a user can act on. Texts are 8-bit, in the program's code page.

#include "link/serialport.h"

#include <string>

// "Com1 (/dev/ttyUSB0)"
std::string PortLabel(int nPortNumber, const std::string &strDevice);

// A port that would not open: "<device>: <reason>", with what the system tells about
// the device's owner or its holder where it can.
std::string PortOpenFailureDetail(const CPortError &error);

// Why a lost device that is back did not reopen, without the path the waiting names.
std::string ReopenFailureReason(const CPortError &error);

// A console ended by a link error (a LINK_FAULT_* value); error is the port's last
// failure, read before the port was closed.
std::string LinkErrorDetail(int nLinkFault, const CPortError &error);
