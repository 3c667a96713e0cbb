/*
 * Words the state of a serial line for the user. Both text functions read line settings in the
 * form "57600,N,8,1" with sscanf and name the handshake through HandshakeName. LinkStateText
 * describes the port as set, while DriverTakenText compares the wanted settings with those taken
 * and speaks only of the differences.
 */
#include "app/linkstatetext.h"

#include "platform/networkaddress.h"

#include <cstdio>

// The value 3 stands for 1 and 2 together. Zero and any unknown value read as no handshake.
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

namespace {

struct CLine
{
    unsigned nBaud = 0;
    char chParity = 'N';
    int nDataBits = 8;
    int nStopBits = 1;
};

// True only if all four fields were read. After a failure line may be partly overwritten and
// should not be used.
bool ParseLine(const std::string &strLine, CLine &line)
{
    return std::sscanf(strLine.c_str(), "%u,%c,%d,%d", &line.nBaud, &line.chParity, &line.nDataBits,
                       &line.nStopBits) == 4;
}

} // namespace

// Builds two lists side by side, what the driver uses and what it refused. Wanted "57600,N,8,1"
// against taken "38400,E,8,1" with equal handshakes gives "38400 8E1" and "57600 baud, parity N",
// joined into one sentence.
std::string DriverTakenText(const std::string &strWanted, int nWantedHandshake, const std::string &strTaken,
                            int nTakenHandshake)
{
    CLine wanted, taken;
    // Settings that cannot be read give an empty text, the same answer as no difference.
    if (!ParseLine(strWanted, wanted) || !ParseLine(strTaken, taken))
        return {};
    std::string strGot, strRefused;
    const auto add = [](std::string &str, const std::string &strPart, const char *pszGlue) {
        str += (str.empty() ? "" : pszGlue) + strPart;
    };
    if (taken.nBaud != wanted.nBaud) {
        add(strGot, std::to_string(taken.nBaud), " ");
        add(strRefused, std::to_string(wanted.nBaud) + " baud", ", ");
    }
    // One difference in parity, data bits or stop bits shows the whole group as taken, since "8E1"
    // is read as a unit, but the refusals name only the parts that differ.
    if (taken.chParity != wanted.chParity || taken.nDataBits != wanted.nDataBits ||
        taken.nStopBits != wanted.nStopBits) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%d%c%d", taken.nDataBits, taken.chParity, taken.nStopBits);
        add(strGot, sz, " ");
        if (taken.chParity != wanted.chParity)
            add(strRefused, std::string("parity ") + wanted.chParity, ", ");
        if (taken.nDataBits != wanted.nDataBits)
            add(strRefused, std::to_string(wanted.nDataBits) + " data bits", ", ");
        if (taken.nStopBits != wanted.nStopBits)
            add(strRefused,
                std::to_string(wanted.nStopBits) + (wanted.nStopBits == 1 ? " stop bit" : " stop bits"),
                ", ");
    }
    if (nTakenHandshake != nWantedHandshake) {
        add(strGot, HandshakeName(nTakenHandshake), ", ");
        add(strRefused, HandshakeName(nWantedHandshake), ", ");
    }
    return strRefused.empty() ? std::string() : strGot + " \u2014 the driver does not take " + strRefused;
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
    // If the settings do not have this form, strLine keeps them unchanged, so the user still sees
    // something.
    if (std::sscanf(strLineSettings.c_str(), "%u,%c,%d,%d", &nBaud, &chParity, &nDataBits, &nStopBits) == 4) {
        char sz[48];
        std::snprintf(sz, sizeof sz, "%u %d%c%d", nBaud, nDataBits, chParity, nStopBits);
        strLine = sz;
    }
    return strPort + strLine + " \u00B7 " + HandshakeName(nHandshake);
}
