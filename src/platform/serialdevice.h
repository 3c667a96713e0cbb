#pragma once
// What the port needs from the operating system, and nothing more. CSerialPort holds
// the rules (states, configuration, the write time-out); a backend only does the calls.
// Calls that can fail return a PlatformError (none on success); Read and Write return -1
// and leave the error in LastError().

#include "platform/dcb.h"
#include "platform/platformerror.h"
#include "platform/wakeevent.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Readiness of the device, as the receive notifier's wait reports it.
inline constexpr unsigned WAIT_READABLE = 1;
inline constexpr unsigned WAIT_WRITABLE = 2;
inline constexpr unsigned WAIT_HANGUP = 4;

class ISerialDevice
{
public:
    virtual ~ISerialDevice() = default;
    // Opens the device for exclusive, non-blocking use.
    virtual PlatformError Open(const std::string &strPath) = 0;
    // Applies speed, framing and flow control; also drives DTR and RTS inactive.
    virtual PlatformError Configure(const DCB &dcb) = 0;
    // Overwrites the fields the driver holds (speed, framing, flow control, XON/XOFF) with its values.
    virtual PlatformError ReadConfig(DCB &dcb) = 0;
    // Bytes taken (> 0), 0 when nothing has arrived, -1 when the device failed or went away.
    virtual long Read(char *pBuf, size_t nMax) = 0;
    // Bytes the device took (0 when it takes none now), -1 on failure.
    virtual long Write(const char *pData, size_t nLength) = 0;
    // Discards what the driver holds in its input and/or output buffer.
    virtual PlatformError Purge(bool bInput, bool bOutput) = 0;
    // Restores the settings found at Open and closes; the device is released even on failure.
    virtual PlatformError Close() = 0;
    // The error of the last failed Read, Write or EndWait.
    virtual PlatformError LastError() const = 0;

    // The notifier's wait on the device, both called under the port's lock. BeginWait
    // gives the handle that signals the wanted readiness (WAIT_READABLE, WAIT_WRITABLE),
    // NO_WAIT_HANDLE when there is nothing to wait on. EndWait turns what the wait
    // reported into readiness; WAIT_HANGUP (with LastError set) when the device is gone.
    virtual WaitHandle BeginWait(unsigned nWant) = 0;
    virtual unsigned EndWait(unsigned nReported) = 0;
    // A handle the port's owner may watch for readability and then Read on its own thread:
    // ready whenever the device holds bytes Read has not handed out. NO_WAIT_HANDLE when only
    // the notifier's wait reads the device (its input is buffered, or the wait is overlapped).
    virtual WaitHandle OwnerReadHandle() const { return NO_WAIT_HANDLE; }

    // A network device's Open waits for the server: set from any thread, this ends that
    // wait (true) or clears the request for the next Open (false).
    virtual void SetOpenCancelled(bool) {}
    // The device's own words for an error it returned; empty when the system's words apply.
    virtual std::string DescribeError(const PlatformError &) const { return {}; }
    // What the device reported beside its bytes (a server that changed a setting).
    virtual std::vector<std::string> TakeNotes() { return {}; }
};

// The backend of the platform the program was built for.
std::unique_ptr<ISerialDevice> CreatePlatformSerialDevice();
// That backend, or a network port for "rfc2217://" and "socket://" paths, chosen at Open.
std::unique_ptr<ISerialDevice> CreatePathSerialDevice();

// The device that port number N opens when the settings name none:
// "/dev/ttyS<N-1>" on POSIX, "\\.\COM<N>" on Windows.
std::string DefaultDevicePath(int nPortNumber);
