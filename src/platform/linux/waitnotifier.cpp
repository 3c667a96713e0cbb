/*
 * Calls fnReady when a wait handle becomes readable, by way of Qt's socket notifier, which needs a
 * running event loop in its thread. One function hands out the bare notifier as a QObject, the
 * other wraps it so that the watch can be paused.
 */
#include "platform/waitnotifier.h"

#include <QSocketNotifier>

namespace {
class CSocketHandleWatch : public IHandleWatch
{
public:
    CSocketHandleWatch(WaitHandle hWait, std::function<void()> fnReady)
        : m_notifier(static_cast<qintptr>(hWait), QSocketNotifier::Read)
    {
        // The notifier is also the context object, so the connection ends with it.
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, std::move(fnReady));
    }
    void SetEnabled(bool bEnabled) override { m_notifier.setEnabled(bEnabled); }

private:
    QSocketNotifier m_notifier;
};
} // namespace

std::unique_ptr<QObject> WatchWaitHandle(std::intptr_t hWait, std::function<void()> fnReady)
{
    auto pNotifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(hWait), QSocketNotifier::Read);
    QObject::connect(pNotifier.get(), &QSocketNotifier::activated, pNotifier.get(), std::move(fnReady));
    return pNotifier;
}

std::unique_ptr<IHandleWatch> CreateHandleWatch(WaitHandle hWait, std::function<void()> fnReady)
{
    return std::make_unique<CSocketHandleWatch>(hWait, std::move(fnReady));
}
