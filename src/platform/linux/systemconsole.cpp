#include "platform/systemconsole.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::string ReadSmallFile(const std::string &strPath)
{
    std::ifstream file(strPath);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

bool IsSystemConsole(const std::string &strPath, const std::string &strSysRoot)
{
    // Device numbers, not names: a /dev/serial/by-id link or a second node of the same
    // line is the console as well.
    struct stat st
    {
    };
    if (stat(strPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const std::string strDevice = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    std::istringstream active(ReadSmallFile(strSysRoot + "/class/tty/console/active"));
    std::string strName;
    while (active >> strName) {
        // A name from the file must not lead out of the tty class folder.
        if (strName.find('/') != std::string::npos || strName == "." || strName == "..")
            continue;
        std::istringstream dev(ReadSmallFile(strSysRoot + "/class/tty/" + strName + "/dev"));
        std::string strNumbers;
        if (dev >> strNumbers && strNumbers == strDevice)
            return true;
    }
    return false;
}
