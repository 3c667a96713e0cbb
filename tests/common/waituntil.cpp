/*
 * Polls against the steady clock, so a change of the system time does not affect the wait.
 */
#include "waituntil.h"

#include <thread>

bool WaitUntil(const std::function<bool()> &bCondition, int nTimeoutMs)
{
    const auto tStart = std::chrono::steady_clock::now();
    // Tested before the time, so a condition that already holds succeeds even with a timeout of 0.
    while (!bCondition()) {
        if (ElapsedMs(tStart) > nTimeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long ElapsedMs(std::chrono::steady_clock::time_point tStart)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart)
            .count());
}
