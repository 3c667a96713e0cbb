#include "platform/waitnotifier.h"

#include <QWinEventNotifier>

std::unique_ptr<QObject> WatchWaitHandle(std::intptr_t hWait, std::function<void()> fnReady)
{
    auto pNotifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<void *>(hWait));
    QObject::connect(pNotifier.get(), &QWinEventNotifier::activated, pNotifier.get(), std::move(fnReady));
    return pNotifier;
}
