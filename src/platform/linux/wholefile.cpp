#include "platform/wholefile.h"

#include "platform/linux/writeall.h"
#include "platform/retry.h"
#include "platform/systemerror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int WriteWholeFile(const std::string &strPath, const std::string &strBytes)
{
    // Non-blocking: opening a FIFO for writing waits for a reader, and a tty for its carrier.
    const int fd = RetryOnEintr(
        [&] { return ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666); });
    struct stat st;
    if (fd < 0)
        return errno == ENXIO && ::stat(strPath.c_str(), &st) == 0 &&
                       (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
                   ? WHOLE_FILE_PIPE
                   : errno;
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        ::close(fd);
        return WHOLE_FILE_PIPE;
    }
    // Writes block (a device may be written to, as a file is).
    const int nFlags = ::fcntl(fd, F_GETFL);
    if (nFlags != -1)
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    int nErr = WriteAllToDescriptor(fd, strBytes.data(), strBytes.size());
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    if (nErr && S_ISREG(st.st_mode))
        ::unlink(strPath.c_str());
    return nErr;
}

std::string WholeFileErrorText(int nError)
{
    if (nError == WHOLE_FILE_PIPE)
        return "it is a pipe or socket, not a file";
    return SystemErrorText(nError);
}
