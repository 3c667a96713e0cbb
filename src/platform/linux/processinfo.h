#pragma once
// What /proc tells about other processes, for the device list and for the reason a port
// is busy: who holds a device's lock, and what that program is called.

#include <string>
#include <sys/stat.h>

// The process holding a flock on the file st (how this program and most terminals lock
// a port), from /proc/locks; false when none does.
bool FlockHolder(const struct stat &st, std::string &strPid);

// The program and its process: "picocom (pid 4711)"; "a program (pid 4711)" when the
// system does not name it.
std::string HolderName(const std::string &strPid);
