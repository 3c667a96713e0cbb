#pragma once
// A periodic timer kept to the clock: no tick comes before its time as the clock reads it.
// A platform timer is only as exact as its ticks (Windows counts in steps of about 16 ms,
// a coarse Qt timer 5 % early); a reply time-out before its time would take a late answer
// for the next request's. A tick that comes early waits out the rest.

#include "engine/clock.h"
#include "engine/timer.h"

#include <functional>
#include <memory>

class CClockedTimer
{
public:
    CClockedTimer(const IClock &clock, ITimerSource &timers, std::function<void()> onTick);

    // First tick nMs from now, then every nMs; starting it while it runs restarts the period.
    void Start(int nMs);
    void Stop();
    bool IsActive() const { return m_bActive; }

private:
    void OnTick();

    const IClock &m_clock;
    std::function<void()> m_onTick;
    std::unique_ptr<ITimer> m_pTimer;
    bool m_bActive = false;
    int m_nPeriodMs = 0;
    long m_nDueMs = 0; // by m_clock
};
