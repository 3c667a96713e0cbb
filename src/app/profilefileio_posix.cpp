#include "app/profilefileio.h"

#include "link/posix/retry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(std::string *pstrReason, const std::string &strWhat, int nErr)
{
    if (pstrReason)
        *pstrReason = strWhat + ": " + FileErrorText(nErr);
    return 0;
}

// The whole text, then to the medium; 0 or an errno value.
int WriteAndSync(int fd, const std::string &strText)
{
    size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n >= 0)
            nDone += static_cast<size_t>(n);
        else if (errno != EINTR)
            return errno;
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

int RewriteInPlace(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return Fail(pstrReason, "can't write " + strPath, errno);
    int nErr = WriteAndSync(fd, strText);
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    return nErr ? Fail(pstrReason, "can't write " + strPath, nErr) : 1;
}

} // namespace

std::string FileErrorText(int nErr)
{
    switch (nErr) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "read-only file system";
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "disk quota exceeded";
    case ENOENT:
        return "the folder does not exist";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EISDIR:
        return "the path is a folder";
    default:
        return std::strerror(nErr);
    }
}

// 0, or the errno value of the failed call.
int ReadWholeFile(const std::string &strPath, std::string &strText)
{
    strText.clear();
    const int fd = RetryOnEintr([&] { return ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return errno;
    char buf[4096];
    int nErr = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            strText.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            nErr = errno;
            break;
        }
    }
    ::close(fd);
    return nErr;
}

// Writes strText to a temporary file beside strPath and renames it over strPath.
int ReplaceWholeFile(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    // Through a symbolic link the file it names is replaced, not the link.
    std::string strTarget = strPath;
    if (char *pReal = ::realpath(strPath.c_str(), nullptr)) {
        strTarget = pReal;
        std::free(pReal);
    }
    const size_t nSlash = strTarget.rfind('/');
    const std::string strDir =
        nSlash == std::string::npos ? std::string(".") : strTarget.substr(0, nSlash + 1);

    std::string strTemp = strTarget + ".XXXXXX";
    const int fd = ::mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int nTempErr = errno;
        // A folder that takes no new file may still hold a writable settings file (an
        // installed program with its file made writable): then it is rewritten in place.
        if ((nTempErr == EACCES || nTempErr == EROFS || nTempErr == EPERM) &&
            ::access(strTarget.c_str(), W_OK) == 0)
            return RewriteInPlace(strTarget, strText, pstrReason);
        return Fail(pstrReason, "can't create a file in " + strDir, nTempErr);
    }

    // mkostemp makes the file private; give it the old file's mode, or the usual one.
    struct stat st;
    mode_t nMode;
    if (::stat(strTarget.c_str(), &st) == 0) {
        nMode = st.st_mode & 07777;
    } else {
        const mode_t nMask = ::umask(0);
        ::umask(nMask);
        nMode = 0666 & ~nMask;
    }
    int nErr = 0;
    if (::fchmod(fd, nMode) != 0)
        nErr = errno;
    if (!nErr)
        nErr = WriteAndSync(fd, strText);
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    if (!nErr && ::rename(strTemp.c_str(), strTarget.c_str()) != 0)
        nErr = errno;
    if (nErr) {
        ::unlink(strTemp.c_str());
        return Fail(pstrReason, "can't write " + strTarget, nErr);
    }
    // Make the rename itself durable.
    const int fdDir = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        ::fsync(fdDir);
        ::close(fdDir);
    }
    return 1;
}

bool IsMissingFileError(int nErr)
{
    return nErr == ENOENT;
}
