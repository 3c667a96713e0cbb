#pragma once
// The process clock: milliseconds since the program started. Handed in everywhere a
// time is read (log stamps, key expiry), so tests can set it.

#include "engine/timer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class IClock
{
public:
    virtual ~IClock() = default;
    virtual long NowMs() const = 0;
};

// Monotonic, starts when constructed; the program constructs one at start-up.
class CSteadyClock : public IClock
{
public:
    long NowMs() const override
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
                .count());
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// A clock the test moves by hand. Its timers tick when it is moved past their time, in
// the order they are due, each tick seeing the clock at its own time. The timers must be
// gone before the clock.
class CManualClock : public IClock, public ITimerSource
{
public:
    CManualClock() = default;
    CManualClock(const CManualClock &) = delete;
    CManualClock &operator=(const CManualClock &) = delete;

    long NowMs() const override { return m_nNow; }
    // Forward, as Advance; backward without a tick.
    void Set(long nMs);
    void Advance(long nMs);
    // Moves the clock to the earliest pending tick and runs it; false when no timer runs.
    bool AdvanceToNextTick();
    // Milliseconds to the earliest pending tick, -1 when no timer runs.
    long NextTickInMs() const;

    std::unique_ptr<ITimer> CreateTimer(std::function<void()> onTick) override;

private:
    class CTimer;
    CTimer *NextDue() const;
    void Tick(CTimer &timer);

    long m_nNow = 0;
    long m_nStarts = 0; // orders ticks due at the same time by their start
    std::vector<CTimer *> m_timers;
};
