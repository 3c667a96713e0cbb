#pragma once
// Tells when a device that went away may be back, the way the system announces it: on
// Linux a udev monitor for tty devices and an inotify watch of the path's folder (ptys and
// symlinks, which udev does not announce); on Windows the ports' device-change
// notifications. The owner waits on GetHandle (a descriptor on Linux, an event HANDLE on
// Windows) with its own event loop, then calls TakeChanges. Every call comes from the
// owner's thread; nothing here opens the device.

#include "platform/platformerror.h"
#include <cstdint>

#include <memory>
#include <string>

class IDeviceWatch
{
public:
    using Handle = std::intptr_t;
    static constexpr Handle NO_HANDLE = -1;

    virtual ~IDeviceWatch() = default;
    // Watches for strPath from now on (an earlier watch ends). An error when nothing can be
    // watched; the owner then has only its retry timer.
    virtual PlatformError Watch(const std::string &strPath) = 0;
    virtual void Stop() = 0;
    // Ready when something changed since the last TakeChanges; NO_HANDLE while nothing is watched.
    virtual Handle GetHandle() const = 0;
    // Empties what the handle announced; true when something changed.
    virtual bool TakeChanges() = 0;
    // False when the system announces nothing for the watched path (a pty, a COM port
    // that Wine maps to a Unix device): the owner must look on a timer.
    virtual bool Announces() const = 0;
    // Whether something is at the path now (a symlink must lead somewhere).
    virtual bool Exists(const std::string &strPath) const = 0;
    // What tells this device from another that takes the same path: the
    // /dev/serial/by-id name of a USB adapter, the COM name on Windows; empty when the
    // system keeps no such name for it.
    virtual std::string Identity(const std::string &strPath) const = 0;
};

// The backend of the platform the program was built for. strIdFolder replaces
// /dev/serial/by-id (tests); Windows ignores it.
std::unique_ptr<IDeviceWatch> CreatePlatformDeviceWatch(const std::string &strIdFolder = {});
