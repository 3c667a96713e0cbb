// A wait of the receive notifier that fails for good: the link fails like at a hang-up.

#include "fakeserialdevice.h"
#include "link/receivenotifier.h"
#include "link/serialport.h"
#include "waituntil.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {
// How long "no more waits" is watched; a spinning notifier waits thousands of times in it.
constexpr int QUIET_MS = 200;

// A handle no wait can take: past any descriptor the process may have open (poll
// reports POLLNVAL), or no handle Windows ever hands out (the wait fails).
#ifdef _WIN32
constexpr WaitHandle INVALID_WAIT = 0x7ffffff0;
#else
constexpr WaitHandle INVALID_WAIT = 1 << 29;
#endif
} // namespace

class TstNotifierFailure : public QObject
{
    Q_OBJECT
private slots:
    void failedWaitFailsTheLink();
};

void TstNotifierFailure::failedWaitFailsTheLink()
{
    auto pState = std::make_shared<CFakeDeviceState>();
    CSerialPort port(std::make_unique<CFakeSerialDevice>(pState));
    port.SetDeviceResolver([](int) { return std::string("fake0"); });
    CReceiveNotifier notifier;
    std::atomic<int> nPosts{0};
    QVERIFY(notifier.Start(port, [&] { ++nPosts; }));
    pState->hWait = INVALID_WAIT;
    QVERIFY(port.Open());

    QVERIFY(WaitUntil([&] { return port.GetState() == PORT_ERROR; }));
    QVERIFY(WaitUntil([&] { return nPosts >= 1; }));
    const CPortError error = port.GetLastError();
    QCOMPARE(error.strCall, std::string("wait"));
    QVERIFY(error.sysError.IsError());
    QVERIFY2(!error.strReason.empty(), error.strReason.c_str());
    QVERIFY2(port.GetLastErrorText().find("fake0") != std::string::npos, port.GetLastErrorText().c_str());

    // The failed port is not waited on again: the notifier sleeps until told otherwise.
    const int nWaits = pState->nBeginWaitCalls;
    const int nPostsSeen = nPosts;
    std::this_thread::sleep_for(std::chrono::milliseconds(QUIET_MS));
    QCOMPARE(pState->nBeginWaitCalls.load(), nWaits);
    QCOMPARE(nPosts.load(), nPostsSeen);

    // Closing ends the failed state; the stop still ends the thread.
    QVERIFY(port.Close());
    notifier.SignalStop();
    notifier.Join();
    QVERIFY(!notifier.IsRunning());
}

QTEST_GUILESS_MAIN(TstNotifierFailure)
#include "tst_notifierfailure.moc"
