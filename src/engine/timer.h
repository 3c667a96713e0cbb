#pragma once
// A timer of the thread's event loop, handed in like the clock: the program's ticks come
// from Qt, a test's from moving a CManualClock. Ticks run on the thread that made the timer.

#include <functional>
#include <memory>

class ITimer
{
public:
    virtual ~ITimer() = default;
    // One tick about nMs from now; starting it again replaces the pending tick. A platform
    // timer may tick a little early (see CClockedTimer).
    virtual void Start(int nMs) = 0;
    // No tick comes after this.
    virtual void Stop() = 0;
};

class ITimerSource
{
public:
    virtual ~ITimerSource() = default;
    // onTick runs at each tick; the timer must not outlive its source.
    virtual std::unique_ptr<ITimer> CreateTimer(std::function<void()> onTick) = 0;
};
