#pragma once
// A serial port served on the network, named where a device path goes:
// "rfc2217://HOST:PORT" (Telnet with serial port control) or "socket://HOST:PORT" (the
// bytes as they are, the server's line settings apply). HOST is a name, an IPv4 address
// or an IPv6 address in brackets.

#include <string>

enum class NetworkKind
{
    None,
    Rfc2217,
    RawSocket
};

struct CNetworkAddress
{
    NetworkKind kind = NetworkKind::None;
    std::string strHost; // without brackets
    std::string strPort; // decimal, 1..65535
};

// kind None when strPath is no network address; then strError says what is wrong with one
// that starts like it ("rfc2217://bench7" has no port), empty for a plain device path.
CNetworkAddress ParseNetworkAddress(const std::string &strPath, std::string *pError = nullptr);

// Whether strPath names a network port at all (by its scheme), well formed or not.
bool IsNetworkDevicePath(const std::string &strPath);
