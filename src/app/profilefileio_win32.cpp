/*
 * Reads and replaces whole files through the Win32 API, with paths given as UTF-8 and widened for
 * each call. A replacement is written to a temporary file beside the target, flushed, closed and
 * only then moved over it, so a failed write leaves the old contents alone. Errors travel as
 * system codes: reading returns the code itself, replacing returns 1 or 0 and puts the code's text
 * in the reason.
 */
#include "app/profilefileio.h"

#include "link/systemerror.h"
#include "link/win32/widetext.h"

#include "link/win32/windowsapi.h"

namespace {

int Fail(std::string *pstrReason, const std::string &strWhat, DWORD nErr)
{
    if (pstrReason)
        *pstrReason = strWhat + ": " + FileErrorText(static_cast<int>(nErr));
    return 0;
}

// The whole text, then to the medium; 0 or the error code.
DWORD WriteAndFlush(HANDLE h, const std::string &strText)
{
    size_t nDone = 0;
    while (nDone < strText.size()) {
        DWORD n = 0;
        const size_t nLeft = strText.size() - nDone;
        // WriteFile counts in 32 bits, so a long text goes in pieces of at most 0x40000000 bytes.
        if (!::WriteFile(h, strText.data() + nDone,
                         nLeft > 0x40000000 ? 0x40000000 : static_cast<DWORD>(nLeft), &n, nullptr))
            return ::GetLastError();
        // A call that succeeds but writes nothing would keep the loop going forever, so it ends as
        // an error.
        if (n == 0)
            return ERROR_DISK_FULL;
        nDone += n;
    }
    return ::FlushFileBuffers(h) ? 0 : ::GetLastError();
}

std::string FolderOf(const std::string &strPath)
{
    const size_t nSlash = strPath.find_last_of("/\\");
    return nSlash == std::string::npos ? std::string(".") : strPath.substr(0, nSlash + 1);
}

} // namespace

int ReadWholeFile(const std::string &strPath, std::string &strText)
{
    strText.clear();
    const HANDLE h = ::CreateFileW(WideFromUtf8(strPath).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    char buf[4096];
    int nErr = 0;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            nErr = static_cast<int>(::GetLastError());
            break;
        }
        if (n == 0)
            break;
        strText.append(buf, n);
    }
    ::CloseHandle(h);
    return nErr;
}

bool IsMissingFileError(int nErr)
{
    return nErr == ERROR_FILE_NOT_FOUND || nErr == ERROR_PATH_NOT_FOUND;
}

std::string FileErrorText(int nErr)
{
    if (nErr == ERROR_PATH_NOT_FOUND)
        return "the folder does not exist";
    return SystemErrorText(nErr);
}

int ReplaceWholeFile(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    const std::wstring wstrPath = WideFromUtf8(strPath);
    const std::string strTemp = strPath + ".new";
    const std::wstring wstrTemp = WideFromUtf8(strTemp);
    // CREATE_ALWAYS empties a ".new" file left from an earlier run instead of failing on it.
    const HANDLE h = ::CreateFileW(wstrTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Fetched before the message is built, since calls made meanwhile may change the last
        // error.
        const DWORD nErr = ::GetLastError();
        return Fail(pstrReason, "can't create a file in " + FolderOf(strPath), nErr);
    }
    DWORD nErr = WriteAndFlush(h, strText);
    // The handle shares nothing, so it must be closed before the move; an earlier write error is
    // kept over one from closing.
    if (!::CloseHandle(h) && !nErr)
        nErr = ::GetLastError();
    // MoveFileEx with write-through makes the replacement itself durable.
    if (!nErr && !::MoveFileExW(wstrTemp.c_str(), wstrPath.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        nErr = ::GetLastError();
    if (nErr) {
        ::DeleteFileW(wstrTemp.c_str());
        return Fail(pstrReason, "can't write " + strPath, nErr);
    }
    return 1;
}
