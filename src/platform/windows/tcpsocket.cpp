/*
 * Connects to a TCP server by name and exchanges bytes with it without blocking in a send or
 * receive. Connect resolves the name, tries the addresses in turn and leaves one socket and one
 * event in the object. After that a caller blocks in WaitReadable, or waits on the handle from
 * BeginWait and passes the outcome to EndWait. Reading Winsock's event record also clears it, so
 * the waits poll the socket as well and keep a seen end of stream in m_bPeerClosed until Close.
 * Send and Receive return 0 when the socket isn't ready, and -1 with m_nLastError set on failure.
 */
#include "platform/windows/windowsapi.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/serialdevice.h"
#include "platform/systemerror.h"
#include "platform/tcpsocket.h"

#include <memory>
#include <mutex>
#include <thread>

namespace {
constexpr std::intptr_t NO_SOCKET = static_cast<std::intptr_t>(INVALID_SOCKET);

// Winsock is started once for the process and left running until it ends.
bool StartWinsock()
{
    // A static local is initialised once even when threads race here; a failed start is remembered
    // too and not tried again.
    static const bool bStarted = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return bStarted;
}

SOCKET Native(std::intptr_t s)
{
    return static_cast<SOCKET>(s);
}

HANDLE NativeEvent(WaitHandle h)
{
    return reinterpret_cast<HANDLE>(h);
}

// The lookup's result, shared with its thread: whoever finishes last frees it.
struct CLookup
{
    std::mutex mutex;
    CWakeEvent evDone;
    int nResult = 0;
    addrinfo *pList = nullptr;
    ~CLookup()
    {
        if (pList)
            ::freeaddrinfo(pList);
    }
};

int LookupError(int nGai)
{
    switch (nGai) {
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSANO_RECOVERY:
        return NET_NAME_NOT_FOUND;
    default:
        return NET_NAME_LOOKUP_FAILED;
    }
}

DWORD MillisecondsLeft(CTcpSocket::TimePoint tDeadline)
{
    // The cast drops fractions: 1500.7 ms left gives 1500, and 0.7 ms gives 0. A deadline already
    // past also gives 0, so the wait only checks the handles' present state.
    const auto nLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now())
            .count();
    return nLeft > 0 ? static_cast<DWORD>(nLeft) : 0;
}

// Until hEvent is set, the deadline or the cancel: 0, NET_TIMED_OUT, NET_CANCELLED or a code.
int WaitFor(HANDLE hEvent, CTcpSocket::TimePoint tDeadline, CWakeEvent &evCancel)
{
    // The cancel comes first because the lowest signalled index is the one returned: when both are
    // set, the cancel wins.
    const HANDLE handles[2] = {NativeEvent(evCancel.GetHandle()), hEvent};
    switch (::WaitForMultipleObjects(2, handles, FALSE, MillisecondsLeft(tDeadline))) {
    case WAIT_OBJECT_0:
        return NET_CANCELLED;
    case WAIT_OBJECT_0 + 1:
        return 0;
    case WAIT_TIMEOUT:
        return NET_TIMED_OUT;
    default:
        return static_cast<int>(::GetLastError());
    }
}

bool HasBytes(SOCKET s)
{
    // A closed connection has no bytes queued either, so callers must test m_bPeerClosed
    // separately.
    u_long nQueued = 0;
    return ::ioctlsocket(s, FIONREAD, &nQueued) == 0 && nQueued > 0;
}

bool IsWritable(SOCKET s)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // A zero time-out makes select a poll that returns at once.
    timeval tv{};
    return ::select(0, nullptr, &set, nullptr, &tv) == 1;
}
} // namespace

std::string SocketErrorText(int nCode)
{
    switch (nCode) {
    case WSAECONNREFUSED:
        return "connection refused (no server listens on that port)";
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return "the connection was reset by the server";
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
        return "the host cannot be reached";
    default:
        return SystemErrorText(nCode);
    }
}

CTcpSocket::CTcpSocket() : m_socket(NO_SOCKET) {}

CTcpSocket::~CTcpSocket()
{
    Close();
}

bool CTcpSocket::IsOpen() const
{
    return m_socket != NO_SOCKET;
}

void CTcpSocket::Close()
{
    // Resetting each member makes a second Close harmless and lets Connect start again on the same
    // object.
    if (m_socket != NO_SOCKET)
        ::closesocket(Native(m_socket));
    m_socket = NO_SOCKET;
    if (m_hEvent != NO_WAIT_HANDLE)
        ::WSACloseEvent(NativeEvent(m_hEvent));
    m_hEvent = NO_WAIT_HANDLE;
    m_bPeerClosed = false;
}

int CTcpSocket::Connect(const std::string &strHost, const std::string &strPort, TimePoint tDeadline,
                        CWakeEvent &evCancel)
{
    Close();
    if (!StartWinsock())
        return static_cast<int>(::WSAGetLastError());
    auto pLookup = std::make_shared<CLookup>();
    // getaddrinfo can't be interrupted, so it runs on a detached thread. That thread has its own
    // copies of the strings and a share of the result, so Connect may return on a time-out or
    // cancel while the lookup still runs.
    std::thread([pLookup, strHost, strPort] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *pList = nullptr;
        const int nGai = ::getaddrinfo(strHost.c_str(), strPort.c_str(), &hints, &pList);
        std::lock_guard lock(pLookup->mutex);
        pLookup->nResult = nGai ? LookupError(nGai) : 0;
        pLookup->pList = pList;
        pLookup->evDone.Set();
    }).detach();
    if (const int nErr = WaitFor(NativeEvent(pLookup->evDone.GetHandle()), tDeadline, evCancel))
        return nErr;
    // Declared after pLookup, so the mutex is unlocked before this share, perhaps the last, is
    // dropped and destroys it.
    std::lock_guard lock(pLookup->mutex);
    if (pLookup->nResult)
        return pLookup->nResult;

    // Stands only if the list is empty; otherwise the last address tried decides the error.
    int nErr = NET_NAME_NOT_FOUND;
    for (const addrinfo *p = pLookup->pList; p; p = p->ai_next) {
        const SOCKET s = ::WSASocketW(p->ai_family, p->ai_socktype, p->ai_protocol, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            nErr = static_cast<int>(::WSAGetLastError());
            continue;
        }
        const WSAEVENT hEvent = ::WSACreateEvent();
        // One selection for the socket's whole life; it also makes the socket non-blocking.
        if (hEvent == WSA_INVALID_EVENT ||
            ::WSAEventSelect(s, hEvent, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE)) {
            nErr = static_cast<int>(::WSAGetLastError());
        } else {
            nErr = ::connect(s, p->ai_addr, static_cast<int>(p->ai_addrlen)) == 0
                       ? 0
                       : static_cast<int>(::WSAGetLastError());
            // WSAEWOULDBLOCK means the connect is still under way. A wake without FD_CONNECT puts
            // that code back and waits again; a refusal, say WSAECONNREFUSED, ends the loop and
            // leads to the next address.
            while (nErr == WSAEWOULDBLOCK) {
                if ((nErr = WaitFor(hEvent, tDeadline, evCancel)))
                    break;
                WSANETWORKEVENTS events{};
                if (::WSAEnumNetworkEvents(s, hEvent, &events)) {
                    nErr = static_cast<int>(::WSAGetLastError());
                    break;
                }
                // The call above has cleared the record, so a close that arrives along with the
                // connect must be kept here.
                if (events.lNetworkEvents & FD_CLOSE)
                    m_bPeerClosed = true;
                nErr =
                    (events.lNetworkEvents & FD_CONNECT) ? events.iErrorCode[FD_CONNECT_BIT] : WSAEWOULDBLOCK;
            }
        }
        if (!nErr) {
            const BOOL bOn = TRUE;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&bOn), sizeof bOn);
            // Only a connected socket and its event pass to the object; a failed attempt's handles
            // are closed below.
            m_socket = static_cast<std::intptr_t>(s);
            m_hEvent = reinterpret_cast<WaitHandle>(hEvent);
            return 0;
        }
        ::closesocket(s);
        if (hEvent != WSA_INVALID_EVENT)
            ::WSACloseEvent(hEvent);
        m_bPeerClosed = false;
        // The deadline and the cancel cover the whole call, not one address, so no further address
        // is tried.
        if (nErr == NET_CANCELLED || nErr == NET_TIMED_OUT)
            return nErr;
    }
    return nErr;
}

int CTcpSocket::WaitReadable(TimePoint tDeadline, CWakeEvent &evCancel)
{
    // A readiness reported while connecting is not reported again: look first.
    while (!m_bPeerClosed && !HasBytes(Native(m_socket))) {
        if (const int nErr = WaitFor(NativeEvent(m_hEvent), tDeadline, evCancel))
            return nErr;
        WSANETWORKEVENTS events{};
        if (::WSAEnumNetworkEvents(Native(m_socket), NativeEvent(m_hEvent), &events))
            return static_cast<int>(::WSAGetLastError());
        // The end counts as readable: the caller then learns of it from Receive, after any bytes
        // still queued.
        if (events.lNetworkEvents & FD_CLOSE)
            m_bPeerClosed = true;
        if (events.lNetworkEvents & FD_READ)
            return 0;
    }
    return 0;
}

long CTcpSocket::Failed(int nErr)
{
    m_nLastError = nErr;
    return -1;
}

long CTcpSocket::Send(const char *pData, size_t nLength)
{
    // send takes an int length: 3,000,000,000 bytes are cut to 2,147,483,647. Fewer may be
    // accepted, so the caller must go on from the returned count.
    const int nChunk = nLength > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nLength);
    const int n = ::send(Native(m_socket), pData, nChunk, 0);
    if (n != SOCKET_ERROR)
        return n;
    const int nErr = ::WSAGetLastError();
    return nErr == WSAEWOULDBLOCK ? 0 : Failed(nErr);
}

long CTcpSocket::Receive(char *pBuf, size_t nMax)
{
    const int nChunk = nMax > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nMax);
    const int n = ::recv(Native(m_socket), pBuf, nChunk, 0);
    if (n > 0)
        return n;
    // recv gives 0 at the orderly end of the stream, but also for an empty buffer, so nMax must be
    // above 0.
    if (n == 0)
        return Failed(NET_CLOSED);
    const int nErr = ::WSAGetLastError();
    return nErr == WSAEWOULDBLOCK ? 0 : Failed(nErr);
}

WaitHandle CTcpSocket::BeginWait(unsigned nWant)
{
    if (m_socket == NO_SOCKET)
        return NO_WAIT_HANDLE;
    // Winsock reports readiness once, until the next recv or send: what is already there
    // (left in a full queue, or an end seen earlier) ends the wait at once.
    const SOCKET s = Native(m_socket);
    if (((nWant & WAIT_READABLE) && (m_bPeerClosed || HasBytes(s))) ||
        ((nWant & WAIT_WRITABLE) && IsWritable(s)))
        ::WSASetEvent(NativeEvent(m_hEvent));
    return m_hEvent;
}

unsigned CTcpSocket::EndWait(unsigned nReported)
{
    // One event serves both directions, so its firing is expected as WAIT_READABLE even when the
    // wait was for writing.
    if (!(nReported & WAIT_READABLE) || m_socket == NO_SOCKET)
        return 0;
    WSANETWORKEVENTS events{};
    if (::WSAEnumNetworkEvents(Native(m_socket), NativeEvent(m_hEvent), &events)) {
        m_nLastError = static_cast<int>(::WSAGetLastError());
        return WAIT_HANGUP;
    }
    if (events.lNetworkEvents & FD_CLOSE)
        m_bPeerClosed = true;
    unsigned nReady = 0;
    // An event set by hand in BeginWait leaves no network event in the record, so the socket
    // itself is asked too.
    if ((events.lNetworkEvents & FD_READ) || m_bPeerClosed || HasBytes(Native(m_socket)))
        nReady |= WAIT_READABLE;
    if ((events.lNetworkEvents & FD_WRITE) || IsWritable(Native(m_socket)))
        nReady |= WAIT_WRITABLE;
    return nReady;
}
