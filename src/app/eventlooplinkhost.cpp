#include "app/eventlooplinkhost.h"

#include "script/eventwait.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type SERIAL_RX_EVENT = static_cast<QEvent::Type>(QEvent::User + 5);
} // namespace

CEventLoopLinkHost::CEventLoopLinkHost(const IClock &clock) : m_clock(clock)
{
    // A coarse timer may fire early; an early time-out would take a late answer for the
    // next request's.
    m_timerReply.setTimerType(Qt::PreciseTimer);
    connect(&m_timerReply, &QTimer::timeout, this, &CEventLoopLinkHost::OnTimer);
}

void CEventLoopLinkHost::SetHandlers(std::function<void()> onReplyTimer, std::function<void()> onSerialRx)
{
    m_onReplyTimer = std::move(onReplyTimer);
    m_onSerialRx = std::move(onSerialRx);
}

void CEventLoopLinkHost::SetReplyTimer(int nMs)
{
    m_nReplyDueMs = m_clock.NowMs() + nMs;
    m_timerReply.start(nMs);
}

void CEventLoopLinkHost::KillReplyTimer()
{
    m_timerReply.stop();
}

void CEventLoopLinkHost::OnTimer()
{
    // A tick is only as exact as the platform's timer; one that comes early waits out the rest.
    const long nLeft = m_nReplyDueMs - m_clock.NowMs();
    if (nLeft > 0) {
        m_timerReply.start(static_cast<int>(nLeft));
        return;
    }
    if (m_onReplyTimer)
        m_onReplyTimer();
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
