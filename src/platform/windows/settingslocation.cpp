#include "platform/settingslocation.h"

#include "platform/windows/widetext.h"

#include "platform/windows/windowsapi.h"

#include <shlobj.h>

namespace {

bool Exists(const std::string &strPath)
{
    return ::GetFileAttributesW(WidePathFromUtf8(strPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder takes a new file when one can be made there; the attribute bits say nothing
// of the access rights of an installed program's folder.
bool FolderTakesNewFile(const std::string &strDir)
{
    const std::wstring wstrProbe = WidePathFromUtf8(strDir + "tolvane-write-test.tmp");
    const HANDLE h = ::CreateFileW(wstrProbe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

std::string AppDataFolder()
{
    PWSTR pwsz = nullptr;
    std::string str;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pwsz)) && pwsz)
        str = Utf8FromWide(pwsz);
    ::CoTaskMemFree(pwsz);
    return str;
}

// The path is shown to the user (status bar, messages), so it takes Windows' separators;
// the file calls take either.
std::string WithBackslashes(std::string str)
{
    for (char &ch : str)
        if (ch == '/')
            ch = '\\';
    return str;
}

} // namespace

void CreateParentFolders(const std::string &strPath)
{
    const size_t nSlash = strPath.find_last_of("/\\");
    if (nSlash == std::string::npos || nSlash == 0)
        return;
    // Each folder in turn from the first separator after the drive ("C:/"). A step that
    // fails is passed over: on a network path (\\server\share\...) the first steps
    // name the server and the share, which can't be made but are there.
    for (size_t nAt = strPath.find_first_of("/\\", 3); nAt != std::string::npos && nAt <= nSlash;
         nAt = strPath.find_first_of("/\\", nAt + 1))
        ::CreateDirectoryW(WidePathFromUtf8(strPath.substr(0, nAt)).c_str(), nullptr);
}

std::string SettingsFilePath(const std::string &strExeDir)
{
    const std::string strBeside = WithBackslashes(strExeDir + SETTINGS_FILE_NAME);
    if (Exists(strBeside) || FolderTakesNewFile(strExeDir.empty() ? std::string("./") : strExeDir))
        return strBeside;
    const std::string strAppData = AppDataFolder();
    if (strAppData.empty())
        return strBeside;
    return WithBackslashes(strAppData + "/Tolvane/" + SETTINGS_FILE_NAME);
}
