/*
 * Turns a failed port open into a sentence that tells the user why. The errno value picks the
 * path: a refusal is explained from the node's owner, group and mode, a busy device by naming the
 * program that holds it. The holder is sought first in the kernel's lock table, then among the
 * open descriptors of other processes in /proc. Both paths look at the device again after the
 * failure, so they describe its state at that later moment. An empty result means there is nothing
 * to add.
 */
#include "platform/devicediagnosis.h"
#include "platform/serialdevicelist.h"

#include "platform/linux/processinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string UserName(uid_t uid)
{
    // An id without an entry in the user database is shown as its number.
    const passwd *pEntry = ::getpwuid(uid);
    return pEntry ? pEntry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    const group *pEntry = ::getgrgid(gid);
    return pEntry ? pEntry->gr_name : std::to_string(gid);
}

// As ls shows it: "crw-rw----".
std::string ModeText(mode_t nMode)
{
    std::string str = S_ISCHR(nMode) ? "c" : S_ISDIR(nMode) ? "d" : S_ISBLK(nMode) ? "b" : "-";
    const char *pszLetters = "rwxrwxrwx";
    // 0400 is the owner's read bit, and each shift moves one letter to the right: mode 0660 gives
    // "rw-rw----".
    for (int i = 0; i < 9; ++i)
        str += (nMode & (0400 >> i)) ? pszLetters[i] : '-';
    return str;
}

// The process's own groups: a membership granted since the login is not among them.
bool ProcessInGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    // With size 0 getgroups only counts; the second call fills the list. Should that one fail,
    // nGot is -1 and the loop does not run.
    const int nGroups = ::getgroups(0, nullptr);
    if (nGroups <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(nGroups));
    const int nGot = ::getgroups(nGroups, groups.data());
    for (int i = 0; i < nGot; ++i)
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    return false;
}

std::string PermissionText(const struct stat &st)
{
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const std::string strGroup = GroupName(st.st_gid);
    std::string str = "permission denied: the device belongs to user " + UserName(st.st_uid) + " and group " +
                      strGroup + ", mode " + ModeText(st.st_mode) + " (" + szMode + ")";
    // Serial adapters are given to the dialout group on most distributions; any other
    // group or owner is a local choice we can't give advice on.
    if (strGroup == "dialout" && !ProcessInGroup(st.st_gid))
        str += "; to use it, join that group with \"sudo usermod -aG dialout " + UserName(::geteuid()) +
               "\" and log in again";
    return str;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    // Two nodes for one device differ in inode but share the device number, so character devices
    // are compared by st_rdev.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
        return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsNumber(const char *psz)
{
    // Without this test an empty name would pass the loop and count as a number.
    if (!*psz)
        return false;
    for (; *psz; ++psz)
        if (*psz < '0' || *psz > '9')
            return false;
    return true;
}

bool ProcessHolds(const std::string &strPid, const struct stat &stDevice)
{
    const std::string strFds = "/proc/" + strPid + "/fd";
    DIR *pDir = ::opendir(strFds.c_str());
    if (!pDir)
        return false; // another user's process: /proc does not tell
    bool bHolds = false;
    while (const dirent *pEntry = ::readdir(pDir)) {
        struct stat st;
        // stat follows the descriptor's link to the open file itself; "." and ".." are dropped by
        // the number test.
        if (IsNumber(pEntry->d_name) && ::stat((strFds + "/" + pEntry->d_name).c_str(), &st) == 0 &&
            SameFile(st, stDevice)) {
            bHolds = true;
            break;
        }
    }
    ::closedir(pDir);
    return bHolds;
}

std::string HolderText(const std::string &strPath)
{
    // The lock's holder is the one that refused us; others may only have the device open
    // (the simulator keeps its pty's far end open, for one).
    const std::string strSelf = std::to_string(::getpid());
    struct stat stDevice;
    if (::stat(strPath.c_str(), &stDevice) != 0)
        return "in use by another program";
    std::string strLocker;
    // The lock table is asked only while the probe finds the device in use. A lock of our own
    // names no other program, so the search goes on below.
    if (ProbeSerialDevice(strPath) == DeviceAccess::InUse && FlockHolder(stDevice, strLocker) &&
        strLocker != strSelf)
        return "in use by " + HolderName(strLocker);
    DIR *pProc = ::opendir("/proc");
    if (!pProc)
        return "in use by another program";
    std::string strText;
    while (const dirent *pEntry = ::readdir(pProc)) {
        if (!IsNumber(pEntry->d_name) || strSelf == pEntry->d_name)
            continue;
        if (ProcessHolds(pEntry->d_name, stDevice)) {
            strText = "in use by " + HolderName(pEntry->d_name);
            break;
        }
    }
    ::closedir(pProc);
    // Nothing is found when the holder has let go meanwhile or its descriptors can't be read.
    return strText.empty() ? "in use by another program" : strText;
}

} // namespace

std::string DiagnosePortOpenFailure(const std::string &strPath, const PlatformError &error)
{
    // The codes below are errno values, so an error of another kind must not reach the switch.
    if (error.kind != PlatformErrorKind::Errno)
        return {};
    switch (error.nCode) {
    case EACCES:
    case EPERM: {
        struct stat st;
        if (::stat(strPath.c_str(), &st) != 0)
            return {};
        return PermissionText(st);
    }
    case EBUSY:
    case EWOULDBLOCK:
        return HolderText(strPath);
    default:
        return {};
    }
}
