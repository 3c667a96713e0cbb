#include "platform/settingslocation.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string &strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0;
}

std::string ConfigHome()
{
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    if (const char *psz = std::getenv("XDG_CONFIG_HOME"); psz && psz[0] == '/')
        return psz;
    const char *pszHome = std::getenv("HOME");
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

// The folder the program is installed to (the package's, or "cmake --install"'s). Run
// from there it is an installed program, whose folder belongs to the system even when
// root could write it; compared by identity, since /bin may be /usr/bin.
bool IsInstallFolder(const std::string &strDir)
{
    struct stat stDir, stInstall;
    return ::stat(strDir.c_str(), &stDir) == 0 && ::stat(TOLVANE_INSTALL_BINDIR, &stInstall) == 0 &&
           stDir.st_dev == stInstall.st_dev && stDir.st_ino == stInstall.st_ino;
}

} // namespace

void CreateParentFolders(const std::string &strPath)
{
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos || nSlash == 0)
        return;
    for (size_t nAt = strPath.find('/', 1); nAt != std::string::npos && nAt <= nSlash;
         nAt = strPath.find('/', nAt + 1)) {
        const std::string strDir = strPath.substr(0, nAt);
        if (::mkdir(strDir.c_str(), 0777) != 0 && errno != EEXIST)
            return;
    }
}

std::string SettingsFilePath(const std::string &strExeDir)
{
    const std::string strBeside = strExeDir + SETTINGS_FILE_NAME;
    const std::string strDir = strExeDir.empty() ? std::string(".") : strExeDir;
    if (Exists(strBeside) || (::access(strDir.c_str(), W_OK) == 0 && !IsInstallFolder(strDir)))
        return strBeside;
    std::string strConfig = ConfigHome();
    if (strConfig.empty())
        return strBeside;
    if (strConfig.back() != '/')
        strConfig += '/';
    return strConfig + "tolvane/" + SETTINGS_FILE_NAME;
}
