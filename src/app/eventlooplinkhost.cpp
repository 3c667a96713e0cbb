/*
 * Connects the link's reply timer and receive wake-ups to the event loop. Both end in handlers
 * kept by SetHandlers.
 */
#include "app/eventlooplinkhost.h"

#include "script/eventwait.h"

CEventLoopLinkHost::CEventLoopLinkHost(const IClock &clock, ITimerSource &timers)
    : m_timerReply(clock, timers, [this] {
          // The timer is built before SetHandlers can run, so an expiry without a handler is
          // simply dropped.
          if (m_onReplyTimer)
              m_onReplyTimer();
      })
{
}

void CEventLoopLinkHost::SetHandlers(std::function<void()> onReplyTimer, std::function<void()> onSerialRx)
{
    m_onReplyTimer = std::move(onReplyTimer);
    m_onSerialRx = std::move(onSerialRx);
}

void CEventLoopLinkHost::SetReplyTimer(int nMs)
{
    m_timerReply.Start(nMs);
}

void CEventLoopLinkHost::KillReplyTimer()
{
    m_timerReply.Stop();
}

void CEventLoopLinkHost::PumpOneMessage()
{
    WaitForAnyEvent(-1);
}

void CEventLoopLinkHost::PostSerialRx()
{
    m_rxWakeup.Post();
}
