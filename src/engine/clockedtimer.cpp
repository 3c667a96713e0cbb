/*
 * Makes a repeating timer by rearming an underlying one on each tick, checking the clock before
 * the handler is called.
 */
#include "engine/clockedtimer.h"

CClockedTimer::CClockedTimer(const IClock &clock, ITimerSource &timers, std::function<void()> onTick)
    : m_clock(clock), m_onTick(std::move(onTick)), m_pTimer(timers.CreateTimer([this] { OnTick(); }))
{
}

void CClockedTimer::Start(int nMs)
{
    m_bActive = true;
    m_nPeriodMs = nMs;
    m_nDueMs = m_clock.NowMs() + nMs;
    m_pTimer->Start(nMs);
}

void CClockedTimer::Stop()
{
    m_bActive = false;
    m_pTimer->Stop();
}

void CClockedTimer::OnTick()
{
    // A tick that still arrives after Stop is dropped.
    if (!m_bActive)
        return;
    // With a 500 ms period, a tick at 490 rearms for the remaining 10 without calling the handler.
    const long nLeft = m_nDueMs - m_clock.NowMs();
    if (nLeft > 0) {
        m_pTimer->Start(static_cast<int>(nLeft));
        return;
    }
    // The next period is armed before the handler, which may stop or restart the timer.
    m_nDueMs = m_clock.NowMs() + m_nPeriodMs;
    m_pTimer->Start(m_nPeriodMs);
    m_onTick();
}
