/*
 * Splits a network port's path into kind, host and port, or says in words why it can't.
 * ParseNetworkAddress takes the scheme off, rejects anything after the port, separates host from
 * port and checks each; every failure goes through Fail. IsNetworkDevicePath tests the scheme
 * alone, so a malformed address still counts as a network path and gets its error text from the
 * parser.
 */
#include "platform/networkaddress.h"

#include <cctype>

namespace {
constexpr const char *RFC2217_SCHEME = "rfc2217://";
constexpr const char *SOCKET_SCHEME = "socket://";

// Only str is lowered, so pszPrefix must be in lower case already.
bool StartsWithNoCase(const std::string &str, const char *pszPrefix)
{
    size_t i = 0;
    for (; pszPrefix[i]; ++i)
        if (i >= str.size() ||
            std::tolower(static_cast<unsigned char>(str[i])) != static_cast<unsigned char>(pszPrefix[i]))
            return false;
    return true;
}

// The empty result has kind None, so a half-filled address never reaches the caller.
CNetworkAddress Fail(std::string *pError, const std::string &strText)
{
    if (pError)
        *pError = strText;
    return {};
}
} // namespace

bool IsNetworkDevicePath(const std::string &strPath)
{
    return StartsWithNoCase(strPath, RFC2217_SCHEME) || StartsWithNoCase(strPath, SOCKET_SCHEME);
}

CNetworkAddress ParseNetworkAddress(const std::string &strPath, std::string *pError)
{
    if (pError)
        pError->clear();
    CNetworkAddress address;
    std::string strRest;
    if (StartsWithNoCase(strPath, RFC2217_SCHEME)) {
        address.kind = NetworkKind::Rfc2217;
        strRest = strPath.substr(std::char_traits<char>::length(RFC2217_SCHEME));
    } else if (StartsWithNoCase(strPath, SOCKET_SCHEME)) {
        address.kind = NetworkKind::RawSocket;
        strRest = strPath.substr(std::char_traits<char>::length(SOCKET_SCHEME));
    } else {
        // No error text here: a path without either scheme is a plain device path, not a mistake.
        return {};
    }
    // pySerial's forms may carry options after the port ("?logging=debug"); none are ours.
    const size_t nOptions = strRest.find_first_of("?/");
    if (nOptions != std::string::npos)
        return Fail(pError, "\"" + strRest.substr(nOptions) + "\" after the port is not understood");

    size_t nColon;
    // "[::1]:4000" has its bracket closed at 4, which gives the host "::1", the colon at 5 and the
    // port "4000".
    if (!strRest.empty() && strRest[0] == '[') {
        const size_t nClose = strRest.find(']');
        if (nClose == std::string::npos)
            return Fail(pError, "the IPv6 address has no closing \"]\"");
        address.strHost = strRest.substr(1, nClose - 1);
        if (nClose + 1 >= strRest.size() || strRest[nClose + 1] != ':')
            return Fail(pError, "no port after the host (HOST:PORT)");
        nColon = nClose + 1;
    } else {
        // Searching from the end takes the last colon as the separator; one still left in the host
        // means an IPv6 address without brackets, as in "::1:4000".
        nColon = strRest.rfind(':');
        if (nColon == std::string::npos)
            return Fail(pError, "no port after the host (HOST:PORT)");
        address.strHost = strRest.substr(0, nColon);
        if (address.strHost.find(':') != std::string::npos)
            return Fail(pError, "an IPv6 address goes in brackets: [" + address.strHost + "]:PORT");
    }
    if (address.strHost.empty())
        return Fail(pError, "no host before the port");
    for (const char ch : address.strHost)
        if (std::isspace(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) < 0x20)
            return Fail(pError, "the host contains a blank or a control character");
    address.strPort = strRest.substr(nColon + 1);
    unsigned long nPort = 0;
    for (const char ch : address.strPort) {
        // Testing nPort before it grows keeps a long row of digits from overflowing: "999999"
        // stops at its sixth digit, when nPort is 99999. A value passed by the last digit is
        // caught after the loop.
        if (!std::isdigit(static_cast<unsigned char>(ch)) || nPort > 65535)
            return Fail(pError, "the port \"" + address.strPort + "\" is not a number from 1 to 65535");
        nPort = nPort * 10 + static_cast<unsigned long>(ch - '0');
    }
    if (address.strPort.empty() || nPort < 1 || nPort > 65535)
        return Fail(pError, "the port \"" + address.strPort + "\" is not a number from 1 to 65535");
    // Written back from the number, so leading zeros go: "0023" becomes "23".
    address.strPort = std::to_string(nPort);
    return address;
}
