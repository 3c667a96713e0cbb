/*
 * Plays the far end of a TCP connection on the loopback address. The constructor listens on a port
 * the system picks; given a script, it starts a thread that waits up to ten seconds for one
 * client, runs the script on that connection and then closes it. The destructor joins the thread
 * before it closes the listener, because the thread still uses it.
 */
#include "loopbackpeer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
#define CLOSE_SOCKET closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using NativeSocket = int;
#define CLOSE_SOCKET close
#endif

#include <chrono>

namespace {
NativeSocket Native(std::intptr_t s)
{
    return static_cast<NativeSocket>(s);
}

// Waits up to nMs for s to be readable.
bool Readable(NativeSocket s, int nMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits milliseconds for select: 2500 gives 2 s and 500000 us.
    timeval tv{nMs / 1000, (nMs % 1000) * 1000};
    return ::select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) == 1;
}
} // namespace

CLoopbackPeer::CLoopbackPeer(Script script)
{
#ifdef _WIN32
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const NativeSocket s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    // The port in addr is still 0, so bind picks a free one and getsockname writes it back for
    // m_nPort.
    if (::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&addr), &nLen) != 0 || ::listen(s, 4) != 0) {
        ::CLOSE_SOCKET(s);
        return;
    }
    m_listener = static_cast<std::intptr_t>(s);
    m_nPort = ntohs(addr.sin_port);
    if (!script)
        return;
    m_thread = std::thread([this, script] {
        if (!Readable(Native(m_listener), 10000))
            return;
        const NativeSocket c = ::accept(Native(m_listener), nullptr, nullptr);
        CConnection connection(static_cast<std::intptr_t>(c));
        script(connection);
        connection.Close();
    });
}

CLoopbackPeer::~CLoopbackPeer()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener != -1)
        ::CLOSE_SOCKET(Native(m_listener));
}

bool CLoopbackPeer::CConnection::Send(const std::string &str)
{
    return ::send(Native(m_socket), str.data(), static_cast<int>(str.size()), 0) ==
           static_cast<int>(str.size());
}

std::string CLoopbackPeer::CConnection::Receive(size_t nWanted, int nTimeoutMs)
{
    std::string str;
    // One deadline covers all the chunks together. The result is shorter than nWanted on timeout,
    // close or error, and can be longer, since a chunk may bring up to 4096 bytes.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (str.size() < nWanted) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now())
                .count();
        if (nLeft <= 0 || !Readable(Native(m_socket), static_cast<int>(nLeft)))
            break;
        char buf[4096];
        const int n = static_cast<int>(::recv(Native(m_socket), buf, static_cast<int>(sizeof buf), 0));
        if (n <= 0)
            break;
        str.append(buf, static_cast<size_t>(n));
    }
    return str;
}

void CLoopbackPeer::CConnection::Close()
{
    if (m_socket != -1)
        ::CLOSE_SOCKET(Native(m_socket));
    // Makes a second Close do nothing, so a script may close the connection itself.
    m_socket = -1;
}
