#pragma once
// A wait handle of the platform (a descriptor on Linux, an event HANDLE on Windows) watched
// from Qt's event loop: fnReady runs on the owner's thread whenever the handle is ready.
// The returned object ends the watch when deleted. In tolvane_platform_qt, the room's one
// part that links Qt (Core only).

#include "platform/handlewatch.h"

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

std::unique_ptr<QObject> WatchWaitHandle(std::intptr_t hWait, std::function<void()> fnReady);
// The same as a watch that can be paused; a HandleWatchFactory.
std::unique_ptr<IHandleWatch> CreateHandleWatch(WaitHandle hWait, std::function<void()> fnReady);
