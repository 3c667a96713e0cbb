/*
 * Opens a TCP connection under a deadline and a cancel event, then moves bytes over it without
 * blocking. Connect hands the name lookup to a detached thread, because getaddrinfo() cannot be
 * interrupted, and then tries the addresses in turn against the one deadline. Lookup, connection
 * and incoming data are all awaited through WaitFor. Send and Receive return a byte count, 0 when
 * nothing can move now, or -1 with the reason kept in m_nLastError.
 */
#include "platform/tcpsocket.h"

#include "platform/retry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/serialdevice.h"
#include "platform/systemerror.h"

namespace {
constexpr int NO_SOCKET = -1;

// The lookup's result, shared with its thread: whoever finishes last frees it.
struct CLookup
{
    // Guards the result fields below; evDone only wakes the waiting side.
    std::mutex mutex;
    CWakeEvent evDone;
    bool bDone = false;
    int nResult = 0;
    addrinfo *pList = nullptr;
    ~CLookup()
    {
        if (pList)
            ::freeaddrinfo(pList);
    }
};

// Must run on the thread that called getaddrinfo(), and soon after it, because EAI_SYSTEM leaves
// the real cause in that thread's errno.
int LookupError(int nGai)
{
    switch (nGai) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAIL:
        return NET_NAME_NOT_FOUND;
    case EAI_AGAIN:
        return NET_NAME_LOOKUP_FAILED;
    case EAI_SYSTEM:
        return errno ? errno : NET_NAME_LOOKUP_FAILED;
    default:
        return NET_NAME_LOOKUP_FAILED;
    }
}

int MillisecondsLeft(CTcpSocket::TimePoint tDeadline)
{
    const auto nLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now())
            .count();
    return nLeft > 0 ? static_cast<int>(nLeft) : 0;
}

// Until fd shows nEvents, the deadline or the cancel: 0, NET_TIMED_OUT, NET_CANCELLED or errno.
int WaitFor(int fd, short nEvents, CTcpSocket::TimePoint tDeadline, CWakeEvent &evCancel)
{
    for (;;) {
        pollfd fds[2] = {{static_cast<int>(evCancel.GetHandle()), POLLIN, 0}, {fd, nEvents, 0}};
        // The time left is computed anew in each round, so signals cannot stretch the wait. With
        // the deadline already past, the descriptors are still looked at once.
        const int nReady = ::poll(fds, 2, MillisecondsLeft(tDeadline));
        if (nReady < 0 && errno == EINTR)
            continue;
        if (nReady < 0)
            return errno;
        // Tested first, so a cancel wins when both descriptors are ready.
        if (fds[0].revents)
            return NET_CANCELLED;
        // Errors and hangups count as ready too, even unasked; the caller's next call on the
        // descriptor finds the cause.
        if (fds[1].revents)
            return 0;
        if (MillisecondsLeft(tDeadline) == 0)
            return NET_TIMED_OUT;
    }
}
} // namespace

std::string SocketErrorText(int nCode)
{
    switch (nCode) {
    case ECONNREFUSED:
        return "connection refused (no server listens on that port)";
    case ECONNRESET:
    case EPIPE:
        return "the connection was reset by the server";
    case EHOSTUNREACH:
    case ENETUNREACH:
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
    if (m_socket != NO_SOCKET)
        ::close(static_cast<int>(m_socket));
    m_socket = NO_SOCKET;
}

// Returns 0 or an error code. An earlier connection is closed first, and m_socket is set only on
// success, so a failed call leaves the object closed.
int CTcpSocket::Connect(const std::string &strHost, const std::string &strPort, TimePoint tDeadline,
                        CWakeEvent &evCancel)
{
    Close();
    auto pLookup = std::make_shared<CLookup>();
    // Everything is captured by value: after a timeout or cancel Connect returns while the lookup
    // still runs, and references to its arguments would dangle.
    std::thread([pLookup, strHost, strPort] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo *pList = nullptr;
        const int nGai = ::getaddrinfo(strHost.c_str(), strPort.c_str(), &hints, &pList);
        std::lock_guard lock(pLookup->mutex);
        pLookup->nResult = nGai ? LookupError(nGai) : 0;
        pLookup->pList = pList;
        pLookup->bDone = true;
        // Set after the fields are filled and with the mutex still held; Connect, once awake, gets
        // the lock only when the thread lets go of it.
        pLookup->evDone.Set();
    }).detach();
    if (const int nErr = WaitFor(static_cast<int>(pLookup->evDone.GetHandle()), POLLIN, tDeadline, evCancel))
        return nErr;
    std::lock_guard lock(pLookup->mutex);
    if (pLookup->nResult)
        return pLookup->nResult;

    // Stands if the list is empty. Otherwise the last address tried decides: ECONNREFUSED from the
    // first and ENETUNREACH from the second gives ENETUNREACH.
    int nErr = NET_NAME_NOT_FOUND;
    for (const addrinfo *p = pLookup->pList; p; p = p->ai_next) {
        const int fd = ::socket(p->ai_family, p->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, p->ai_protocol);
        if (fd < 0) {
            nErr = errno;
            continue;
        }
        nErr = ::connect(fd, p->ai_addr, p->ai_addrlen) == 0 ? 0 : errno;
        // An interrupted connect() goes on in the background just as a non-blocking one does, so
        // it is waited for and not called again.
        if (nErr == EINPROGRESS || nErr == EINTR) {
            nErr = WaitFor(fd, POLLOUT, tDeadline, evCancel);
            socklen_t nLen = sizeof nErr;
            // Being writable only says that the attempt has ended. SO_ERROR says how, and writes
            // it straight into nErr: 0 when connected, ECONNREFUSED when turned away.
            if (!nErr && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &nErr, &nLen) != 0)
                nErr = errno;
        }
        if (!nErr) {
            // Protocol lines are short and each waits for its answer.
            const int nOn = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
            // From here the object owns the descriptor and Close releases it; failed attempts are
            // closed in the loop.
            m_socket = fd;
            return 0;
        }
        ::close(fd);
        // Cancel and deadline hold for the whole call, so trying further addresses would be
        // pointless; other errors move on to the next one.
        if (nErr == NET_CANCELLED || nErr == NET_TIMED_OUT)
            return nErr;
    }
    return nErr;
}

int CTcpSocket::WaitReadable(TimePoint tDeadline, CWakeEvent &evCancel)
{
    return WaitFor(static_cast<int>(m_socket), POLLIN, tDeadline, evCancel);
}

long CTcpSocket::Failed(int nErr)
{
    m_nLastError = nErr;
    return -1;
}

// May take fewer than nLength bytes; the caller sends the rest. MSG_NOSIGNAL turns a write to a
// closed connection into EPIPE, where SIGPIPE would by default end the process.
long CTcpSocket::Send(const char *pData, size_t nLength)
{
    const ssize_t n =
        RetryOnEintr([&] { return ::send(static_cast<int>(m_socket), pData, nLength, MSG_NOSIGNAL); });
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : Failed(errno);
}

long CTcpSocket::Receive(char *pBuf, size_t nMax)
{
    const ssize_t n = RetryOnEintr([&] { return ::recv(static_cast<int>(m_socket), pBuf, nMax, 0); });
    if (n > 0)
        return n;
    // The other side has finished sending. nMax must be above 0, because an empty buffer also
    // yields 0 and would pass for a closed connection.
    if (n == 0)
        return Failed(NET_CLOSED);
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : Failed(errno);
}

WaitHandle CTcpSocket::BeginWait(unsigned)
{
    return m_socket != NO_SOCKET ? static_cast<WaitHandle>(m_socket) : NO_WAIT_HANDLE;
}

// NET_CLOSED is a provisional reason: a later Send or Receive that fails overwrites it through
// Failed.
unsigned CTcpSocket::EndWait(unsigned nReported)
{
    // A reset connection reports an error; the read that follows says which.
    if (nReported & WAIT_HANGUP)
        m_nLastError = NET_CLOSED;
    return nReported;
}
