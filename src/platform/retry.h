#pragma once
// One wrapper for system calls that a signal may interrupt: the call is repeated while it
// fails with EINTR. For calls that return -1 (or a negative count) on failure.

#include <cerrno>

template <typename Call> auto RetryOnEintr(Call call)
{
    decltype(call()) nResult;
    do {
        nResult = call();
    } while (nResult < 0 && errno == EINTR);
    return nResult;
}

// The same for calls whose only interest is success: 0, or the errno value of the failure.
template <typename Call> int RetryOnEintrError(Call call)
{
    return RetryOnEintr(call) < 0 ? errno : 0;
}
