#pragma once
// The receive notifier's wake-up of the thread that owns the port: Post from the notifier's
// thread, the handler on the owner's thread, from its event loop (a modal loop's too). At
// most one wake-up waits at a time: a burst of notifications is one call of the handler,
// which reads all there is.

#include <QObject>

#include <atomic>
#include <functional>

class CReceiveWakeup : public QObject
{
public:
    explicit CReceiveWakeup(std::function<void()> onReceived);

    void Post(); // from any thread

protected:
    void customEvent(QEvent *pEvent) override;

private:
    std::function<void()> m_onReceived;
    std::atomic<bool> m_bPosted{false};
};
