#pragma once
// Waiting for a condition another thread (or process) makes true, without an event loop.

#include <chrono>
#include <functional>

// Polls bCondition every millisecond until it holds or nTimeoutMs have passed.
bool WaitUntil(const std::function<bool()> &bCondition, int nTimeoutMs = 3000);

long ElapsedMs(std::chrono::steady_clock::time_point tStart);
