#include "platform/logfile.h"

#include "platform/linux/writeall.h"
#include "platform/retry.h"
#include "platform/systemerror.h"

#include <cerrno>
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
    // Non-blocking: opening a FIFO for writing waits for a reader, which froze the window.
    const int fd = RetryOnEintr(
        [&] { return ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666); });
    struct stat st;
    if (fd < 0) {
        m_nError = errno == ENXIO && ::stat(strPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) ? LOG_FILE_PIPE
                                                                                               : errno;
        return 0;
    }
    // A pipe or socket is no log file: its reader could stop every write, or end the
    // program with SIGPIPE by going away.
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        m_nError = LOG_FILE_PIPE;
        ::close(fd);
        return 0;
    }
    // Writes block as before (a device such as /dev/full may be a log file too).
    const int nFlags = ::fcntl(fd, F_GETFL);
    if (nFlags != -1)
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    m_hFile = fd;
    m_nError = 0;
    return 1;
}

int CLogFile::Write(const std::string &strBytes)
{
    if (m_hFile < 0) {
        m_nError = EBADF;
        return 0;
    }
    if (const int nErr = WriteAllToDescriptor(static_cast<int>(m_hFile), strBytes.data(), strBytes.size())) {
        m_nError = nErr;
        return 0;
    }
    return 1;
}

int CLogFile::Close()
{
    if (m_hFile < 0)
        return 1;
    int bOk = 1;
    const int r = RetryOnEintr([&] { return ::fdatasync(static_cast<int>(m_hFile)); });
    // Devices and pipes can't be synced; that loses nothing.
    if (r < 0 && errno != EINVAL && errno != EROFS) {
        m_nError = errno;
        bOk = 0;
    }
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(static_cast<int>(m_hFile)) < 0 && errno != EINTR && bOk) {
        m_nError = errno;
        bOk = 0;
    }
    m_hFile = -1;
    return bOk;
}

bool CLogFile::IsStillThere()
{
    struct stat st;
    if (m_hFile < 0 || ::fstat(static_cast<int>(m_hFile), &st) != 0 || st.st_nlink > 0)
        return true;
    m_nError = LOG_FILE_DELETED;
    return false;
}

bool CLogFile::CanOpenForReading(const std::string &strPath)
{
    // Non-blocking, so that a FIFO doesn't hang the open command.
    const int fd = RetryOnEintr([&] { return ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0)
        return false;
    struct stat st;
    const bool bFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return bFile;
}

std::string LogFileErrorText(int nError)
{
    if (nError == LOG_FILE_DELETED)
        return "The file or its folder was deleted";
    if (nError == LOG_FILE_PIPE)
        return "It is a pipe, not a file";
    const bool bDeviceGone = nError == ENODEV || nError == ENXIO;
    std::string str = bDeviceGone ? "the device is gone" : SystemErrorText(nError);
    if (bDeviceGone || nError == EIO)
        str += " (was the medium removed?)";
    // The log file's messages show the reason capitalised: "... failed: No space left on device."
    if (!str.empty() && str[0] >= 'a' && str[0] <= 'z')
        str[0] = static_cast<char>(str[0] - 'a' + 'A');
    return str;
}
