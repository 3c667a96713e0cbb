#pragma once
// The serial devices the system has now, for the settings dialog's device list, and
// what can be told about one device without opening it (opening a port drives its
// modem lines, which resets some boards). One backend per system.

#include <string>
#include <vector>

struct CSerialDeviceInfo
{
    std::string strPath;         // what the port opens
    std::string strDescription;  // what the system says of it; may be empty
    bool bSystemConsole = false; // the kernel's console runs there; set by the caller that asks
};

// Stable names first (/dev/serial/by-id/...), then /dev/ttyUSB*, /dev/ttyACM* and the
// /dev/ttyS* that have a UART behind them, each group in number order. strRoot stands
// in for "/" (a test's fixture folder); the paths listed begin with it. On Windows the
// COM ports present, as "\\.\COMn", and strRoot is not used.
std::vector<CSerialDeviceInfo> ListSerialDevices(const std::string &strRoot = {});

enum class DeviceAccess
{
    Missing,
    Present,   // there, and we may open it
    NoAccess,  // there, but our user may not read and write it
    InUse,     // another program holds it (an exclusive lock)
    Folder,    // the path names a folder
    NotSerial, // a file, a pipe or a device that is no terminal line
};

// Whether the path names a serial line, asked before anything opens it (opening a FIFO
// releases its writer, and some devices act on open): 0, or the code the open would
// fail with ("the path is a folder", "not a serial device", or why the path is missing).
int CheckSerialDeviceNode(const std::string &strPath);

// Whether the device is there and free; where the system can tell, *pstrHolder gets the
// program holding it ("picocom (pid 4711)").
DeviceAccess ProbeSerialDevice(const std::string &strPath, std::string *pstrHolder = nullptr);
