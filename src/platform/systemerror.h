#pragma once
// Error codes as the platform gives them: errno values on POSIX, Win32 error codes
// (GetLastError) on Windows. The portable code names the few it tests for by these
// constants and turns every code into words with SystemErrorText.

#include "platform/platformerror.h"

#include <string>

extern const int SYSERR_TIMED_OUT;        // a write did not finish in time
extern const int SYSERR_IO;               // the device failed or went away
extern const int SYSERR_INVALID_ARGUMENT; // the driver refused a setting
extern const int SYSERR_NO_SPACE;         // the medium is full
extern const int SYSERR_NOT_FOUND;        // no such file or device
extern const int SYSERR_ACCESS_DENIED;    // our user may not open it
extern const int SYSERR_IS_FOLDER;        // the path names a folder
extern const int SYSERR_NOT_SERIAL;       // the path names something that is no serial line

// The code in plain words, lower case, no full stop: "permission denied".
std::string SystemErrorText(int nCode);

// A system's sentence ("Permission denied.\r\n") as one of ours ("permission denied");
// "error <code>" when there is none.
std::string SystemPhrase(std::string strSentence, int nCode);

// The same for a serial port, with a hint where the user can do something about it.
// pszCall names the failed operation ("open", "read", ...): some codes mean one thing
// when opening and another on a port that is open. An error of another numbering than
// the system's is only its number.
std::string DescribePortError(const PlatformError &error, const char *pszCall);
