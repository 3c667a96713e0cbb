#pragma once
// One TCP connection to a serial server, non-blocking: POSIX sockets on Linux, Winsock on
// Windows. The name is looked up on a thread of its own, so an Open that is cancelled or
// runs out of time returns at once even while the system's resolver still waits.
// Errors come back as the system's codes, or as the NET_* codes below for what the
// system has none of its own for; NetworkErrorText says either in plain words.

#include "platform/wakeevent.h"

#include <chrono>
#include <cstddef>
#include <string>

inline constexpr int NET_NAME_NOT_FOUND = 0x4E540001;     // the host name is unknown
inline constexpr int NET_NAME_LOOKUP_FAILED = 0x4E540002; // no name server answered
inline constexpr int NET_TIMED_OUT = 0x4E540003;          // no answer within the open's time limit
inline constexpr int NET_CLOSED = 0x4E540004;             // the server closed the connection
inline constexpr int NET_CANCELLED = 0x4E540005;          // the user cancelled the open
inline constexpr int NET_NOT_RFC2217 = 0x4E540006;        // the server refused serial port control

std::string NetworkErrorText(int nCode);
// The system's socket codes in plain words (per platform; NetworkErrorText uses it).
std::string SocketErrorText(int nCode);

class CTcpSocket
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    CTcpSocket();
    ~CTcpSocket();
    CTcpSocket(const CTcpSocket &) = delete;
    CTcpSocket &operator=(const CTcpSocket &) = delete;

    // Looks the host up and connects before tDeadline; evCancel, set from any thread, ends
    // the attempt with NET_CANCELLED. 0 or an error code.
    int Connect(const std::string &strHost, const std::string &strPort, TimePoint tDeadline,
                CWakeEvent &evCancel);
    // Until bytes (or the end) can be read: 0, NET_TIMED_OUT, NET_CANCELLED or an error.
    int WaitReadable(TimePoint tDeadline, CWakeEvent &evCancel);
    // Bytes taken, 0 when none can be taken now, -1 (LastError) on failure.
    long Send(const char *pData, size_t nLength);
    // Bytes read, 0 when nothing has come, -1 when the connection failed or the server
    // closed it (LastError NET_CLOSED).
    long Receive(char *pBuf, size_t nMax);
    // The receive notifier's wait on the connection, as ISerialDevice's.
    WaitHandle BeginWait(unsigned nWant);
    unsigned EndWait(unsigned nReported);
    void Close();
    bool IsOpen() const;
    int LastError() const { return m_nLastError; }

private:
    long Failed(int nErr);

    std::intptr_t m_socket;
    WaitHandle m_hEvent = NO_WAIT_HANDLE; // Windows: the socket's event object
    bool m_bPeerClosed = false;           // Windows: the end was reported (once only)
    int m_nLastError = 0;
};
