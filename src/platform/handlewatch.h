#pragma once
// A watch on a wait handle on the thread that made it: its callback runs from that
// thread's event loop while the handle is ready (level-triggered). It may be paused, and it
// ends when deleted. The interface holds no Qt; tolvane_platform_qt makes the watches.

#include "platform/wakeevent.h"

#include <functional>
#include <memory>

class IHandleWatch
{
public:
    virtual ~IHandleWatch() = default;
    virtual void SetEnabled(bool bEnabled) = 0;
};

using HandleWatchFactory =
    std::function<std::unique_ptr<IHandleWatch>(WaitHandle hWait, std::function<void()> fnReady)>;
