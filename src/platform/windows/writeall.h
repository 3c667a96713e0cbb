#pragma once
// Every byte to a file handle opened for synchronous writes: 0, or the error code.

#include "platform/windows/windowsapi.h"

#include <cstddef>

DWORD WriteAllToHandle(HANDLE h, const char *pData, size_t nLength);
