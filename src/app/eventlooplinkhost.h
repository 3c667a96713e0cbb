#pragma once
// The link engine's host on a Qt event loop without a window: the reply timer, the
// receive notifier's wake-up posted from its thread, and one turn of the loop.

#include "engine/clockedtimer.h"
#include "engine/linkhost.h"

#include <QObject>

#include <atomic>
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

protected:
    bool event(QEvent *pEvent) override;

private:
    CClockedTimer m_timerReply;
    std::function<void()> m_onReplyTimer;
    std::function<void()> m_onSerialRx;
    std::atomic<bool> m_bRxPosted{false};
};
