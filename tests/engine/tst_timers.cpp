// The reply timer's clock keeping, with a platform timer the test ticks by hand, and the
// manual clock whose timers the end-to-end tests move.

#include "engine/clock.h"
#include "engine/clockedtimer.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

// A platform timer that ticks when the test says, however early that is.
class CHandTimers : public ITimerSource
{
public:
    class CTimer : public ITimer
    {
    public:
        CTimer(CHandTimers &source, std::function<void()> onTick)
            : m_source(source), m_onTick(std::move(onTick))
        {
        }
        void Start(int nMs) override { m_source.m_starts.push_back(nMs); }
        void Stop() override { m_source.m_starts.push_back(-1); }
        CHandTimers &m_source;
        std::function<void()> m_onTick;
    };
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> onTick) override
    {
        auto pTimer = std::make_unique<CTimer>(*this, std::move(onTick));
        m_pTimer = pTimer.get();
        return pTimer;
    }
    void Tick() { m_pTimer->m_onTick(); }

    CTimer *m_pTimer = nullptr;
    std::vector<int> m_starts; // each Start's milliseconds, -1 for Stop
};

} // namespace

class TstTimers : public QObject
{
    Q_OBJECT
private slots:
    void earlyTickWaitsOutTheRest();
    void restartRestartsThePeriod();
    void stoppedTimerIgnoresAStrayTick();
    void handlerMayRestartOrStop_data();
    void handlerMayRestartOrStop();
    void manualClockTicksInTheirOrder();
    void manualClockRunsTimersStartedByATick();
};

void TstTimers::earlyTickWaitsOutTheRest()
{
    CManualClock clock;
    CHandTimers timers;
    std::vector<long> ticks;
    CClockedTimer timer(clock, timers, [&] { ticks.push_back(clock.NowMs()); });
    clock.Set(5000);
    timer.Start(1000);
    clock.Set(5950); // 5 % early, as a coarse timer may tick
    timers.Tick();
    QVERIFY(ticks.empty());
    QCOMPARE(timers.m_starts, (std::vector<int>{1000, 50}));
    clock.Set(6000);
    timers.Tick();
    QCOMPARE(ticks, std::vector<long>{6000});
    // Periodic: the next period is armed from the tick.
    QCOMPARE(timers.m_starts.back(), 1000);
    QVERIFY(timer.IsActive());
    clock.Set(7000);
    timers.Tick();
    QCOMPARE(ticks, (std::vector<long>{6000, 7000}));
}

void TstTimers::restartRestartsThePeriod()
{
    CManualClock clock;
    CHandTimers timers;
    int nTicks = 0;
    CClockedTimer timer(clock, timers, [&] { ++nTicks; });
    timer.Start(1000);
    clock.Set(600);
    timer.Start(1000);
    // The platform timer of the first start, had it not been replaced.
    clock.Set(1000);
    timers.Tick();
    QCOMPARE(nTicks, 0);
    QCOMPARE(timers.m_starts.back(), 600);
    clock.Set(1600);
    timers.Tick();
    QCOMPARE(nTicks, 1);
}

void TstTimers::stoppedTimerIgnoresAStrayTick()
{
    CManualClock clock;
    CHandTimers timers;
    int nTicks = 0;
    CClockedTimer timer(clock, timers, [&] { ++nTicks; });
    timer.Start(100);
    timer.Stop();
    QCOMPARE(timers.m_starts.back(), -1);
    clock.Set(500);
    timers.Tick(); // already queued when it was stopped
    QCOMPARE(nTicks, 0);
    QVERIFY(!timer.IsActive());
}

void TstTimers::handlerMayRestartOrStop_data()
{
    QTest::addColumn<int>("restartMs"); // what the handler does: 0 stops, else starts with it
    QTest::addColumn<bool>("active");
    QTest::addColumn<long>("nextTickAt");
    // The engine's reply time-out stops the timer, or sends the next request and starts it.
    QTest::newRow("stops") << 0 << false << -1L;
    QTest::newRow("starts for the next request") << 300 << true << 1300L;
}

void TstTimers::handlerMayRestartOrStop()
{
    QFETCH(int, restartMs);
    QFETCH(bool, active);
    QFETCH(long, nextTickAt);
    CManualClock clock;
    std::vector<long> ticks;
    std::unique_ptr<CClockedTimer> pTimer;
    pTimer = std::make_unique<CClockedTimer>(clock, clock, [&] {
        ticks.push_back(clock.NowMs());
        if (ticks.size() > 1)
            return;
        if (restartMs == 0)
            pTimer->Stop();
        else
            pTimer->Start(restartMs);
    });
    pTimer->Start(1000);
    clock.Advance(1000);
    QCOMPARE(ticks, std::vector<long>{1000});
    QCOMPARE(pTimer->IsActive(), active);
    QCOMPARE(clock.NextTickInMs() >= 0, active); // a stopped timer wakes nobody
    clock.Advance(300);
    if (nextTickAt < 0)
        QCOMPARE(ticks.size(), size_t(1));
    else
        QCOMPARE(ticks, (std::vector<long>{1000, nextTickAt}));
}

void TstTimers::manualClockTicksInTheirOrder()
{
    CManualClock clock;
    std::string strTicks;
    auto record = [&](const char *pszName) {
        return [&, pszName] { strTicks += std::string(pszName) + "@" + std::to_string(clock.NowMs()) + " "; };
    };
    auto pLate = clock.CreateTimer(record("late"));
    auto pEarly = clock.CreateTimer(record("early"));
    auto pSame = clock.CreateTimer(record("same"));
    auto pGone = clock.CreateTimer(record("gone"));
    pLate->Start(300);
    pEarly->Start(100);
    pSame->Start(300); // due with "late", started after it
    pGone->Start(200);
    pGone.reset();
    QCOMPARE(clock.NextTickInMs(), 100L);
    clock.Advance(299);
    QCOMPARE(strTicks, std::string("early@100 "));
    QCOMPARE(clock.NowMs(), 299L);
    QVERIFY(clock.AdvanceToNextTick());
    QCOMPARE(strTicks, std::string("early@100 late@300 "));
    clock.Advance(1000);
    QCOMPARE(strTicks, std::string("early@100 late@300 same@300 "));
    QCOMPARE(clock.NowMs(), 1300L);
    QCOMPARE(clock.NextTickInMs(), -1L);
    QVERIFY(!clock.AdvanceToNextTick());
}

void TstTimers::manualClockRunsTimersStartedByATick()
{
    // A time-out that sends the next request starts the timer again; a long Advance runs
    // that one too when its time comes within the move.
    CManualClock clock;
    std::vector<long> ticks;
    std::unique_ptr<ITimer> pTimer;
    pTimer = clock.CreateTimer([&] {
        ticks.push_back(clock.NowMs());
        if (ticks.size() < 3)
            pTimer->Start(1000);
    });
    pTimer->Start(1000);
    clock.Advance(10000);
    QCOMPARE(ticks, (std::vector<long>{1000, 2000, 3000}));
    QCOMPARE(clock.NowMs(), 10000L);
}

QTEST_GUILESS_MAIN(TstTimers)
#include "tst_timers.moc"
