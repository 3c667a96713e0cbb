#include "platform/consoleoutput.h"

#include "platform/windows/windowsapi.h"

#include <cstdio>

int OpenConsoleOutput()
{
    // Redirected to a file or a pipe: that handle is already standard output.
    const HANDLE hOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (hOut && hOut != INVALID_HANDLE_VALUE && ::GetFileType(hOut) != FILE_TYPE_UNKNOWN)
        return 1;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return 0;
    FILE *pFile = nullptr;
    return ::freopen_s(&pFile, "CONOUT$", "w", stdout) == 0 ? 1 : 0;
}
