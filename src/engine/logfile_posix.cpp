/*
 * Keeps the log file open as a POSIX descriptor, held in m_fd and negative while no file is open.
 * Open, Write and Close return 1 or 0, and a failure leaves its reason in m_nError, as an errno
 * value or LOG_FILE_DELETED, for LogFileErrorText to put into words. Calls interrupted by a signal
 * are repeated, except close().
 */
#include "engine/logfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CLogFile::~CLogFile()
{
    Close();
}

int CLogFile::Open(const std::string &strPath)
{
    Close();
    int fd;
    do {
        fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_nError = errno;
        return 0;
    }
    m_fd = fd;
    m_nError = 0;
    return 1;
}

// One write() may take fewer bytes than asked, so the loop goes on behind them: of 100 bytes with
// 60 taken, the next call offers the last 40. A failure can therefore leave the front part in the
// file. An empty string succeeds without a call.
int CLogFile::Write(const std::string &strBytes)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return 0;
    }
    const char *p = strBytes.data();
    size_t nLeft = strBytes.size();
    while (nLeft > 0) {
        const ssize_t n = ::write(static_cast<int>(m_fd), p, nLeft);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_nError = errno;
            return 0;
        }
        if (n == 0) {
            // No progress and no error: the medium takes nothing more.
            m_nError = ENOSPC;
            return 0;
        }
        p += n;
        nLeft -= static_cast<size_t>(n);
    }
    return 1;
}

int CLogFile::Close()
{
    if (m_fd < 0)
        return 1;
    int bOk = 1;
    int r;
    do {
        r = ::fdatasync(static_cast<int>(m_fd));
    } while (r < 0 && errno == EINTR);
    // Devices and pipes can't be synced; that loses nothing.
    if (r < 0 && errno != EINVAL && errno != EROFS) {
        m_nError = errno;
        bOk = 0;
    }
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(static_cast<int>(m_fd)) < 0 && errno != EINTR && bOk) {
        // Reached while bOk is still 1, so an earlier sync error keeps its place as the reason.
        m_nError = errno;
        bOk = 0;
    }
    // Given up even after a failure, so a second Close can't hit a number the system has since
    // reused.
    m_fd = -1;
    return bOk;
}

bool CLogFile::IsStillThere()
{
    // Unlinking an open file leaves the descriptor working, so writes would go on succeeding; a
    // link count of 0 reveals it. A renamed file keeps its link and counts as there, as does a
    // closed or unreadable descriptor.
    struct stat st;
    if (m_fd < 0 || ::fstat(static_cast<int>(m_fd), &st) != 0 || st.st_nlink > 0)
        return true;
    m_nError = LOG_FILE_DELETED;
    return false;
}

bool CLogFile::CanOpenForReading(const std::string &strPath)
{
    int fd;
    // Non-blocking, so that a FIFO doesn't hang the open command.
    do {
        fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // A folder can be opened read-only too, so the open alone doesn't settle it.
    const bool bFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return bFile;
}

std::string LogFileErrorText(int nError)
{
    switch (nError) {
    case LOG_FILE_DELETED:
        return "The file or its folder was deleted";
    case ENOSPC:
        return "No space left on device";
    case EDQUOT:
        return "Disk quota exceeded";
    case EFBIG:
        return "The file is too large";
    case EIO:
        return "Input/output error (was the medium removed?)";
    case ENODEV:
    case ENXIO:
        return "The device is gone (was the medium removed?)";
    case EROFS:
        return "The file system is read-only";
    case EACCES:
    case EPERM:
        return "Permission denied";
    case ENOENT:
        return "No such file or folder";
    case EISDIR:
        return "This is a folder";
    default:
        return std::strerror(nError);
    }
}
