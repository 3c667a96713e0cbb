/*
 * Opens the simulator's end of the link and parses the line settings for it. ParseLineSettings
 * checks the text and fills the struct that OpenTty turns into termios flags, while OpenPty gives
 * its pair fixed raw settings. Both openers work on local CFd objects and move them to the caller
 * after the last step has succeeded, so an early return closes what was opened and leaves the
 * caller's descriptors alone. Failures return 0 with the reason in strError.
 */
#include "devicetty.h"

#include "platform/retry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Takes ownership of nFd; the default -1 just leaves the object empty. In a move assignment the
// other object has already released its descriptor, so it is not closed twice.
void CFd::Reset(int nFd)
{
    if (m_nFd >= 0)
        ::close(m_nFd); // a retry after EINTR could close a descriptor reused meanwhile
    m_nFd = nFd;
}

namespace {

std::string_view Trim(std::string_view str)
{
    while (!str.empty() && (str.front() == ' ' || str.front() == '\t'))
        str.remove_prefix(1);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\t'))
        str.remove_suffix(1);
    return str;
}

bool ParseInt(std::string_view str, int &nValue)
{
    str = Trim(str);
    // Nine digits at most keep the sum inside a 32-bit int, as 999999999 still fits. Signs are
    // refused below, so a parsed value is 0 or more.
    if (str.empty() || str.size() > 9)
        return false;
    int n = 0;
    for (char ch : str) {
        if (ch < '0' || ch > '9')
            return false;
        n = n * 10 + (ch - '0');
    }
    nValue = n;
    return true;
}

struct CBaudCode
{
    int m_nBaud;
    speed_t m_speed;
};

// The same standard rates as the program's port accepts, so any line the program
// can be set to can be played; kept apart because the simulator shares no code
// with what it tests.
constexpr CBaudCode BAUD_CODES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Leaves speed untouched when the rate is not in the table; OpenTty relies on that for its
// default.
bool BaudCode(int nBaud, speed_t &speed)
{
    for (const CBaudCode &code : BAUD_CODES) {
        if (code.m_nBaud == nBaud) {
            speed = code.m_speed;
            return true;
        }
    }
    return false;
}

} // namespace

int ParseLineSettings(std::string_view strText, CLineSettings &settings, std::string &strError)
{
    std::string_view fields[4];
    size_t nFields = 0;
    // Each pass cuts off one field. A comma after the fourth field brings the loop round again
    // with nFields at 4, so "57600,n,8,1," fails here, before a fifth write to the array;
    // "57600,n,8" leaves the loop with 3 and fails below.
    while (true) {
        size_t nComma = strText.find(',');
        if (nFields == 4) {
            strError = "line settings need four fields: baud,parity,data bits,stop bits";
            return 0;
        }
        fields[nFields++] = strText.substr(0, nComma);
        if (nComma == std::string_view::npos)
            break;
        strText.remove_prefix(nComma + 1);
    }
    if (nFields != 4) {
        strError = "line settings need four fields: baud,parity,data bits,stop bits";
        return 0;
    }
    // Filled field by field and copied out at the end, so the caller's settings stay as they were
    // when a later field is wrong.
    CLineSettings result;
    speed_t speed;
    if (!ParseInt(fields[0], result.m_nBaud) || !BaudCode(result.m_nBaud, speed)) {
        strError = "unsupported baud rate '" + std::string(Trim(fields[0])) + "'";
        return 0;
    }
    std::string_view strParity = Trim(fields[1]);
    if (strParity.size() != 1 || !std::strchr("neomsNEOMS", strParity[0])) {
        strError = "parity must be one of n, e, o, m, s";
        return 0;
    }
    // Setting bit 0x20 makes an ASCII letter lower case: E (0x45) becomes e (0x65), the form the
    // switch in OpenTty compares with.
    result.m_chParity = static_cast<char>(strParity[0] | 0x20);
    if (!ParseInt(fields[2], result.m_nDataBits) || result.m_nDataBits < 5 || result.m_nDataBits > 8) {
        strError = "data bits must be 5..8";
        return 0;
    }
    if (!ParseInt(fields[3], result.m_nStopBits) || (result.m_nStopBits != 1 && result.m_nStopBits != 2)) {
        strError = "stop bits must be 1 or 2";
        return 0;
    }
    settings = result;
    return 1;
}

std::string ErrnoText(int nErr)
{
    switch (nErr) {
    case EACCES:
        return "permission denied (is the user in the 'dialout' group?)";
    case EBUSY:
        return "in use by another program";
    case ENOENT:
        return "no such device";
    case EIO:
        return "input/output error (hung up?)";
    default:
        return std::strerror(nErr);
    }
}

int OpenPty(CFd &master, CFd &slave, std::string &strSlavePath, std::string &strError)
{
    // The slave can't be opened until grantpt and unlockpt have succeeded on the master. O_NOCTTY
    // keeps either side from becoming the simulator's controlling terminal.
    CFd fdMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fdMaster.IsOpen() || ::grantpt(fdMaster.Get()) != 0 || ::unlockpt(fdMaster.Get()) != 0) {
        strError = "can't create a pseudo-terminal: " + ErrnoText(errno);
        return 0;
    }
    char szName[128];
    if (::ptsname_r(fdMaster.Get(), szName, sizeof szName) != 0) {
        strError = "can't name the pseudo-terminal: " + ErrnoText(errno);
        return 0;
    }
    CFd fdSlave(::open(szName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fdSlave.IsOpen()) {
        strError = std::string("can't open ") + szName + ": " + ErrnoText(errno);
        return 0;
    }
    termios tio{};
    if (::tcgetattr(fdSlave.Get(), &tio) != 0) {
        strError = "can't read the terminal settings: " + ErrnoText(errno);
        return 0;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B57600);
    ::cfsetospeed(&tio, B57600);
    if (::tcsetattr(fdSlave.Get(), TCSANOW, &tio) != 0) {
        strError = "can't set raw mode: " + ErrnoText(errno);
        return 0;
    }
    master = std::move(fdMaster);
    slave = std::move(fdSlave);
    strSlavePath = szName;
    return 1;
}

int OpenTty(const std::string &strPath, const CLineSettings &settings, CFd &fd, std::string &strError)
{
    // O_NONBLOCK matters for the open itself too: without it, opening a serial port may wait for
    // the carrier signal.
    CFd fdTty(
        RetryOnEintr([&] { return ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fdTty.IsOpen()) {
        strError = "can't open " + strPath + ": " + ErrnoText(errno);
        return 0;
    }
    termios tio{};
    if (::tcgetattr(fdTty.Get(), &tio) != 0) {
        strError = strPath + " is not a terminal: " + ErrnoText(errno);
        return 0;
    }
    ::cfmakeraw(&tio);
    // Stays in force when BaudCode does not know the rate.
    speed_t speed = B57600;
    BaudCode(settings.m_nBaud, speed);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Old bits must go before new ones are or-ed in: cfmakeraw leaves CS8 set, and CS7 or-ed into
    // that would still read as CS8.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
    // CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    static constexpr tcflag_t SIZES[] = {CS5, CS6, CS7, CS8};
    // Needs 5..8 data bits, as ParseLineSettings ensures: 7 picks SIZES[2], CS7.
    tio.c_cflag |= SIZES[settings.m_nDataBits - 5];
    if (settings.m_nStopBits == 2)
        tio.c_cflag |= CSTOPB;
    switch (settings.m_chParity) {
    case 'e':
        tio.c_cflag |= PARENB;
        break;
    case 'o':
        tio.c_cflag |= PARENB | PARODD;
        break;
    // With CMSPAR the parity bit is constant, and PARODD chooses its value: set for mark, clear
    // for space.
    case 'm':
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 's':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // With both at 0 a read waits neither for a minimum number of bytes nor for a timer.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fdTty.Get(), TCSANOW, &tio) != 0) {
        strError = "can't configure " + strPath + ": " + ErrnoText(errno);
        return 0;
    }
    ::tcflush(fdTty.Get(), TCIOFLUSH);
    fd = std::move(fdTty);
    return 1;
}
