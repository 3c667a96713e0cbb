#pragma once
// What the port needs from the operating system, and nothing more. CSerialPort holds
// the rules (states, configuration, the write time-out); a backend only does the calls.
// Calls that can fail return 0 or an errno value; Read and Write return -1 with errno set.

#include "link/dcb.h"

#include <cstddef>
#include <string>

class ISerialDevice
{
public:
    virtual ~ISerialDevice() = default;
    // Opens the device for exclusive, non-blocking use.
    virtual int Open(const std::string &strPath) = 0;
    // Applies speed, framing and flow control; also drives DTR and RTS inactive.
    virtual int Configure(const DCB &dcb) = 0;
    // Overwrites the fields the driver holds (speed, framing, flow control, XON/XOFF) with its values.
    virtual int ReadConfig(DCB &dcb) = 0;
    // Bytes taken (> 0), 0 when nothing has arrived, -1 when the device failed or went away.
    virtual long Read(char *pBuf, size_t nMax) = 0;
    // Bytes the device took at once (0 when it takes none now), -1 on failure.
    virtual long Write(const char *pData, size_t nLength) = 0;
    // Discards what the driver holds in its input and/or output buffer.
    virtual int Purge(bool bInput, bool bOutput) = 0;
    // Restores the settings found at Open and closes; the device is released even on failure.
    virtual int Close() = 0;
    // The descriptor to wait on for readiness; -1 when closed or not pollable.
    virtual int GetFd() const = 0;
};
