#pragma once
// Every byte to a descriptor opened for blocking writes: 0, or the errno value.

#include <cstddef>

int WriteAllToDescriptor(int fd, const char *pData, size_t nLength);
