/*
 * Uses a Linux eventfd counter as a flag: Set adds one, Reset reads it back to zero, IsSet polls
 * without reading.
 */
#include "link/posix/eventfd.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Non-blocking, so Reset on a clear channel returns at once.
CEventFd::CEventFd() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CEventFd::~CEventFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CEventFd::Set()
{
    const uint64_t nOne = 1;
    // Only EAGAIN can stop it (counter at its maximum), which still leaves it set.
    while (::write(m_fd, &nOne, sizeof nOne) < 0 && errno == EINTR) {
    }
}

void CEventFd::Reset()
{
    uint64_t nCount = 0;
    // One read takes the whole count: three Sets need one Reset.
    while (::read(m_fd, &nCount, sizeof nCount) < 0 && errno == EINTR) {
    }
}

bool CEventFd::IsSet() const
{
    pollfd pfd{m_fd, POLLIN, 0};
    int nReady;
    do {
        nReady = ::poll(&pfd, 1, 0);
    } while (nReady < 0 && errno == EINTR);
    return nReady > 0 && (pfd.revents & POLLIN);
}
