#include "platform/linux/writeall.h"

#include "platform/retry.h"

#include <cerrno>
#include <unistd.h>

int WriteAllToDescriptor(int fd, const char *pData, size_t nLength)
{
    while (nLength > 0) {
        const ssize_t n = RetryOnEintr([&] { return ::write(fd, pData, nLength); });
        if (n < 0)
            return errno;
        // No progress and no error: the medium takes nothing more.
        if (n == 0)
            return ENOSPC;
        pData += n;
        nLength -= static_cast<size_t>(n);
    }
    return 0;
}
