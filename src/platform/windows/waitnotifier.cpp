/*
 * Calls a function from Qt's event loop when a Windows handle becomes signalled, either through a
 * plain QObject or through a watch that can be switched on and off.
 */
#include "platform/waitnotifier.h"

#include <QWinEventNotifier>

namespace {
class CEventHandleWatch : public IHandleWatch
{
public:
    CEventHandleWatch(WaitHandle hWait, std::function<void()> fnReady)
        : m_notifier(reinterpret_cast<void *>(hWait))
    {
        // The notifier is also the connection's context object, so the connection ends with it and
        // fnReady is not called once the watch is gone.
        QObject::connect(&m_notifier, &QWinEventNotifier::activated, &m_notifier, std::move(fnReady));
    }
    void SetEnabled(bool bEnabled) override { m_notifier.setEnabled(bEnabled); }

private:
    QWinEventNotifier m_notifier;
};
} // namespace

std::unique_ptr<QObject> WatchWaitHandle(std::intptr_t hWait, std::function<void()> fnReady)
{
    auto pNotifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<void *>(hWait));
    QObject::connect(pNotifier.get(), &QWinEventNotifier::activated, pNotifier.get(), std::move(fnReady));
    return pNotifier;
}

std::unique_ptr<IHandleWatch> CreateHandleWatch(WaitHandle hWait, std::function<void()> fnReady)
{
    return std::make_unique<CEventHandleWatch>(hWait, std::move(fnReady));
}
