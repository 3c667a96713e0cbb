#include "app/eventlooplinkhost.h"

#include "script/eventwait.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type SERIAL_RX_EVENT = static_cast<QEvent::Type>(QEvent::User + 5);
} // namespace

CEventLoopLinkHost::CEventLoopLinkHost(const IClock &clock, ITimerSource &timers)
    : m_timerReply(clock, timers, [this] {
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
    // One notification in the queue at a time; the flag drops before the port is read.
    if (!m_bRxPosted.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(SERIAL_RX_EVENT));
}

bool CEventLoopLinkHost::event(QEvent *pEvent)
{
    if (pEvent->type() == SERIAL_RX_EVENT) {
        m_bRxPosted = false;
        if (m_onSerialRx)
            m_onSerialRx();
        return true;
    }
    return QObject::event(pEvent);
}
