#include "app/receivewakeup.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type RECEIVED_EVENT = static_cast<QEvent::Type>(QEvent::User + 5);
} // namespace

CReceiveWakeup::CReceiveWakeup(std::function<void()> onReceived) : m_onReceived(std::move(onReceived)) {}

void CReceiveWakeup::Post()
{
    if (!m_bPosted.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(RECEIVED_EVENT));
}

void CReceiveWakeup::customEvent(QEvent *pEvent)
{
    if (pEvent->type() != RECEIVED_EVENT)
        return;
    // Down before the port is read, so that bytes arriving meanwhile wake it again.
    m_bPosted = false;
    m_onReceived();
}
