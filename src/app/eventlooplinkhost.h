#pragma once
// The link engine's host on a Qt event loop without a window: the reply timer, the
// receive notifier's wake-up posted from its thread, and one turn of the loop.

#include "app/receivewakeup.h"
#include "engine/clockedtimer.h"
#include "engine/linkhost.h"

#include <QObject>

#include <functional>

class CEventLoopLinkHost : public QObject, public ILinkHost
{
public:
    CEventLoopLinkHost(const IClock &clock, ITimerSource &timers);

    // What a reply time-out and a receive notification run; set before the port opens.
    void SetHandlers(std::function<void()> onReplyTimer, std::function<void()> onSerialRx);

    // ILinkHost
    void SetReplyTimer(int nMs) override;
    void KillReplyTimer() override;
    void PumpOneMessage() override;
    void PostSerialRx() override; // from any thread

private:
    CClockedTimer m_timerReply;
    std::function<void()> m_onReplyTimer;
    std::function<void()> m_onSerialRx;
    CReceiveWakeup m_rxWakeup{[this] {
        if (m_onSerialRx)
            m_onSerialRx();
    }};
};
