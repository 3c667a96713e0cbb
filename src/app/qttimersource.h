#pragma once
// The program's timers: Qt timers of the calling thread's event loop.

#include "engine/timer.h"

class CQtTimerSource : public ITimerSource
{
public:
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> onTick) override;
};
