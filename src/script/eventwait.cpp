/*
 * Runs a nested event loop that an application-wide filter ends at the first event it sees, or a
 * timer at the time limit.
 */
#include "script/eventwait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

class CQuitOnEvent : public QObject
{
public:
    explicit CQuitOnEvent(QEventLoop &loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        // Quitting also interrupts the sleep, whichever way the event came.
        m_loop.quit();
        // False lets the event go on to its receiver, so it is still handled before the wait
        // returns.
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

void WaitForAnyEvent(int nMaxMs)
{
    QEventLoop loop;
    CQuitOnEvent filter(loop);
    QCoreApplication::instance()->installEventFilter(&filter);
    QTimer timer;
    // A negative limit starts no timer, so only an event ends the loop.
    if (nMaxMs >= 0) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(nMaxMs);
    }
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&filter);
}
