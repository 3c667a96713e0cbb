/*
 * Reads /proc to find which process holds a flock on a file and what that process is called. The
 * pid travels as text, from the lock table's line into the path of the comm file.
 */
#include "platform/linux/processinfo.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sysmacros.h>

bool FlockHolder(const struct stat &st, std::string &strPid)
{
    // "1: FLOCK  ADVISORY  WRITE 4711 00:05:123 0 EOF"
    std::ifstream in("/proc/locks");
    // Other users can hold many thousands of locks: only lines naming this inode are parsed.
    const std::string strInode = ":" + std::to_string(st.st_ino) + " ";
    std::string strLine;
    while (std::getline(in, strLine)) {
        // This is only a quick filter: another file system may use the same inode number, so the
        // device is compared further down.
        if (strLine.find(strInode) == std::string::npos)
            continue;
        std::istringstream fields(strLine);
        std::string strId, strKind, strMode, strAccess, strLockPid, strFile;
        fields >> strId >> strKind;
        if (strKind == "->") // a waiter, listed under the lock it waits for
            fields >> strKind;
        fields >> strMode >> strAccess >> strLockPid >> strFile;
        unsigned nMajor = 0, nMinor = 0;
        unsigned long long nInode = 0;
        // Device numbers are hexadecimal and the inode decimal: "00:05:123" gives major 0, minor
        // 5, inode 123.
        if (strKind != "FLOCK" || std::sscanf(strFile.c_str(), "%x:%x:%llu", &nMajor, &nMinor, &nInode) != 3)
            continue;
        if (nInode == st.st_ino && nMajor == major(st.st_dev) && nMinor == minor(st.st_dev)) {
            strPid = strLockPid;
            return true;
        }
    }
    return false;
}

std::string HolderName(const std::string &strPid)
{
    std::ifstream in("/proc/" + strPid + "/comm");
    std::string strName;
    // If the process has ended, the read fails and the name stays empty, which selects the
    // fallback text.
    std::getline(in, strName);
    while (!strName.empty() && (strName.back() == ' ' || strName.back() == '\r'))
        strName.pop_back();
    return (strName.empty() ? std::string("a program") : strName) + " (pid " + strPid + ")";
}
