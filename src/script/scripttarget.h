#pragma once
// The open console a script works, as the script engine sees it: the screen it reads,
// the link its key reports go out on, and whether the console has ended. The window's
// console dialog and the console of a run without a window both offer it.

#include <cstdint>
#include <string>

class CCommLog;
class CDeviceScreen;
class CLinkEngine;
class IClock;

class IScriptTarget
{
public:
    virtual ~IScriptTarget() = default;
    virtual const CDeviceScreen &Screen() const = 0;
    virtual std::string Title() const = 0;
    virtual CLinkEngine &Link() = 0;
    virtual CCommLog &Log() = 0;
    virtual const IClock &Clock() const = 0;
    // Queues one key report the way the console queues the user's; false when the queue
    // refused it.
    virtual bool QueueKeyReport(const std::string &strText) = 0;
    // Whether the console still runs; for an end, strReason says why in the program's words.
    // After the device has left a script may still finish what needs no device.
    enum class State
    {
        Open,
        DeviceLeft, // the device ended the console
        Failed,     // the link failed, or the console was closed
    };
    virtual State ConsoleState(std::string &strReason) const = 0;
    // When the device last sent a line of its own (by Clock()); -1 for never.
    virtual long LastDeviceLineMs() const = 0;
    // The colours a cell of the default colour (-1) is painted with, 0x00BBGGRR.
    virtual int32_t DefaultTextColor() const = 0;
    virtual int32_t DefaultBackColor() const = 0;
    // The device went away and the console waits for it to return: keys wait with it.
    virtual bool IsDeviceAway() const { return false; }
    // How often the device was reconnected during the run.
    virtual int Reconnects() const { return 0; }
};
