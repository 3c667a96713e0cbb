/*
 * Replaces a file's whole content in one call and reports 0, a Windows error code or
 * WHOLE_FILE_PIPE, which the second function puts into words.
 */
#include "platform/wholefile.h"

#include "platform/systemerror.h"
#include "platform/windows/widetext.h"
#include "platform/windows/writeall.h"

#include "platform/windows/windowsapi.h"

int WriteWholeFile(const std::string &strPath, const std::string &strBytes)
{
    const std::wstring wstrPath = WideFromUtf8(strPath);
    const HANDLE h = ::CreateFileW(wstrPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    // A named pipe's writes wait for its reader.
    const DWORD nType = ::GetFileType(h);
    if (nType == FILE_TYPE_PIPE) {
        ::CloseHandle(h);
        return WHOLE_FILE_PIPE;
    }
    int nErr = static_cast<int>(WriteAllToHandle(h, strBytes.data(), strBytes.size()));
    // A failed close counts only when the writes succeeded, so the first error is the one
    // returned.
    if (!::CloseHandle(h) && !nErr)
        nErr = static_cast<int>(::GetLastError());
    // Only a disk file is removed after an error, so no partly written file stays behind.
    if (nErr && nType == FILE_TYPE_DISK)
        ::DeleteFileW(wstrPath.c_str());
    return nErr;
}

std::string WholeFileErrorText(int nError)
{
    if (nError == WHOLE_FILE_PIPE)
        return "it is a pipe or socket, not a file";
    return SystemErrorText(nError);
}
