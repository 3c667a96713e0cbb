#include "platform/profilefileio.h"

#include "platform/retry.h"
#include "platform/systemerror.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

const char *const NEW_FILE_LINE_END = "\n";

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
        const ssize_t n =
            RetryOnEintr([&] { return ::write(fd, strText.data() + nDone, strText.size() - nDone); });
        if (n < 0)
            return errno;
        nDone += static_cast<size_t>(n);
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

// Opens a regular file, non-blocking so that a FIFO or a device in its place can't hold
// the program in open(); 0 and the descriptor in fd, or an errno value (or
// FILE_ERROR_NOT_REGULAR for anything but a file).
int OpenRegularFile(const std::string &strPath, int nFlags, struct stat &st, int &fd)
{
    fd = RetryOnEintr([&] { return ::open(strPath.c_str(), nFlags | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return errno;
    int nErr = 0;
    if (::fstat(fd, &st) != 0)
        nErr = errno;
    else if (!S_ISREG(st.st_mode))
        nErr = FILE_ERROR_NOT_REGULAR;
    if (nErr) {
        ::close(fd);
        fd = -1;
    }
    return nErr;
}

// Written over the old text without truncating first; the tail is cut only once the
// whole text is written and synced. A failure (or a crash) half way thus leaves the new
// text's start over the old file, never a file shorter than it was. Room for a longer
// text is reserved first, so a full disk fails before a byte of the file has changed.
int RewriteInPlace(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    struct stat st = {};
    int fd = -1;
    if (const int nOpenErr = OpenRegularFile(strPath, O_WRONLY, st, fd))
        return Fail(pstrReason, "can't write " + strPath, nOpenErr);
    const off_t nNew = static_cast<off_t>(strText.size());
    int nErr = 0;
    if (nNew > st.st_size) {
        nErr = ::posix_fallocate(fd, 0, nNew);
        if (nErr == EOPNOTSUPP || nErr == EINVAL)
            nErr = 0; // a file system without reservation: written all the same
    }
    if (!nErr)
        nErr = WriteAndSync(fd, strText);
    if (!nErr && nNew < st.st_size) {
        nErr = RetryOnEintrError([&] { return ::ftruncate(fd, nNew); });
        if (!nErr && ::fsync(fd) != 0)
            nErr = errno;
    }
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    return nErr ? Fail(pstrReason, "can't write " + strPath, nErr) : 1;
}

// How long a save waits for another program's save of the same file.
constexpr int TEMP_LOCK_TRIES = 40;
constexpr auto TEMP_LOCK_RETRY = std::chrono::milliseconds(50);

// The temporary file under its fixed name, locked; 0 and the descriptor, or an errno
// value. A save killed half way left it behind, and it is taken over; one running now
// holds its lock. The name is checked to still be the locked file, since the other save
// renames it away before it lets go.
int OpenTemporary(const std::string &strTemp, int &fd)
{
    bool bCleared = false;
    for (int nTry = 0; nTry < TEMP_LOCK_TRIES; ++nTry) {
        fd = RetryOnEintr([&] {
            return ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        });
        if (fd < 0 && errno != ELOOP)
            return errno;
        struct stat stOpen = {};
        struct stat stName = {};
        const bool bOurs =
            fd >= 0 && ::fstat(fd, &stOpen) == 0 && S_ISREG(stOpen.st_mode) && stOpen.st_uid == ::geteuid();
        if (!bOurs) {
            // A link, a device or another user's file under our name: it goes, once.
            if (fd >= 0)
                ::close(fd);
            if (bCleared || ::unlink(strTemp.c_str()) != 0)
                return EEXIST;
            bCleared = true;
            continue;
        }
        const int nLockErr = RetryOnEintrError([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
        if (!nLockErr && ::lstat(strTemp.c_str(), &stName) == 0 && stName.st_dev == stOpen.st_dev &&
            stName.st_ino == stOpen.st_ino)
            return 0;
        ::close(fd);
        fd = -1;
        if (nLockErr && nLockErr != EWOULDBLOCK)
            return nLockErr;
        if (nLockErr)
            std::this_thread::sleep_for(TEMP_LOCK_RETRY);
    }
    return EBUSY;
}

} // namespace

std::string FileErrorText(int nErr)
{
    switch (nErr) {
    case ENOENT: // a missing file is no failure: the folder is what is missing
        return "the folder does not exist";
    case FILE_ERROR_NOT_REGULAR:
        return "not a regular file";
    case FILE_ERROR_TOO_LARGE:
        return "larger than any settings file (more than 256 MB)";
    case FILE_ERROR_READ_ONLY:
        return "the file is read-only";
    default:
        return SystemErrorText(nErr);
    }
}

// 0, or the errno value of the failed call.
int ReadWholeFile(const std::string &strPath, std::string &strText)
{
    strText.clear();
    struct stat st = {};
    int fd = -1;
    if (const int nOpenErr = OpenRegularFile(strPath, O_RDONLY, st, fd))
        return nOpenErr;
    if (st.st_size > PROFILE_FILE_MAX) {
        ::close(fd);
        return FILE_ERROR_TOO_LARGE;
    }
    strText.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    int nErr = 0;
    for (;;) {
        const ssize_t n = RetryOnEintr([&] { return ::read(fd, buf, sizeof buf); });
        if (n > 0) {
            strText.append(buf, static_cast<size_t>(n));
            // The file may have grown since it was measured.
            if (strText.size() > static_cast<size_t>(PROFILE_FILE_MAX)) {
                nErr = FILE_ERROR_TOO_LARGE;
                break;
            }
        } else if (n == 0) {
            break;
        } else {
            nErr = errno;
            break;
        }
    }
    ::close(fd);
    if (nErr)
        strText.clear();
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

    // Root may write anything, so the mode itself tells whether the user made it read-only.
    struct stat st;
    const bool bExists = ::stat(strTarget.c_str(), &st) == 0;
    if (bExists && S_ISREG(st.st_mode) && (::access(strTarget.c_str(), W_OK) != 0 || !(st.st_mode & 0222)))
        return Fail(pstrReason, "can't write " + strTarget, FILE_ERROR_READ_ONLY);

    const std::string strTemp = strTarget + ".new";
    int fd = -1;
    if (const int nTempErr = OpenTemporary(strTemp, fd)) {
        // A folder that takes no new file may still hold a writable settings file (an
        // installed program with its file made writable): then it is rewritten in place.
        if ((nTempErr == EACCES || nTempErr == EROFS || nTempErr == EPERM) &&
            ::access(strTarget.c_str(), W_OK) == 0)
            return RewriteInPlace(strTarget, strText, pstrReason);
        return Fail(pstrReason, "can't create a file in " + strDir, nTempErr);
    }

    // The temporary file starts private; give it the old file's mode, or the usual one.
    mode_t nMode;
    if (bExists) {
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
        nErr = RetryOnEintrError([&] { return ::ftruncate(fd, 0); });
    if (!nErr)
        nErr = WriteAndSync(fd, strText);
    // Renamed and removed while the lock is held, so no other save takes the name half way.
    if (!nErr && ::rename(strTemp.c_str(), strTarget.c_str()) != 0)
        nErr = errno;
    if (nErr)
        ::unlink(strTemp.c_str());
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    if (nErr)
        return Fail(pstrReason, "can't write " + strTarget, nErr);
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
