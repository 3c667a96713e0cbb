/*
 * Gives errno values names that do not depend on the platform and turns them into the words a user
 * reads. DescribePortError answers first with wording for a serial port and leaves the rest to
 * SystemErrorText, which in turn falls back to the C library's description.
 */
#include "platform/systemerror.h"

#include "platform/platformerror.h"

#include <cerrno>
#include <cstring>

const int SYSERR_TIMED_OUT = ETIMEDOUT;
const int SYSERR_IO = EIO;
const int SYSERR_INVALID_ARGUMENT = EINVAL;
const int SYSERR_NO_SPACE = ENOSPC;
const int SYSERR_ACCESS_DENIED = EACCES;
const int SYSERR_NOT_FOUND = ENOENT;
const int SYSERR_IS_FOLDER = EISDIR;
const int SYSERR_NOT_SERIAL = ENOTTY;

// Zero becomes the default object, the same one the port's methods return for success, so the
// result of a call can be wrapped without testing it first.
PlatformError PlatformError::FromSystem(int nCode)
{
    return nCode ? PlatformError{PlatformErrorKind::Errno, nCode} : PlatformError{};
}

std::string SystemErrorText(int nCode)
{
    switch (nCode) {
    case 0:
        return {};
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOENT:
        return "no such file or folder";
    case EIO:
        return "input/output error";
    case ENOSPC:
        return "no space left on device";
    case EDQUOT:
        return "disk quota exceeded";
    case EROFS:
        return "read-only file system";
    case EISDIR:
        return "the path is a folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EFBIG:
        return "the file is too large";
    case ETIMEDOUT:
        return "timed out";
    default:
        break;
    }
    // strerrordesc_np() returns null for a number it does not know; the empty string stands in,
    // and the number still goes along.
    const char *psz = strerrordesc_np(nCode);
    return SystemPhrase(psz ? psz : "", nCode);
}

std::string DescribePortError(const PlatformError &error, const char *pszCall)
{
    // Another numbering (a network port's own codes) has no words here; its device has them.
    if (error.kind != PlatformErrorKind::Errno)
        return "error " + std::to_string(error.nCode);
    const int nCode = error.nCode;
    // Only configuring gives EINVAL this meaning; from another call it gets the general text.
    // pszCall must not be null here, as strcmp() reads it.
    if (nCode == EINVAL && std::strcmp(pszCall, "configure") == 0)
        return "the driver refused the line settings";
    switch (nCode) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "no such device";
    case EACCES:
    case EPERM:
        return "permission denied (is the user in the 'dialout' group? membership takes effect at the next "
               "login)";
    case EBUSY:
    // A lock held elsewhere shows up as EWOULDBLOCK, an exclusively opened tty as EBUSY; to the
    // user both are the same.
    case EWOULDBLOCK:
        return "in use by another program";
    case ENOTTY:
        return "not a serial device";
    case EISDIR:
        return "a folder, not a serial device";
    case EIO:
        return "input/output error (was the device unplugged?)";
    case ETIMEDOUT:
        return "a write did not finish within 1000 ms";
    default:
        return SystemErrorText(nCode);
    }
}
