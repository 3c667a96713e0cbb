#include "app/linkstatetext.h"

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
    return "Com" + std::to_string(nPortNumber) + " \u2192 " + strDevice + " \u00B7 " + strLine + " \u00B7 " +
           HandshakeName(nHandshake);
}
