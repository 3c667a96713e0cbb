#include "platform/linux/customrate.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace {
int Ioctl(int fd, unsigned long nRequest, termios2 *pTio)
{
    int nResult;
    do {
        nResult = ::ioctl(fd, nRequest, pTio);
    } while (nResult < 0 && errno == EINTR);
    return nResult < 0 ? errno : 0;
}
} // namespace

int SetCustomRate(int fd, uint32_t nRate)
{
    termios2 tio{};
    if (const int nErr = Ioctl(fd, TCGETS2, &tio))
        return nErr;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = nRate;
    tio.c_ospeed = nRate;
    return Ioctl(fd, TCSETS2, &tio);
}

int GetLineRate(int fd, uint32_t &nRate)
{
    termios2 tio{};
    if (const int nErr = Ioctl(fd, TCGETS2, &tio))
        return nErr;
    nRate = tio.c_ospeed;
    return 0;
}
