/*
 * Finds serial ports by reading /dev and sysfs, and judges whether a given path can be used as
 * one. The listing takes the by-id links first, then the numbered tty nodes, and completes the
 * links' descriptions in a last pass. Probing a path builds on the node check, whose errno values
 * it turns into access states. The listing puts strRoot in front of the folders it reads; the node
 * check works on the running system's own /sys.
 */
#include "platform/serialdevicelist.h"

#include "platform/linux/processinfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Entries come in readdir's order, which is unspecified, so ListSerialDevices sorts what it takes
// from here. A folder that cannot be opened gives an empty list: without serial/by-id there are
// simply no links to show.
std::vector<std::string> Names(const std::string &strDir)
{
    std::vector<std::string> names;
    DIR *pDir = ::opendir(strDir.c_str());
    if (!pDir)
        return names;
    while (const dirent *pEntry = ::readdir(pDir)) {
        if (pEntry->d_name[0] != '.')
            names.emplace_back(pEntry->d_name);
    }
    ::closedir(pDir);
    return names;
}

// ttyUSB10 after ttyUSB9: by the number after the prefix.
bool ByNumber(const std::string &a, const std::string &b, size_t nPrefix)
{
    // The caller lets through only names with nothing but digits after the prefix. Equal numbers,
    // as in ttyS1 and ttyS01, fall back to comparing the names, so two different names never count
    // as equal.
    const long na = std::strtol(a.c_str() + nPrefix, nullptr, 10);
    const long nb = std::strtol(b.c_str() + nPrefix, nullptr, 10);
    return na != nb ? na < nb : a < b;
}

// A file that cannot be read gives an empty string, which the callers take as "no such attribute".
std::string FirstLine(const std::string &strPath)
{
    std::ifstream in(strPath);
    std::string str;
    std::getline(in, str);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\r'))
        str.pop_back();
    return str;
}

std::string RealPath(const std::string &strPath)
{
    char szReal[PATH_MAX];
    return ::realpath(strPath.c_str(), szReal) ? std::string(szReal) : std::string();
}

// The USB device above a tty's interface (the folder with idVendor), as
// "FTDI FT232R USB UART (0403:6001)"; empty for a device that is not on USB.
std::string UsbDescription(const std::string &strRoot, const std::string &strTty)
{
    // The class entry is a link; only its resolved path has the real parent devices above it, so
    // cutting off the last component climbs the device tree.
    std::string strDir = RealPath(strRoot + "/sys/class/tty/" + strTty + "/device");
    // From .../1-2/1-2:1.0/ttyUSB0 the first two rounds find no idVendor and the third finds it in
    // 1-2. The limit of four rounds keeps the climb near the tty; an empty path, from a failed
    // resolve or from reaching the root, ends it too.
    for (int i = 0; i < 4 && !strDir.empty(); ++i) {
        const std::string strVendor = FirstLine(strDir + "/idVendor");
        if (!strVendor.empty()) {
            std::string str = FirstLine(strDir + "/manufacturer");
            const std::string strProduct = FirstLine(strDir + "/product");
            if (!strProduct.empty())
                str += (str.empty() ? "" : " ") + strProduct;
            // The ids are shown even when the adapter gives no names; the text is then just
            // "0403:6001", without parentheses.
            const std::string strIds = strVendor + ":" + FirstLine(strDir + "/idProduct");
            return str.empty() ? strIds : str + " (" + strIds + ")";
        }
        strDir = strDir.substr(0, strDir.rfind('/'));
    }
    return {};
}

// The serial8250 driver makes ttyS0..31 whether or not a UART answers; those without
// one report type 0 (unknown).
bool HasUart(const std::string &strRoot, const std::string &strTty)
{
    const std::string strType = FirstLine(strRoot + "/sys/class/tty/" + strTty + "/type");
    // A missing type file counts as no UART, just like type 0.
    return !strType.empty() && std::strtol(strType.c_str(), nullptr, 10) != 0;
}

bool IsCharDevice(const std::string &strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Unix98 pty slaves (devpts) have no entry under /sys/dev/char.
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136;
constexpr unsigned PTY_SLAVE_MAJOR_LAST = 143;

// A character device of the tty layer: sysfs files it under the class "tty". Without
// sysfs there is no telling, and the open decides.
bool IsTtyDevice(dev_t nDevice)
{
    // This comes before the sysfs lookup, which would find no link for a pty slave and turn it
    // down.
    if (major(nDevice) >= PTY_SLAVE_MAJOR_FIRST && major(nDevice) <= PTY_SLAVE_MAJOR_LAST)
        return true;
    char szLink[64];
    std::snprintf(szLink, sizeof szLink, "/sys/dev/char/%u:%u/subsystem", major(nDevice), minor(nDevice));
    char szTarget[PATH_MAX];
    // readlink() does not terminate its result, so one byte of the buffer is kept back for the
    // terminator.
    const ssize_t n = ::readlink(szLink, szTarget, sizeof szTarget - 1);
    // No link for this device while /sys/dev/char exists means it is no tty; if the folder itself
    // is absent, the device is let through.
    if (n < 0)
        return ::access("/sys/dev/char", F_OK) != 0;
    szTarget[n] = '\0';
    const std::string strClass(szTarget);
    // The slash is part of the comparison, so a class whose name merely ends in "tty" does not
    // match.
    return strClass == "tty" || strClass.ends_with("/tty");
}

bool StartsWith(const std::string &str, const char *pszPrefix)
{
    return str.rfind(pszPrefix, 0) == 0;
}

} // namespace

// An adapter with a by-id link is listed twice, under the link and under its tty node. The links
// come first, then ttyUSB, ttyACM and ttyS, each group in numerical order.
std::vector<CSerialDeviceInfo> ListSerialDevices(const std::string &strRoot)
{
    std::vector<CSerialDeviceInfo> devices;
    const std::string strDev = strRoot + "/dev/";

    std::vector<std::string> byId = Names(strDev + "serial/by-id");
    std::sort(byId.begin(), byId.end());
    for (const std::string &strName : byId) {
        const std::string strPath = strDev + "serial/by-id/" + strName;
        const std::string strTarget = RealPath(strPath);
        if (strTarget.empty() || !IsCharDevice(strTarget))
            continue; // a link left behind by an adapter that is gone
        const std::string strTty = strTarget.substr(strTarget.rfind('/') + 1);
        // The description holds the bare node path for now; the last loop reads the tty's name
        // back from it, so the two must agree on this form.
        devices.push_back({strPath, "/dev/" + strTty});
    }

    const std::vector<std::string> names = Names(strDev);
    for (const char *pszPrefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        const size_t nPrefix = std::char_traits<char>::length(pszPrefix);
        std::vector<std::string> group;
        for (const std::string &strName : names) {
            // Only digits may follow the prefix: ttyS0 passes, while ttySAC0 and a bare "ttyS" do
            // not.
            if (StartsWith(strName, pszPrefix) && strName.size() > nPrefix &&
                strName.find_first_not_of("0123456789", nPrefix) == std::string::npos)
                group.push_back(strName);
        }
        std::sort(group.begin(), group.end(),
                  [nPrefix](const std::string &a, const std::string &b) { return ByNumber(a, b, nPrefix); });
        for (const std::string &strName : group) {
            if (!IsCharDevice(strDev + strName))
                continue;
            const std::string strUsb = UsbDescription(strRoot, strName);
            // The UART check applies to ttyS names alone, and a ttyS that sits on USB is kept
            // without it.
            if (strUsb.empty() && StartsWith(strName, "ttyS") && !HasUart(strRoot, strName))
                continue;
            devices.push_back({strDev + strName, strUsb});
        }
    }
    // A by-id link says which adapter it is, from its target's description.
    for (CSerialDeviceInfo &info : devices) {
        if (info.strPath.find("/serial/by-id/") == std::string::npos)
            continue;
        const std::string strTty = info.strDescription.substr(info.strDescription.rfind('/') + 1);
        const std::string strUsb = UsbDescription(strRoot, strTty);
        // The result reads like "FTDI FT232R USB UART (0403:6001), /dev/ttyUSB0". If nothing is
        // found on USB, the node path stays as the description.
        if (!strUsb.empty())
            info.strDescription = strUsb + ", " + info.strDescription;
    }
    return devices;
}

// Returns 0 for a tty, otherwise an errno value. stat() follows links, so a by-id link is judged
// by its target. A regular file and a character device of another class, such as /dev/null, both
// give ENOTTY.
int CheckSerialDeviceNode(const std::string &strPath)
{
    struct stat st;
    if (::stat(strPath.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return S_ISCHR(st.st_mode) && IsTtyDevice(st.st_rdev) ? 0 : ENOTTY;
}

// The checks run from the path to the node to its permissions to its lock, and the first that
// fails decides. pstrHolder may be null and is written only for InUse.
DeviceAccess ProbeSerialDevice(const std::string &strPath, std::string *pstrHolder)
{
    if (strPath.empty())
        return DeviceAccess::Missing;
    switch (CheckSerialDeviceNode(strPath)) {
    case 0:
        break;
    case EISDIR:
        return DeviceAccess::Folder;
    case ENOTTY:
        return DeviceAccess::NotSerial;
    // Whatever else stat() reports lands here, including a parent folder that may not be searched.
    default:
        return DeviceAccess::Missing;
    }
    // The node can vanish after the check above, so this second stat() needs its own failure path.
    // Its result identifies the device for the lock lookup.
    struct stat st;
    if (::stat(strPath.c_str(), &st) != 0)
        return DeviceAccess::Missing;
    if (::access(strPath.c_str(), R_OK | W_OK) != 0)
        return DeviceAccess::NoAccess;
    std::string strPid;
    if (!FlockHolder(st, strPid))
        return DeviceAccess::Present;
    if (pstrHolder)
        *pstrHolder = HolderName(strPid);
    return DeviceAccess::InUse;
}
