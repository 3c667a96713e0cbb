#pragma once
// One wait on the thread's event loop that ends as soon as any event has been handled.
// QCoreApplication::processEvents(WaitForMoreEvents) is not that on Windows: posted events
// it delivers before it sleeps do not end its sleep, so a reply handled there would wait
// for the next unrelated message.

// Handles events until one has been handled or nMaxMs have passed (-1: no limit).
void WaitForAnyEvent(int nMaxMs);
