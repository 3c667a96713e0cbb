#pragma once
// Speeds outside the standard table go through termios2 (BOTHER); kept in a file of its
// own because the kernel's termios header cannot share a translation unit with <termios.h>.

#include <cstdint>

// Sets input and output speed to nRate; 0 or an errno value.
int SetCustomRate(int fd, uint32_t nRate);
// The output speed in force, as an integer; 0 or an errno value.
int GetLineRate(int fd, uint32_t &nRate);
