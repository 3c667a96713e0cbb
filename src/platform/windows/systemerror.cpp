#include "platform/systemerror.h"

#include "platform/platformerror.h"

#include "platform/windows/windowsapi.h"

#include <cstring>

const int SYSERR_TIMED_OUT = ERROR_TIMEOUT;
const int SYSERR_IO = ERROR_GEN_FAILURE;
const int SYSERR_INVALID_ARGUMENT = ERROR_INVALID_PARAMETER;
const int SYSERR_NO_SPACE = ERROR_DISK_FULL;
const int SYSERR_ACCESS_DENIED = ERROR_ACCESS_DENIED;
const int SYSERR_NOT_FOUND = ERROR_FILE_NOT_FOUND;
const int SYSERR_IS_FOLDER = ERROR_DIRECTORY;
const int SYSERR_NOT_SERIAL = ERROR_NOT_SUPPORTED;

PlatformError PlatformError::FromSystem(int nCode)
{
    return nCode ? PlatformError{PlatformErrorKind::Win32, nCode} : PlatformError{};
}

std::string SystemErrorText(int nCode)
{
    switch (nCode) {
    case 0:
        return {};
    case ERROR_ACCESS_DENIED:
        return "permission denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such file or folder";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "no space left on device";
    case ERROR_WRITE_PROTECT:
        return "the medium is write-protected";
    case ERROR_SHARING_VIOLATION:
        return "the file is in use by another program";
    case ERROR_TIMEOUT:
        return "timed out";
    default:
        break;
    }
    // In English, as the rest of the program speaks: the 8-bit text of another language
    // comes in the system's code page, which the messages do not use. Windows without
    // English messages gives its own language.
    char *pszText = nullptr;
    DWORD n = 0;
    for (const WORD nLanguage :
         {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)}) {
        n = ::FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(nCode), nLanguage, reinterpret_cast<char *>(&pszText), 0, nullptr);
        if (n)
            break;
    }
    std::string str = n && pszText ? std::string(pszText, n) : std::string();
    if (pszText)
        ::LocalFree(pszText);
    return SystemPhrase(str, nCode);
}

std::string DescribePortError(const PlatformError &error, const char *pszCall)
{
    // Another numbering (a network port's own codes) has no words here; its device has them.
    if (error.kind != PlatformErrorKind::Win32)
        return "error " + std::to_string(error.nCode);
    const int nCode = error.nCode;
    // SetCommState's answer to a rate or frame the driver does not do: USB serial drivers
    // say "not supported" or "general failure", others "invalid parameter".
    if (std::strcmp(pszCall, "configure") == 0 &&
        (nCode == ERROR_NOT_SUPPORTED || nCode == ERROR_GEN_FAILURE || nCode == ERROR_INVALID_PARAMETER))
        return "the driver refused the line settings";
    switch (nCode) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
        return "no such device";
    // A COM port that another program holds is refused with "access denied"; on a port
    // that is open, USB serial drivers answer so once the adapter has been unplugged.
    case ERROR_ACCESS_DENIED:
        if (std::strcmp(pszCall, "open") != 0)
            return "input/output error (was the device unplugged?)";
        return "in use by another program";
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return "in use by another program";
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return "not a serial device";
    case ERROR_DIRECTORY:
        return "a folder, not a serial device";
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_BROKEN_PIPE:
    case ERROR_INVALID_HANDLE:
        return "input/output error (was the device unplugged?)";
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
    case ERROR_COUNTER_TIMEOUT:
        return "a write did not finish within 1000 ms";
    default:
        return SystemErrorText(nCode);
    }
}
