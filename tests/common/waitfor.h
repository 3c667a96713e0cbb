#pragma once
// Waiting for a condition that the event loop brings about.

#include <QCoreApplication>
#include <QDeadlineTimer>

// Runs the event loop until bCond() holds or nMs pass; returns bCond().
template <typename F> bool WaitFor(F bCond, int nMs = 3000)
{
    QDeadlineTimer deadline(nMs);
    while (!bCond() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return bCond();
}
