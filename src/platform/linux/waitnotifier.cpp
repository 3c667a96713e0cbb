#include "platform/waitnotifier.h"

#include <QSocketNotifier>

std::unique_ptr<QObject> WatchWaitHandle(std::intptr_t hWait, std::function<void()> fnReady)
{
    auto pNotifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(hWait), QSocketNotifier::Read);
    QObject::connect(pNotifier.get(), &QSocketNotifier::activated, pNotifier.get(), std::move(fnReady));
    return pNotifier;
}
