/*
 * Finds, loads and saves the program's settings file and maps port numbers to device paths. The
 * file sits beside the program if possible, otherwise in the user's configuration folder. Loading
 * and saving use the same six keys, with the port stored as a number one above the index the port
 * object uses. A device path named in the file takes precedence over the default one.
 */
#include "app/settings.h"

#include "app/profilefile.h"
#include "link/serialdevice.h"
#include "link/serialport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The platform's profile reads took a buffer of 30 characters.
constexpr int VALUE_BUFFER = 30;

// The decimal number, with an optional sign, that the text begins with; 0 when none.
int LeadingNumber(const std::string &str)
{
    // Large values are clamped, not wrapped: where long has 64 bits, "99999999999" becomes
    // INT_MAX; where it has 32, strtol clamps by itself.
    const long n = std::strtol(str.c_str(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

// Looks at the first character only, so "12" gives 1.
int FirstDigit(const std::string &str)
{
    return static_cast<unsigned char>(str[0]) - '0';
}

std::string Number(int n)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", n);
    return sz;
}

bool Exists(const std::string &strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0;
}

// Creates the folder of strPath and any missing folders above it.
void CreateParentFolders(const std::string &strPath)
{
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos || nSlash == 0)
        return;
    // Works from the top down, since mkdir makes one level at a time: for "/a/b/x.ini" it makes
    // "/a", then "/a/b". The search starts at 1 to skip the root's slash.
    for (size_t nAt = strPath.find('/', 1); nAt != std::string::npos && nAt <= nSlash;
         nAt = strPath.find('/', nAt + 1)) {
        const std::string strDir = strPath.substr(0, nAt);
        if (::mkdir(strDir.c_str(), 0777) != 0 && errno != EEXIST)
            return;
    }
}

std::string ConfigHome()
{
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    if (const char *psz = std::getenv("XDG_CONFIG_HOME"); psz && psz[0] == '/')
        return psz;
    const char *pszHome = std::getenv("HOME");
    // Without a usable HOME the home folder comes from the user database.
    if (!pszHome || !pszHome[0]) {
        const passwd *pw = ::getpwuid(::getuid());
        pszHome = pw ? pw->pw_dir : nullptr;
    }
    if (!pszHome || !pszHome[0])
        return {};
    std::string strHome = pszHome;
    if (strHome.back() != '/')
        strHome += '/';
    return strHome + ".config";
}

} // namespace

std::string GetExeDirectory(const std::string &strProgramPath)
{
    const size_t nSlash = strProgramPath.rfind('/');
    if (nSlash == std::string::npos || nSlash == 0)
        return {};
    // The slash is kept so that a file name can be appended directly: "/opt/t/app" gives
    // "/opt/t/". A path without a slash gives an empty text, which SettingsFilePath takes as the
    // current folder.
    return strProgramPath.substr(0, nSlash + 1);
}

std::string SettingsFilePath(const std::string &strExeDir)
{
    const std::string strBeside = strExeDir + SETTINGS_FILE_NAME;
    const std::string strDir = strExeDir.empty() ? std::string(".") : strExeDir;
    // A file already beside the program is used even when its folder can't be written to.
    if (::access(strDir.c_str(), W_OK) == 0 || Exists(strBeside))
        return strBeside;
    std::string strConfig = ConfigHome();
    if (strConfig.empty())
        return strBeside;
    if (strConfig.back() != '/')
        strConfig += '/';
    return strConfig + "tolvane/" + SETTINGS_FILE_NAME;
}

int LoadSettings(const std::string &strIniPath, CSerialPort &port, int &bLogAddInfos, int &bLogOnScreen,
                 int &nLetterSize)
{
    std::string str;
    // Each key is applied as soon as it is read, so a return of 0 leaves the earlier keys in
    // effect and the later ones untouched.
    auto read = [&](const char *pszSection, const char *pszKey, const char *pszDefault) {
        return GetPrivateProfileString(pszSection, pszKey, pszDefault, str, VALUE_BUFFER, strIniPath) != 0;
    };

    // A "Port" value without a number reads as 0, so the index is -1 and opening fails
    // with the message naming Com0.
    if (!read("COM", "Port", "1"))
        return 0;
    // "3" becomes index 2. The lower bound of INT_MIN + 1 keeps the subtraction from overflowing.
    port.SetPortIndex(std::max(LeadingNumber(str), INT_MIN + 1) - 1);
    if (!read("COM", "Handshake", "0"))
        return 0;
    port.SetHandshake(FirstDigit(str));
    if (!read("COM", "Init", "57600,n,8,1"))
        return 0;
    port.SetLineSettings(str);
    if (!read("Other", "Log add infos", "1"))
        return 0;
    bLogAddInfos = FirstDigit(str);
    if (!read("Other", "list seriell comm", "0"))
        return 0;
    bLogOnScreen = FirstDigit(str);
    if (!read("Other", "Lettersize", "18"))
        return 0;
    // The size is kept within 8 to 30: "72" gives 30, and a text without a number reads as 0 and
    // gives 8.
    int n = LeadingNumber(str);
    if (n < 8)
        n = 8;
    else if (n > 30)
        n = 30;
    nLetterSize = n;
    return 1;
}

void SaveSettings(const std::string &strIniPath, CSerialPort &port, int bLogAddInfos, int bLogOnScreen,
                  int nLetterSize)
{
    CreateParentFolders(strIniPath);
    struct CKey
    {
        const char *pszSection;
        const char *pszKey;
        std::string strValue;
    };
    const CKey keys[] = {
        {"COM", "Port", Number(port.GetPortIndex() + 1)},
        {"COM", "Handshake", Number(port.GetHandshake())},
        {"COM", "Init", port.GetLineSettings()},
        {"Other", "Log add infos", Number(bLogAddInfos)},
        {"Other", "list seriell comm", Number(bLogOnScreen)},
        {"Other", "Lettersize", Number(nLetterSize)},
    };
    // The first key that can't be written ends the saving; keys before it stay written, and the
    // caller is not told.
    for (const CKey &key : keys) {
        if (!WritePrivateProfileString(key.pszSection, key.pszKey, key.strValue, strIniPath))
            return;
    }
}

std::string ResolveDevicePath(const std::string &strIniPath, int nPortNumber)
{
    std::string strPath;
    // An entry that is present but empty counts as none, so the default path is used.
    if (GetProfileValue("Devices", "Com" + Number(nPortNumber), strPath, strIniPath) && !strPath.empty())
        return strPath;
    return DefaultDevicePath(nPortNumber);
}
