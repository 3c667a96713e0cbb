#include "platform/profilefileio.h"

#include "platform/systemerror.h"
#include "platform/windows/widetext.h"
#include "platform/windows/writeall.h"

#include "platform/windows/windowsapi.h"

const char *const NEW_FILE_LINE_END = "\r\n";

namespace {

// How long a replacement refused by a file held open for a moment is tried again.
constexpr int RENAME_TRIES = 20;
constexpr DWORD RENAME_RETRY_MS = 50;

int Fail(std::string *pstrReason, const std::string &strWhat, DWORD nErr)
{
    if (pstrReason)
        *pstrReason = strWhat + ": " + FileErrorText(static_cast<int>(nErr));
    return 0;
}

// The whole text, then to the medium; 0 or the error code.
DWORD WriteAndFlush(HANDLE h, const std::string &strText)
{
    if (const DWORD nErr = WriteAllToHandle(h, strText.data(), strText.size()))
        return nErr;
    return ::FlushFileBuffers(h) ? 0 : ::GetLastError();
}

// 0 for a file on a disk; FILE_ERROR_NOT_REGULAR for a folder, a device or a pipe.
int CheckRegularFile(HANDLE h)
{
    if (::GetFileType(h) != FILE_TYPE_DISK)
        return FILE_ERROR_NOT_REGULAR;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return static_cast<int>(::GetLastError());
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ERROR_NOT_REGULAR : 0;
}

// Written over the old text without truncating first; the end is set only once the whole
// text is written and flushed. A failure half way thus leaves the new text's start over
// the old file, never a file shorter than it was. Room for a longer text is taken first,
// so a full disk fails before a byte of the file has changed.
int RewriteInPlace(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    const HANDLE h = ::CreateFileW(WidePathFromUtf8(strPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Fail(pstrReason, "can't write " + strPath, ::GetLastError());
    DWORD nErr = static_cast<DWORD>(CheckRegularFile(h));
    LARGE_INTEGER nOld{};
    LARGE_INTEGER nNew{};
    nNew.QuadPart = static_cast<LONGLONG>(strText.size());
    if (!nErr && !::GetFileSizeEx(h, &nOld))
        nErr = ::GetLastError();
    const LARGE_INTEGER nStart{};
    const auto setEnd = [h](LARGE_INTEGER nAt) {
        return ::SetFilePointerEx(h, nAt, nullptr, FILE_BEGIN) && ::SetEndOfFile(h) ? 0 : ::GetLastError();
    };
    if (!nErr && nNew.QuadPart > nOld.QuadPart)
        nErr = setEnd(nNew);
    if (!nErr && !::SetFilePointerEx(h, nStart, nullptr, FILE_BEGIN))
        nErr = ::GetLastError();
    if (!nErr)
        nErr = WriteAndFlush(h, strText);
    if (!nErr && nNew.QuadPart < nOld.QuadPart) {
        nErr = setEnd(nNew);
        if (!nErr && !::FlushFileBuffers(h))
            nErr = ::GetLastError();
    }
    if (!::CloseHandle(h) && !nErr)
        nErr = ::GetLastError();
    return nErr ? Fail(pstrReason, "can't write " + strPath, nErr) : 1;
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
    const HANDLE h = ::CreateFileW(WidePathFromUtf8(strPath).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    int nErr = CheckRegularFile(h);
    LARGE_INTEGER nSize{};
    if (!nErr && !::GetFileSizeEx(h, &nSize))
        nErr = static_cast<int>(::GetLastError());
    if (!nErr && nSize.QuadPart > PROFILE_FILE_MAX)
        nErr = FILE_ERROR_TOO_LARGE;
    if (!nErr)
        strText.reserve(static_cast<size_t>(nSize.QuadPart));
    char buf[65536];
    while (!nErr) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            nErr = static_cast<int>(::GetLastError());
            break;
        }
        if (n == 0)
            break;
        strText.append(buf, n);
        // The file may have grown since it was measured.
        if (strText.size() > static_cast<size_t>(PROFILE_FILE_MAX))
            nErr = FILE_ERROR_TOO_LARGE;
    }
    ::CloseHandle(h);
    if (nErr)
        strText.clear();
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
    if (nErr == FILE_ERROR_NOT_REGULAR)
        return "not a regular file";
    if (nErr == FILE_ERROR_TOO_LARGE)
        return "larger than any settings file (more than 256 MB)";
    if (nErr == FILE_ERROR_READ_ONLY)
        return "the file is read-only";
    return SystemErrorText(nErr);
}

int ReplaceWholeFile(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    const std::wstring wstrPath = WidePathFromUtf8(strPath);
    // The replacement would be refused anyway, after the retries meant for a scanner.
    const DWORD nTargetAttributes = ::GetFileAttributesW(wstrPath.c_str());
    if (nTargetAttributes != INVALID_FILE_ATTRIBUTES && (nTargetAttributes & FILE_ATTRIBUTE_READONLY))
        return Fail(pstrReason, "can't write " + strPath, static_cast<DWORD>(FILE_ERROR_READ_ONLY));
    const std::string strTemp = strPath + ".new";
    const std::wstring wstrTemp = WidePathFromUtf8(strTemp);
    const HANDLE h = ::CreateFileW(wstrTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD nErr = ::GetLastError();
        // A folder that takes no new file may still hold a writable settings file (an
        // installed program with its file made writable): then it is rewritten in place.
        if (nErr == ERROR_ACCESS_DENIED || nErr == ERROR_WRITE_PROTECT) {
            const DWORD nAttributes = ::GetFileAttributesW(wstrPath.c_str());
            if (nAttributes != INVALID_FILE_ATTRIBUTES && !(nAttributes & FILE_ATTRIBUTE_READONLY))
                return RewriteInPlace(strPath, strText, pstrReason);
        }
        return Fail(pstrReason, "can't create a file in " + FolderOf(strPath), nErr);
    }
    DWORD nErr = WriteAndFlush(h, strText);
    if (!::CloseHandle(h) && !nErr)
        nErr = ::GetLastError();
    // MoveFileEx with write-through makes the replacement itself durable. A virus scanner
    // or an indexer that has either file open for a moment refuses it; that passes.
    for (int nTry = 0; !nErr && !::MoveFileExW(wstrTemp.c_str(), wstrPath.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
         ++nTry) {
        nErr = ::GetLastError();
        if ((nErr == ERROR_SHARING_VIOLATION || nErr == ERROR_ACCESS_DENIED) && nTry < RENAME_TRIES) {
            ::Sleep(RENAME_RETRY_MS);
            nErr = 0;
        }
    }
    if (nErr) {
        ::DeleteFileW(wstrTemp.c_str());
        return Fail(pstrReason, "can't write " + strPath, nErr);
    }
    return 1;
}
