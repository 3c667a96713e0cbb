#pragma once
// Principles of operation. Everything the program asks of the operating system is one of
// the small services below, each an interface header here with one backend per system
// (linux/, windows/); nothing outside this folder includes a backend or tests the system.
// - serialdevice.h: the serial device under the port (open exclusively, configure, read and
//   write without blocking, the wait handle). notifierwait.h: the one blocking wait, on the
//   receive notifier's thread; wakeevent.h ends it from any thread.
// - logfile.h, profilefileio.h, settingslocation.h: the log file and the settings file,
//   written so that a crash never leaves half a file. wholefile.h: a file written in one
//   go (a saved screen picture), never waiting on a pipe.
// - serialdevicelist.h, devicediagnosis.h: what the system tells about serial devices,
//   without opening them. consoleoutput.h: where --help prints. processsignals.h: the
//   process's answer to signals, set once at start. keyrepeat.h: a held key repeats as
//   presses only, on X11 as elsewhere.
// Calls come from the thread that owns the object (the user-interface thread, the port's
// owner) unless a header says otherwise; only WaitForPortEvents blocks without bound.
// The serial device, the notifier's wait and the device diagnosis give their errors as a
// PlatformError, the code with its numbering (errno, GetLastError, a network port's own);
// systemerror.h puts it into words, so a code is never read in another system's numbering.
// The file services hand back the system's bare code, which only their own *ErrorText reads.

#include "platform/consoleoutput.h"
#include "platform/devicediagnosis.h"
#include "platform/keyrepeat.h"
#include "platform/logfile.h"
#include "platform/notifierwait.h"
#include "platform/platformerror.h"
#include "platform/processsignals.h"
#include "platform/profilefileio.h"
#include "platform/serialdevice.h"
#include "platform/serialdevicelist.h"
#include "platform/settingslocation.h"
#include "platform/systemerror.h"
#include "platform/wakeevent.h"
#include "platform/wholefile.h"
