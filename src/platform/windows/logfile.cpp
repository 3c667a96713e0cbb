/*
 * Keeps one log file open for writing and leaves the reason for a failure in m_nError, which
 * LogFileErrorText puts into words. CanOpenForReading can note a file's identity before the user
 * is asked about overwriting; Open, given that identity, refuses a file that has been swapped
 * since. Write, Close and IsStillThere work on the handle Open stored, where -1 means that no file
 * is open.
 */
#include "platform/logfile.h"

#include "platform/systemerror.h"
#include "platform/windows/widetext.h"
#include "platform/windows/writeall.h"

#include "platform/windows/windowsapi.h"

namespace {
HANDLE Native(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}
} // namespace

CLogFile::~CLogFile()
{
    Close();
}

namespace {

// Volume serial number and file index together tell one file from another, whatever its path. The
// index comes in two halves: high 1 and low 2 give 0x100000002.
CFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return {true, info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

// The earlier log is closed first, so it is gone even when the new one can't be opened.
int CLogFile::Open(const std::string &strPath, const CFileIdentity *pAskedAbout)
{
    Close();
    // The link itself is opened, not what it names, and the file is cut only once it is
    // known to be the one the user agreed to overwrite. Others may read the log while it is
    // written (a viewer, a tail).
    const HANDLE h =
        ::CreateFileW(WidePathFromUtf8(strPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_nError = static_cast<int>(::GetLastError());
        return 0;
    }
    // OPEN_ALWAYS succeeds either way and tells an existing file only through the last error,
    // which must be read before another call changes it.
    const bool bCreated = ::GetLastError() != ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    int nErr = 0;
    // Devices and pipes have no identity to compare and nothing to cut, so they skip all of this.
    if (::GetFileType(h) == FILE_TYPE_DISK) {
        if (!::GetFileInformationByHandle(h, &info))
            nErr = static_cast<int>(::GetLastError());
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            nErr = LOG_FILE_LINK;
        else if (!bCreated && pAskedAbout) {
            // A file the question did not find came later, unless it can't be read.
            const CFileIdentity now = IdentityOf(info);
            // Asked about index 7 and now finding 9 on the same volume means replaced. The second
            // open gets along with h, since h shares reading and CanOpenForReading shares writing.
            if (pAskedAbout->bExists ? now.nVolume != pAskedAbout->nVolume || now.nFile != pAskedAbout->nFile
                                     : CanOpenForReading(strPath))
                nErr = LOG_FILE_REPLACED;
        }
        if (!nErr && !bCreated) {
            const LARGE_INTEGER nStart{};
            if (!::SetFilePointerEx(h, nStart, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
                nErr = static_cast<int>(::GetLastError());
        }
    }
    if (nErr) {
        ::CloseHandle(h);
        m_nError = nErr;
        return 0;
    }
    m_hFile = reinterpret_cast<std::intptr_t>(h);
    m_nError = 0;
    return 1;
}

int CLogFile::Write(const std::string &strBytes)
{
    if (m_hFile == -1) {
        m_nError = ERROR_INVALID_HANDLE;
        return 0;
    }
    if (const DWORD nErr = WriteAllToHandle(Native(m_hFile), strBytes.data(), strBytes.size())) {
        m_nError = static_cast<int>(nErr);
        return 0;
    }
    return 1;
}

// The handle is given up even when the flush fails. Closing with no file open succeeds and leaves
// m_nError alone.
int CLogFile::Close()
{
    if (m_hFile == -1)
        return 1;
    int bOk = 1;
    // Devices and pipes can't be flushed; that loses nothing.
    if (!::FlushFileBuffers(Native(m_hFile))) {
        const DWORD nErr = ::GetLastError();
        if (nErr != ERROR_INVALID_HANDLE && nErr != ERROR_INVALID_FUNCTION) {
            m_nError = static_cast<int>(nErr);
            bOk = 0;
        }
    }
    // A flush error is kept over a later close error, as it came first.
    if (!::CloseHandle(Native(m_hFile)) && bOk) {
        m_nError = static_cast<int>(::GetLastError());
        bOk = 0;
    }
    m_hFile = -1;
    return bOk;
}

// Asks the open handle, not the path. Only a definite deletion gives false; with no file open, or
// when the query fails, the answer is true.
bool CLogFile::IsStillThere()
{
    if (m_hFile == -1)
        return true;
    FILE_STANDARD_INFO info{};
    if (!::GetFileInformationByHandleEx(Native(m_hFile), FileStandardInfo, &info, sizeof info) ||
        (!info.DeletePending && info.NumberOfLinks > 0))
        return true;
    m_nError = LOG_FILE_DELETED;
    return false;
}

bool CLogFile::CanOpenForReading(const std::string &strPath, CFileIdentity *pIdentity)
{
    const HANDLE h =
        ::CreateFileW(WidePathFromUtf8(strPath).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Cleared before the first return, so each false leaves an empty identity.
    if (pIdentity)
        *pIdentity = {};
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // A link is opened as itself, so its own attributes show here and it is refused like a folder.
    const bool bFile = ::GetFileInformationByHandle(h, &info) &&
                       !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    ::CloseHandle(h);
    if (bFile && pIdentity)
        *pIdentity = IdentityOf(info);
    return bFile;
}

std::string LogFileErrorText(int nError)
{
    // These codes are the program's own, so they are handled before the system is asked for a
    // text.
    if (nError == LOG_FILE_DELETED)
        return "The file or its folder was deleted";
    if (nError == LOG_FILE_LINK)
        return "It is a symbolic link; choose the file it points to";
    if (nError == LOG_FILE_REPLACED)
        return "Another file took its place after the question; it was left as it is";
    std::string str = SystemErrorText(nError);
    if (nError == ERROR_GEN_FAILURE || nError == ERROR_NOT_READY || nError == ERROR_DEV_NOT_EXIST)
        str += " (was the medium removed?)";
    // Plain ASCII arithmetic, free of the locale: 'd' becomes 'D', and any other first character
    // stays.
    if (!str.empty() && str[0] >= 'a' && str[0] <= 'z')
        str[0] = static_cast<char>(str[0] - 'a' + 'A');
    return str;
}
