/*
 * Gives stdout and stderr somewhere to go: a stream that is already redirected is kept, the others
 * are reopened on the parent process's console.
 */
#include "platform/consoleoutput.h"

#include "platform/windows/windowsapi.h"

#include <cstdio>

int OpenConsoleOutput()
{
    // Redirected to a file or a pipe: that handle is already the stream.
    const auto isRedirected = [](DWORD nStdHandle) {
        const HANDLE h = ::GetStdHandle(nStdHandle);
        return h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
    };
    const bool bOut = isRedirected(STD_OUTPUT_HANDLE);
    const bool bErr = isRedirected(STD_ERROR_HANDLE);
    if (bOut && bErr)
        return 1;
    // Fails when the parent has no console, for one; stdout alone then decides the result.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return bOut ? 1 : 0;
    FILE *pFile = nullptr;
    if (!bErr)
        ::freopen_s(&pFile, "CONOUT$", "w", stderr);
    if (bOut)
        return 1;
    return ::freopen_s(&pFile, "CONOUT$", "w", stdout) == 0 ? 1 : 0;
}
