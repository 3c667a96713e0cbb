/*
 * Opens a raw pseudo-terminal pair and gives the test timed reads and writes on the master. The
 * master is non-blocking, so waiting is done in poll, where it can be limited. The object owns
 * both descriptors, and -1 marks one that is not open.
 */
#include "ptypair.h"

#include "waituntil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

CPtyPair::CPtyPair()
{
    char szName[128] = {};
    termios tio{};
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    // The zeroed termios has no flow-control characters, so XON and XOFF are filled in here.
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    if (openpty(&m_fdMaster, &m_fdSlave, szName, &tio, nullptr) != 0) {
        m_fdMaster = m_fdSlave = -1;
        return;
    }
    m_strSlavePath = szName;
    fcntl(m_fdMaster, F_SETFL, fcntl(m_fdMaster, F_GETFL) | O_NONBLOCK);
}

CPtyPair::~CPtyPair()
{
    CloseMaster();
    if (m_fdSlave >= 0)
        close(m_fdSlave);
}

bool CPtyPair::WriteMaster(const std::string &strData, int nTimeoutMs)
{
    const auto tStart = std::chrono::steady_clock::now();
    size_t nDone = 0;
    while (nDone < strData.size()) {
        const ssize_t n = write(m_fdMaster, strData.data() + nDone, strData.size() - nDone);
        if (n > 0) {
            nDone += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Checked after the write, so a timeout of 0 still sends what fits. A false result can
        // follow a partial write.
        if (ElapsedMs(tStart) >= nTimeoutMs)
            return false;
        pollfd pfd{m_fdMaster, POLLOUT, 0};
        poll(&pfd, 1, 10);
    }
    return true;
}

std::string CPtyPair::ReadMaster(size_t nWanted, int nTimeoutMs)
{
    const auto tStart = std::chrono::steady_clock::now();
    std::string strData;
    char buf[4096];
    while (strData.size() < nWanted) {
        const long nLeft = nTimeoutMs - ElapsedMs(tStart);
        if (nLeft <= 0)
            break;
        pollfd pfd{m_fdMaster, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(nLeft)) <= 0)
            continue;
        // Never asks for more than is missing, so later bytes stay for the next read: with 10
        // wanted and 6 here, at most 4.
        const ssize_t n = read(m_fdMaster, buf, std::min(sizeof buf, nWanted - strData.size()));
        if (n > 0)
            strData.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return strData;
}

std::string CPtyPair::ReadPending(int nMs)
{
    std::string str;
    pollfd pfd{m_fdMaster, POLLIN, 0};
    // Once something has come, a quiet gap of 20 ms ends the read.
    while (poll(&pfd, 1, str.empty() ? nMs : 20) > 0 && (pfd.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = read(m_fdMaster, buf, sizeof buf);
        if (n <= 0)
            break;
        str.append(buf, static_cast<size_t>(n));
    }
    return str;
}

void CPtyPair::CloseMaster()
{
    if (m_fdMaster >= 0)
        close(m_fdMaster);
    // Lets the destructor call this again without closing a reused descriptor.
    m_fdMaster = -1;
}

int CPtyPair::SlaveInputCount() const
{
    // Stays -1 if the ioctl fails, which tells failure from an empty input.
    int nCount = -1;
    ioctl(m_fdSlave, FIONREAD, &nCount);
    return nCount;
}
