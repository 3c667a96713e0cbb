#include "platform/windows/writeall.h"

DWORD WriteAllToHandle(HANDLE h, const char *pData, size_t nLength)
{
    while (nLength > 0) {
        // WriteFile takes a 32-bit count; 1 GiB at a time stays well inside it.
        const DWORD nChunk = nLength > 0x40000000 ? 0x40000000 : static_cast<DWORD>(nLength);
        DWORD nDone = 0;
        if (!::WriteFile(h, pData, nChunk, &nDone, nullptr))
            return ::GetLastError();
        // No progress and no error: the medium takes nothing more.
        if (nDone == 0)
            return ERROR_DISK_FULL;
        pData += nDone;
        nLength -= nDone;
    }
    return 0;
}
