#include "app/failuredetail.h"

#include "engine/linkengine.h"
#include "platform/devicediagnosis.h"
#include "platform/networkaddress.h"

#include <cstdio>

std::string PortLabel(int nPortNumber, const std::string &strDevice)
{
    char szPort[32];
    std::snprintf(szPort, sizeof szPort, "Com%d", nPortNumber);
    return std::string(szPort) + " (" + strDevice + ")";
}

std::string PortOpenFailureDetail(const CPortError &error)
{
    if (!error.sysError.IsError())
        return error.strPath;
    std::string strReason;
    // Only the open itself can be refused by owner or holder; a later step failing
    // (configuring a device that is no serial port) has nothing more to say.
    if (error.strCall == "open" && !IsNetworkDevicePath(error.strPath))
        strReason = DiagnosePortOpenFailure(error.strPath, error.sysError);
    if (strReason.empty())
        strReason = error.strReason;
    return error.strPath + ": " + strReason;
}

std::string ReopenFailureReason(const CPortError &error)
{
    return error.strReason.empty() ? PortOpenFailureDetail(error) : error.strReason;
}

std::string LinkErrorDetail(int nLinkFault, const CPortError &error)
{
    char szText[160];
    switch (nLinkFault) {
    case LINK_FAULT_NO_ANSWER:
        // Every request of the console waits 1000 ms, keyboard reports as the handshake's.
        std::snprintf(szText, sizeof szText,
                      "the device stopped answering: %d requests in a row got no reply within 1 s",
                      CLinkEngine::MAX_REPLY_TIMEOUTS + 1);
        return szText;
    default:
        if (error.sysError.IsError())
            return error.strCall + " failed: " + error.strReason;
        return "the port was closed";
    }
}
