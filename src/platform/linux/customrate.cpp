/*
 * Reads and sets a line's speed as a plain integer through the kernel's termios2 requests.
 */
#include "platform/linux/customrate.h"

#include "platform/retry.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace {
int Ioctl(int fd, unsigned long nRequest, termios2 *pTio)
{
    return RetryOnEintrError([&] { return ::ioctl(fd, nRequest, pTio); });
}
} // namespace

int SetCustomRate(int fd, uint32_t nRate)
{
    termios2 tio{};
    if (const int nErr = Ioctl(fd, TCGETS2, &tio))
        return nErr;
    // Output speed bits sit in CBAUD, input ones IBSHIFT higher; both give way to BOTHER, which
    // makes the kernel use c_ispeed and c_ospeed.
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
