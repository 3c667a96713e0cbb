#include "platform/linux/serialdevice.h"

#include "platform/linux/customrate.h"
#include "platform/linux/termiosconfig.h"
#include "platform/retry.h"
#include "platform/serialdevicelist.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {
// The kernel's "no such ioctl" before it is turned into ENOTTY; some drivers leak it.
constexpr int ENOIOCTLCMD_VALUE = 515;

// Output still queued at Close gets this long to leave at the configured speed.
constexpr auto DRAIN_LIMIT = std::chrono::milliseconds(1000);

// glibc reports EINVAL when the driver changed data bits or parity, though it took the rest.
// A pseudo-terminal always does (eight bits, no parity); that is no refusal of the settings.
bool OnlyFramingChanged(int fd, const termios &tioWanted)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    const tcflag_t nFraming = CSIZE | PARENB | PARODD | CMSPAR;
    return (tio.c_cflag & ~nFraming) == (tioWanted.c_cflag & ~nFraming) && tio.c_iflag == tioWanted.c_iflag &&
           tio.c_lflag == tioWanted.c_lflag && cfgetospeed(&tio) == cfgetospeed(&tioWanted) &&
           cfgetispeed(&tio) == cfgetispeed(&tioWanted);
}

bool IsUnsupportedIoctl(int nErr)
{
    return nErr == ENOTTY || nErr == EINVAL || nErr == ENOIOCTLCMD_VALUE;
}

// DTR and RTS to the levels the configuration asks for. A pseudo-terminal has no modem
// lines; its refusal is no failure of the port.
int SetModemLines(int fd, const DCB &dcb)
{
    int nSet = 0;
    int nClear = 0;
    (dcb.fDtrControl == DtrControl::Enable ? nSet : nClear) |= TIOCM_DTR;
    // Under handshake the driver moves RTS; it starts out active so the other side may send.
    const bool bRts = dcb.fRtsControl == RtsControl::Enable || dcb.fRtsControl == RtsControl::Handshake;
    (bRts ? nSet : nClear) |= TIOCM_RTS;
    for (const auto &[nRequest, nBits] : {std::pair{TIOCMBIC, nClear}, std::pair{TIOCMBIS, nSet}}) {
        if (!nBits)
            continue;
        int nArg = nBits;
        const auto nReq = nRequest; // clang 14 cannot capture a structured binding
        const int nErr = RetryOnEintrError([&] { return ::ioctl(fd, nReq, &nArg); });
        if (nErr && !IsUnsupportedIoctl(nErr))
            return nErr;
    }
    return 0;
}
} // namespace

std::unique_ptr<ISerialDevice> CreatePlatformSerialDevice()
{
    return std::make_unique<CPosixSerialDevice>();
}

std::string DefaultDevicePath(int nPortNumber)
{
    return "/dev/ttyS" + std::to_string(nPortNumber - 1);
}

CPosixSerialDevice::~CPosixSerialDevice()
{
    Close();
}

PlatformError CPosixSerialDevice::Open(const std::string &strPath)
{
    Close();
    if (const int nErr = CheckSerialDeviceNode(strPath))
        return PlatformError::FromSystem(nErr);
    const int fd =
        RetryOnEintr([&] { return ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return PlatformError::FromSystem(errno);

    // TIOCEXCL does not stop root; the advisory lock does, for every program that uses one,
    // and so does asking whether another program made the line exclusive without one.
    int nErr = RetryOnEintrError([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
    if (nErr == EWOULDBLOCK)
        nErr = EBUSY;
#ifdef TIOCGEXCL
    int nExclusive = 0;
    if (!nErr && ::ioctl(fd, TIOCGEXCL, &nExclusive) == 0 && nExclusive)
        nErr = EBUSY;
#endif
    if (!nErr)
        nErr = RetryOnEintrError([&] { return ::tcgetattr(fd, &m_tioSaved); });
    if (!nErr)
        nErr = RetryOnEintrError([&] { return ::ioctl(fd, TIOCEXCL); });
    if (nErr) {
        ::close(fd);
        return PlatformError::FromSystem(nErr);
    }
    m_fd = fd;
    return {};
}

PlatformError CPosixSerialDevice::Configure(const DCB &dcb)
{
    termios tio{};
    if (const int nErr = RetryOnEintrError([&] { return ::tcgetattr(m_fd, &tio); }))
        return PlatformError::FromSystem(nErr);
    const int nRate = BuildTermios(dcb, tio);
    if (nRate == RATE_INVALID)
        return PlatformError::FromSystem(EINVAL);
    int nErr = RetryOnEintrError([&] { return ::tcsetattr(m_fd, TCSANOW, &tio); });
    if (nErr == EINVAL && OnlyFramingChanged(m_fd, tio))
        nErr = 0;
    if (nErr)
        return PlatformError::FromSystem(nErr);
    if (nRate == RATE_CUSTOM)
        if ((nErr = SetCustomRate(m_fd, dcb.BaudRate)))
            return PlatformError::FromSystem(nErr);
    return PlatformError::FromSystem(SetModemLines(m_fd, dcb));
}

PlatformError CPosixSerialDevice::ReadConfig(DCB &dcb)
{
    termios tio{};
    if (const int nErr = RetryOnEintrError([&] { return ::tcgetattr(m_fd, &tio); }))
        return PlatformError::FromSystem(nErr);
    ReadTermios(tio, dcb);
    uint32_t nRate = 0;
    if (GetLineRate(m_fd, nRate) == 0 && nRate != 0)
        dcb.BaudRate = nRate;
    return {};
}

long CPosixSerialDevice::Failed(int nErr)
{
    m_lastError = PlatformError::FromSystem(nErr);
    return -1;
}

long CPosixSerialDevice::Read(char *pBuf, size_t nMax)
{
    const ssize_t n = RetryOnEintr([&] { return ::read(m_fd, pBuf, nMax); });
    if (n > 0)
        return n;
    // With VMIN 1 an empty read means the line was hung up.
    if (n == 0)
        return Failed(EIO);
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : Failed(errno);
}

long CPosixSerialDevice::Write(const char *pData, size_t nLength)
{
    const ssize_t n = RetryOnEintr([&] { return ::write(m_fd, pData, nLength); });
    if (n >= 0)
        return n;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : Failed(errno);
}

WaitHandle CPosixSerialDevice::BeginWait(unsigned)
{
    // poll() asks for the readiness itself; the descriptor is all it needs.
    return m_fd >= 0 ? m_fd : NO_WAIT_HANDLE;
}

unsigned CPosixSerialDevice::EndWait(unsigned nReported)
{
    if (nReported & WAIT_HANGUP)
        m_lastError = PlatformError::FromSystem(EIO);
    return nReported;
}

PlatformError CPosixSerialDevice::Purge(bool bInput, bool bOutput)
{
    if (!bInput && !bOutput)
        return {};
    const int nQueue = bInput && bOutput ? TCIOFLUSH : (bInput ? TCIFLUSH : TCOFLUSH);
    return PlatformError::FromSystem(RetryOnEintrError([&] { return ::tcflush(m_fd, nQueue); }));
}

void CPosixSerialDevice::DrainOutput()
{
    const auto tEnd = std::chrono::steady_clock::now() + DRAIN_LIMIT;
    int nQueued = 0;
    while (::ioctl(m_fd, TIOCOUTQ, &nQueued) == 0 && nQueued > 0 && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

PlatformError CPosixSerialDevice::Close()
{
    if (m_fd < 0)
        return {};
    // The last bytes written must leave at the port's speed, not the restored one.
    DrainOutput();
    RetryOnEintrError([&] { return ::tcsetattr(m_fd, TCSANOW, &m_tioSaved); });
    ::ioctl(m_fd, TIOCNXCL);
    // close() releases the descriptor even when it reports an error; the lock goes with it.
    const int nResult = ::close(m_fd);
    const int nErr = nResult < 0 && errno != EINTR ? errno : 0;
    m_fd = -1;
    return PlatformError::FromSystem(nErr);
}
