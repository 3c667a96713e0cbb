#pragma once
// Driving and watching the event loop while a console runs: the longest pause of the loop,
// and keys clicked into the console at a steady pace.

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

// Notes the longest pause of the event loop while it runs.
class CGapMonitor : public QObject
{
public:
    CGapMonitor()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_nMaxGapMs = std::max(m_nMaxGapMs, m_clock.restart()); });
    }
    void Start()
    {
        m_clock.start();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    qint64 m_nMaxGapMs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Clicks keys into the open console at a steady pace: nDown presses down, then as many up.
class CKeyPresser : public QObject
{
public:
    CKeyPresser(std::function<QWidget *()> console, int nIntervalMs, int nDown)
        : m_console(std::move(console)), m_nDown(nDown)
    {
        m_timer.setInterval(nIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *pConsole = m_console()) {
                QTest::keyClick(pConsole, (m_nPressed++ / m_nDown) % 2 ? Qt::Key_Up : Qt::Key_Down);
            }
        });
    }
    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    int m_nPressed = 0;

private:
    std::function<QWidget *()> m_console;
    int m_nDown;
    QTimer m_timer;
};
