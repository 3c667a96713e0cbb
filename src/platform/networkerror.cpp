/*
 * Puts a network error code into words for the user: the NET_* codes listed here have fixed texts,
 * and any other code is passed on to SocketErrorText.
 */
#include "platform/tcpsocket.h"

std::string NetworkErrorText(int nCode)
{
    switch (nCode) {
    case NET_NAME_NOT_FOUND:
        return "host name not found";
    case NET_NAME_LOOKUP_FAILED:
        return "the host name could not be looked up (no name server answered)";
    case NET_TIMED_OUT:
        return "no answer from the server within 5 s";
    case NET_CLOSED:
        return "the server closed the connection";
    case NET_CANCELLED:
        return "cancelled";
    case NET_NOT_RFC2217:
        return "the server refused serial port control (RFC 2217); for a plain TCP port use socket://";
    default:
        return SocketErrorText(nCode);
    }
}
