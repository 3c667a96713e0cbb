/*
 * Runs timers on a time that moves only when told to. Each timer enters itself in the clock's list
 * for its lifetime, and NextDue picks the earliest active one for Tick to run. Timers fire once; a
 * handler that wants another tick calls Start again.
 */
#include "engine/clock.h"

#include <algorithm>

class CManualClock::CTimer : public ITimer
{
public:
    CTimer(CManualClock &clock, std::function<void()> onTick) : m_clock(clock), m_onTick(std::move(onTick))
    {
        m_clock.m_timers.push_back(this);
    }
    ~CTimer() override { std::erase(m_clock.m_timers, this); }

    void Start(int nMs) override
    {
        m_bActive = true;
        // A negative delay counts as 0, due at the current time.
        m_nDueMs = m_clock.m_nNow + std::max(nMs, 0);
        m_nStart = ++m_clock.m_nStarts;
    }
    void Stop() override { m_bActive = false; }

    CManualClock &m_clock;
    std::function<void()> m_onTick;
    bool m_bActive = false;
    long m_nDueMs = 0;
    long m_nStart = 0;
};

void CManualClock::Set(long nMs)
{
    if (nMs >= m_nNow)
        Advance(nMs - m_nNow);
    else
        m_nNow = nMs;
}

void CManualClock::Advance(long nMs)
{
    const long nTarget = m_nNow + nMs;
    // The next timer is looked up afresh after each tick, because a handler may start, stop or
    // destroy timers. One that restarts itself for 100 ms ticks at 100 and 200 during Advance(250)
    // from 0, and the clock ends at 250.
    for (CTimer *pTimer = NextDue(); pTimer && pTimer->m_nDueMs <= nTarget; pTimer = NextDue())
        Tick(*pTimer);
    m_nNow = nTarget;
}

bool CManualClock::AdvanceToNextTick()
{
    CTimer *pTimer = NextDue();
    if (!pTimer)
        return false;
    Tick(*pTimer);
    return true;
}

long CManualClock::NextTickInMs() const
{
    const CTimer *pTimer = NextDue();
    return pTimer ? std::max(pTimer->m_nDueMs - m_nNow, 0L) : -1;
}

std::unique_ptr<ITimer> CManualClock::CreateTimer(std::function<void()> onTick)
{
    return std::make_unique<CTimer>(*this, std::move(onTick));
}

CManualClock::CTimer *CManualClock::NextDue() const
{
    CTimer *pNext = nullptr;
    for (CTimer *pTimer : m_timers) {
        if (pTimer->m_bActive &&
            (!pNext || pTimer->m_nDueMs < pNext->m_nDueMs ||
             (pTimer->m_nDueMs == pNext->m_nDueMs && pTimer->m_nStart < pNext->m_nStart)))
            pNext = pTimer;
    }
    return pNext;
}

void CManualClock::Tick(CTimer &timer)
{
    // The clock never steps back for a timer already overdue.
    m_nNow = std::max(m_nNow, timer.m_nDueMs);
    // Cleared before the handler runs, so that a Start inside it lasts.
    timer.m_bActive = false;
    // The handler may destroy the timer it runs on.
    const std::function<void()> onTick = timer.m_onTick;
    onTick();
}
