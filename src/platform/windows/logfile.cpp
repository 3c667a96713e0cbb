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

int CLogFile::Open(const std::string &strPath)
{
    Close();
    const std::wstring wstrPath = WidePathFromUtf8(strPath);
    // Overwriting a hidden or system file is refused unless the new file keeps those marks.
    const DWORD nOld = ::GetFileAttributesW(wstrPath.c_str());
    const DWORD nKeep =
        nOld == INVALID_FILE_ATTRIBUTES ? 0 : nOld & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Others may read the log while it is written (a viewer, a tail).
    const HANDLE h = ::CreateFileW(wstrPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   nKeep ? nKeep : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_nError = static_cast<int>(::GetLastError());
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
    if (!::CloseHandle(Native(m_hFile)) && bOk) {
        m_nError = static_cast<int>(::GetLastError());
        bOk = 0;
    }
    m_hFile = -1;
    return bOk;
}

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

bool CLogFile::CanOpenForReading(const std::string &strPath)
{
    const HANDLE h = ::CreateFileW(WidePathFromUtf8(strPath).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool bFile =
        ::GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(h);
    return bFile;
}

std::string LogFileErrorText(int nError)
{
    if (nError == LOG_FILE_DELETED)
        return "The file or its folder was deleted";
    std::string str = SystemErrorText(nError);
    if (nError == ERROR_GEN_FAILURE || nError == ERROR_NOT_READY || nError == ERROR_DEV_NOT_EXIST)
        str += " (was the medium removed?)";
    if (!str.empty() && str[0] >= 'a' && str[0] <= 'z')
        str[0] = static_cast<char>(str[0] - 'a' + 'A');
    return str;
}
