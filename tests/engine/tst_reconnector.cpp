// The waiting for a lost device, driven by hand: a fake watch says what is at the path
// and when it changed, a fake host records what the reconnector asks of the window side.

#include "engine/reconnector.h"
#include "fakedevicewatch.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string PATH = "/dev/ttyUSB0";

class CFakeHost : public IReconnectHost
{
public:
    int ReopenPort(std::string &strReason) override
    {
        ++m_nOpens;
        if (m_bOpenLater)
            return CReconnector::REOPEN_PENDING;
        strReason = m_strOpenFailure;
        return m_strOpenFailure.empty() ? 1 : 0;
    }
    void CancelReopen() override { ++m_nCancels; }
    void ClosePort() override { ++m_nCloses; }
    void DeviceReturned() override { ++m_nReturns; }
    void ReconnectChanged() override {}
    void WatchHandle(IDeviceWatch::Handle hWatch) override { m_hWatch = hWatch; }
    void SetRetryTimer(int nMs) override { m_timers.push_back(nMs); }
    void KillRetryTimer() override { m_timers.push_back(-1); }

    int m_nOpens = 0;
    int m_nCloses = 0;
    int m_nReturns = 0;
    int m_nCancels = 0;
    bool m_bOpenLater = false;    // the open goes on, as a network port's does
    std::string m_strOpenFailure; // empty: the open succeeds
    IDeviceWatch::Handle m_hWatch = IDeviceWatch::NO_HANDLE;
    std::vector<int> m_timers; // each start's period; -1 for a stop
};

struct CRig
{
    explicit CRig(const std::string &strIdentity = {})
    {
        log.SetLogOnScreen(1);
        state.present[PATH] = strIdentity;
        reconnect.m_bEnabled = true;
        reconnect.PortOpened(PATH);
    }
    // The device goes, the loss is reported, and the deferred step runs.
    void Lose()
    {
        state.present.erase(PATH);
        QVERIFY(reconnect.DeviceLost("hang-up"));
        reconnect.OnRetryTimer();
    }
    // As a network port goes: nothing announces its server, and an open ends later. The
    // first look's open is left going on.
    void LoseNetworkPort()
    {
        state.bAnnounces = false;
        host.m_bOpenLater = true;
        Lose();
        state.present[PATH] = "";
        reconnect.OnRetryTimer();
        QCOMPARE(host.m_nOpens, 1);
    }
    void Return(const std::string &strIdentity = {})
    {
        state.present[PATH] = strIdentity;
        state.bReady = true;
        reconnect.OnWatchReady();
    }
    int Count(const std::string &strText) const
    {
        int n = 0;
        for (size_t nAt = 0; (nAt = log.ScreenLog().find(strText, nAt)) != std::string::npos; ++nAt)
            ++n;
        return n;
    }

    CManualClock clock;
    CCommLog log{clock};
    CFakeHost host;
    CFakeDeviceWatch::CState state;
    CReconnector reconnect{host, log, std::make_unique<CFakeDeviceWatch>(state)};
};

} // namespace

class TstReconnector : public QObject
{
    Q_OBJECT
private slots:
    void lossWaitsThenReopens();
    void backBeforeTheLossWasHandled();
    void lostAgainDuringTheHandshake();
    void releaseWhileWaiting();
    void otherDeviceAtThePath();
    void pathThatAnnouncesNothing();
    void returnedDeviceHeldByAnotherProgram();
    void settingOff();
    void openThatGoesOn();
    void releaseWhileAnOpenGoesOn();
};

void TstReconnector::lossWaitsThenReopens()
{
    CRig rig;
    QVERIFY(rig.reconnect.DeviceLost("the device went away (hang-up)"));
    // Deep inside a dispatch nothing is closed yet; the timer's first turn does it.
    QCOMPARE(rig.host.m_nCloses, 0);
    QCOMPARE(rig.host.m_timers, std::vector<int>{0});
    QVERIFY(rig.reconnect.IsAway());
    QCOMPARE(rig.reconnect.StatusText(), "waiting for " + PATH + "\u2026");
    QCOMPARE(rig.Count("Device lost: the device went away (hang-up); waiting for /dev/ttyUSB0"), 1);

    rig.state.present.erase(PATH);
    rig.reconnect.OnRetryTimer();
    QCOMPARE(rig.host.m_nCloses, 1);
    QCOMPARE(rig.state.strWatched, PATH);
    QVERIFY(rig.host.m_hWatch != IDeviceWatch::NO_HANDLE);
    QCOMPARE(rig.host.m_nOpens, 0);                   // nothing there: no open tried
    QCOMPARE(rig.host.m_timers, std::vector<int>{0}); // the watch announces: no timer
    QVERIFY(rig.reconnect.DeviceLost("again"));       // a second report changes nothing
    QCOMPARE(rig.Count("Device lost"), 1);

    rig.state.bReady = true; // a change, but not the device
    rig.reconnect.OnWatchReady();
    QCOMPARE(rig.host.m_nOpens, 0);

    rig.Return();
    QCOMPARE(rig.host.m_nOpens, 1);
    QCOMPARE(rig.host.m_nReturns, 1);
    QCOMPARE(rig.reconnect.GetState(), CReconnector::State::Resuming);
    QVERIFY(rig.state.strWatched.empty());
    QCOMPARE(rig.host.m_hWatch, IDeviceWatch::NO_HANDLE);
    QCOMPARE(rig.Count("Device returned: /dev/ttyUSB0 reopened"), 1);
    rig.reconnect.Resumed();
    QCOMPARE(rig.reconnect.GetState(), CReconnector::State::Idle);
    QCOMPARE(rig.host.m_nCloses, 1);
}

void TstReconnector::backBeforeTheLossWasHandled()
{
    // The adapter was pulled and plugged in again before the loss reached the event loop.
    CRig rig;
    QVERIFY(rig.reconnect.DeviceLost("hang-up"));
    rig.reconnect.OnRetryTimer();
    QCOMPARE(rig.host.m_nCloses, 1);
    QCOMPARE(rig.host.m_nOpens, 1);
    QCOMPARE(rig.host.m_nReturns, 1);
    QCOMPARE(rig.reconnect.GetState(), CReconnector::State::Resuming);
}

void TstReconnector::lostAgainDuringTheHandshake()
{
    CRig rig;
    rig.Lose();
    rig.Return();
    QCOMPARE(rig.reconnect.GetState(), CReconnector::State::Resuming);

    rig.Lose();
    QCOMPARE(rig.reconnect.GetState(), CReconnector::State::Waiting);
    QCOMPARE(rig.host.m_nCloses, 2);
    QCOMPARE(rig.state.strWatched, PATH);
    // The handshake that was cut short reports late: it does not end the waiting.
    rig.reconnect.Resumed();
    QVERIFY(rig.reconnect.IsAway());
    rig.Return();
    QCOMPARE(rig.host.m_nReturns, 2);
    QCOMPARE(rig.Count("Device lost"), 2);
    QCOMPARE(rig.Count("Device returned"), 2);
}

void TstReconnector::releaseWhileWaiting()
{
    CRig rig;
    rig.Lose();
    rig.reconnect.Release();
    QCOMPARE(rig.reconnect.GetState(), CReconnector::State::Idle);
    QCOMPARE(rig.host.m_nCloses, 1); // closed at the loss, not again
    QVERIFY(rig.state.strWatched.empty());
    QCOMPARE(rig.host.m_hWatch, IDeviceWatch::NO_HANDLE);
    QCOMPARE(rig.host.m_timers.back(), -1);
    // Nothing opens the port afterwards.
    rig.Return();
    rig.reconnect.OnRetryTimer();
    rig.reconnect.ReconnectNow();
    QCOMPARE(rig.host.m_nOpens, 0);

    // Released before the deferred close ran: the port is closed all the same.
    CRig early;
    QVERIFY(early.reconnect.DeviceLost("hang-up"));
    early.reconnect.Release();
    QCOMPARE(early.host.m_nCloses, 1);
    early.reconnect.OnRetryTimer();
    QCOMPARE(early.host.m_nCloses, 1);
    QCOMPARE(early.host.m_nOpens, 0);
}

void TstReconnector::otherDeviceAtThePath()
{
    CRig rig("usb-FTDI_FT232R_A9AAA-if00-port0");
    rig.Lose();
    rig.Return("usb-FTDI_FT232R_B7BBB-if00-port0");
    QCOMPARE(rig.host.m_nOpens, 0);
    QVERIFY(rig.reconnect.IsAway());
    QVERIFY(rig.reconnect.StatusText().find("B7BBB") != std::string::npos);
    rig.Return("usb-FTDI_FT232R_B7BBB-if00-port0");
    QCOMPARE(rig.Count("not opened"), 1); // said once, not at every change
    // udev has made the node but not yet its name: wait for its next event.
    rig.Return("");
    QCOMPARE(rig.host.m_nOpens, 0);
    rig.Return("usb-FTDI_FT232R_A9AAA-if00-port0");
    QCOMPARE(rig.host.m_nOpens, 1);
    QCOMPARE(rig.host.m_nReturns, 1);
}

void TstReconnector::pathThatAnnouncesNothing()
{
    CRig rig;
    rig.state.bAnnounces = false;
    rig.Lose();
    QCOMPARE(rig.host.m_timers, (std::vector<int>{0, CReconnector::RETRY_MS}));
    rig.reconnect.OnRetryTimer();
    rig.reconnect.OnRetryTimer();
    QCOMPARE(rig.host.m_nOpens, 0);
    for (size_t i = 1; i < rig.host.m_timers.size(); ++i)
        QVERIFY(rig.host.m_timers[i] >= 1000 || rig.host.m_timers[i] == -1);
    rig.state.present[PATH] = "";
    rig.reconnect.OnRetryTimer();
    QCOMPARE(rig.host.m_nOpens, 1);
    QCOMPARE(rig.host.m_timers.back(), -1); // back: the timer stops
}

void TstReconnector::returnedDeviceHeldByAnotherProgram()
{
    CRig rig;
    rig.Lose();
    rig.host.m_strOpenFailure = "in use by another program";
    rig.Return();
    rig.Return();
    QCOMPARE(rig.host.m_nOpens, 2);
    QVERIFY(rig.reconnect.IsAway());
    QCOMPARE(rig.reconnect.StatusText(), "waiting for " + PATH + "\u2026 (in use by another program)");
    QCOMPARE(rig.Count("in use by another program"), 1);
    rig.host.m_strOpenFailure.clear();
    rig.Return();
    QCOMPARE(rig.host.m_nReturns, 1);
}

void TstReconnector::settingOff()
{
    CRig rig;
    rig.reconnect.m_bEnabled = false;
    QVERIFY(!rig.reconnect.DeviceLost("hang-up"));
    QVERIFY(!rig.reconnect.IsAway());
    QVERIFY(rig.host.m_timers.empty());
    QVERIFY(rig.log.ScreenLog().empty());
}

void TstReconnector::openThatGoesOn()
{
    CRig rig;
    rig.LoseNetworkPort();
    const size_t nTimers = rig.host.m_timers.size();
    // While it goes on, no look starts another and no timer is armed.
    rig.reconnect.OnRetryTimer();
    rig.reconnect.ReconnectNow();
    rig.Return();
    QCOMPARE(rig.host.m_nOpens, 1);
    QCOMPARE(rig.host.m_timers.size(), nTimers);
    rig.reconnect.ReopenFinished(0, "connection refused");
    QVERIFY(rig.reconnect.IsAway());
    QCOMPARE(rig.reconnect.StatusText(), "waiting for " + PATH + "\u2026 (connection refused)");
    QCOMPARE(rig.host.m_timers.back(), CReconnector::RETRY_MS); // the next look a period on
    rig.reconnect.OnRetryTimer();
    QCOMPARE(rig.host.m_nOpens, 2);
    rig.reconnect.ReopenFinished(1, {});
    QCOMPARE(rig.host.m_nReturns, 1);
    QVERIFY(rig.reconnect.GetState() == CReconnector::State::Resuming);
    QCOMPARE(rig.host.m_nCancels, 0);
    // An end that comes twice is taken once.
    rig.reconnect.ReopenFinished(1, {});
    QCOMPARE(rig.host.m_nReturns, 1);
}

void TstReconnector::releaseWhileAnOpenGoesOn()
{
    CRig rig;
    rig.LoseNetworkPort();
    const int nCloses = rig.host.m_nCloses;
    rig.reconnect.Release();
    QCOMPARE(rig.host.m_nCancels, 1);
    QCOMPARE(rig.host.m_nCloses, nCloses); // closed already; the cancel closes what it opened
    QVERIFY(!rig.reconnect.IsAway());
    rig.reconnect.ReopenFinished(1, {});
    QCOMPARE(rig.host.m_nReturns, 0);
    rig.reconnect.Stop();
    QCOMPARE(rig.host.m_nCancels, 1);
}

QTEST_GUILESS_MAIN(TstReconnector)
#include "tst_reconnector.moc"
