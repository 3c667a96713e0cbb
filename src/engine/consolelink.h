#pragma once
// The open device console as the link engine sees it. The console dialog implements
// it; the engine holds a pointer (SetConsole) that is null while no console is open.

#include <string>

class IConsoleLink
{
public:
    virtual ~IConsoleLink() = default;
    // strLine: the device line without CR/LF. strReply holds "U" on entry and the
    // reply letter on return; the caller appends CR LF and sends it.
    virtual void OnDeviceCommand(const std::string &strLine, std::string &strReply) = 0;
    // End the console with a string-table message; only the first call counts.
    virtual void EndWithError(int nStringId) = 0;
};
