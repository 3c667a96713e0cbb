#pragma once
// The link engine's host on a Qt event loop without a window: the reply timer, the
// receive notifier's wake-up posted from its thread, and one turn of the loop.

#include "engine/clock.h"
#include "engine/linkhost.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

class CEventLoopLinkHost : public QObject, public ILinkHost
{
public:
    explicit CEventLoopLinkHost(const IClock &clock);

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
    void OnTimer();

    const IClock &m_clock;
    QTimer m_timerReply;
    long m_nReplyDueMs = 0;
    std::function<void()> m_onReplyTimer;
    std::function<void()> m_onSerialRx;
    std::atomic<bool> m_bRxPosted{false};
};
