/*
 * With SIGXFSZ ignored, a write beyond the file size limit fails with EFBIG instead of ending the
 * process.
 */
#include "platform/processsignals.h"

#include <csignal>

void IgnoreFileSizeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}
