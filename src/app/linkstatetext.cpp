#include "app/linkstatetext.h"

#include "platform/networkaddress.h"

#include <cstdio>

const char *HandshakeName(int nHandshake)
{
    switch (nHandshake) {
    case 1:
        return "XON/XOFF";
    case 2:
        return "RTS/CTS";
    case 3:
        return "XON/XOFF and RTS/CTS";
    default:
        return "no handshake";
    }
}

std::string LinkStateText(int nPortNumber, const std::string &strDevice, const std::string &strLineSettings,
                          int nHandshake)
{
    const std::string strPort = "Com" + std::to_string(nPortNumber) + " \u2192 " + strDevice + " \u00B7 ";
    // A raw TCP port passes bytes only; the line is whatever the server was set up with.
    if (ParseNetworkAddress(strDevice).kind == NetworkKind::RawSocket)
        return strPort + "the server's line settings apply";
    // The port's own format, "%u,%c,%d,%d"; shown the way terminals show it, "57600 8N1".
    unsigned nBaud = 0;
    char chParity = 'N';
    int nDataBits = 8;
    int nStopBits = 1;
    std::string strLine = strLineSettings;
    if (std::sscanf(strLineSettings.c_str(), "%u,%c,%d,%d", &nBaud, &chParity, &nDataBits, &nStopBits) == 4) {
        char sz[48];
        std::snprintf(sz, sizeof sz, "%u %d%c%d", nBaud, nDataBits, chParity, nStopBits);
        strLine = sz;
    }
    return strPort + strLine + " \u00B7 " + HandshakeName(nHandshake);
}
