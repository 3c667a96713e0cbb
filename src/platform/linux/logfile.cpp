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

namespace {

// O_NOFOLLOW refuses a link in the last place with ELOOP, as it does a real loop.
int OpenError(const std::string &strPath)
{
    const int nErr = errno;
    struct stat st;
    if (nErr == ELOOP && ::lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return LOG_FILE_LINK;
    if (nErr == ENXIO && ::stat(strPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return LOG_FILE_PIPE;
    return nErr;
}

int OpenForWriting(const std::string &strPath, int nFlags)
{
    // Non-blocking: opening a FIFO for writing waits for a reader, which froze the window.
    return RetryOnEintr([&] {
        return ::open(strPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | nFlags, 0666);
    });
}

} // namespace

int CLogFile::Open(const std::string &strPath, const CFileIdentity *pAskedAbout)
{
    Close();
    // Opened without truncating, and cut only once it is known to be the file the user
    // agreed to overwrite: a name that had no file when asked is created, never taken over.
    int fd = -1;
    if (!pAskedAbout) {
        fd = OpenForWriting(strPath, O_CREAT);
    } else if (pAskedAbout->bExists) {
        fd = OpenForWriting(strPath, 0);
        if (fd < 0 && errno == ENOENT)
            fd = OpenForWriting(strPath, O_CREAT | O_EXCL);
    } else {
        fd = OpenForWriting(strPath, O_CREAT | O_EXCL);
        // There all along but unreadable, so the question did not see it; one that reads
        // now came after the question.
        if (fd < 0 && errno == EEXIST) {
            if (CanOpenForReading(strPath)) {
                m_nError = LOG_FILE_REPLACED;
                return 0;
            }
            fd = OpenForWriting(strPath, 0);
        }
    }
    if (fd < 0) {
        m_nError = OpenError(strPath);
        return 0;
    }
    struct stat st;
    int nErr = ::fstat(fd, &st) != 0 ? errno : 0;
    // A pipe or socket is no log file: its reader could stop every write, or end the
    // program with SIGPIPE by going away.
    if (!nErr && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        nErr = LOG_FILE_PIPE;
    if (!nErr && pAskedAbout && pAskedAbout->bExists &&
        (static_cast<std::uint64_t>(st.st_dev) != pAskedAbout->nVolume ||
         static_cast<std::uint64_t>(st.st_ino) != pAskedAbout->nFile))
        nErr = LOG_FILE_REPLACED;
    if (!nErr && S_ISREG(st.st_mode))
        nErr = RetryOnEintrError([&] { return ::ftruncate(fd, 0); });
    if (nErr) {
        m_nError = nErr;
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

bool CLogFile::CanOpenForReading(const std::string &strPath, CFileIdentity *pIdentity)
{
    // Non-blocking, so that a FIFO doesn't hang the open command.
    const int fd =
        RetryOnEintr([&] { return ::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
    if (pIdentity)
        *pIdentity = {};
    if (fd < 0)
        return false;
    struct stat st;
    const bool bFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    if (bFile && pIdentity)
        *pIdentity = {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return bFile;
}

std::string LogFileErrorText(int nError)
{
    if (nError == LOG_FILE_DELETED)
        return "The file or its folder was deleted";
    if (nError == LOG_FILE_PIPE)
        return "It is a pipe, not a file";
    if (nError == LOG_FILE_LINK)
        return "It is a symbolic link; choose the file it points to";
    if (nError == LOG_FILE_REPLACED)
        return "Another file took its place after the question; it was left as it is";
    const bool bDeviceGone = nError == ENODEV || nError == ENXIO;
    std::string str = bDeviceGone ? "the device is gone" : SystemErrorText(nError);
    if (bDeviceGone || nError == EIO)
        str += " (was the medium removed?)";
    // The log file's messages show the reason capitalised: "... failed: No space left on device."
    if (!str.empty() && str[0] >= 'a' && str[0] <= 'z')
        str[0] = static_cast<char>(str[0] - 'a' + 'A');
    return str;
}
