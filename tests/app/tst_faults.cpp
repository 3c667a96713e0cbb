// Link faults end to end: the real main window with its worker thread on a pseudo-terminal,
// the simulated device in-process (or a device played by the test where the simulator
// cannot make the fault), and message boxes recorded.

#include "eventloop_fixture.h"
#include "logentries_fixture.h"
#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"
#include "simrun_fixture.h"

#include "app/logview/logedit.h"
#include "console/deviceconfigdlg.h"
#include "devicesim.h"
#include "engine/stringtable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string ReadFileBytes(const std::string &strPath)
{
    QFile file(QString::fromStdString(strPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

} // namespace

class TstFaults : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void silentDevice();
    void unpluggedMidRun();
    void stalledDevice();
    void writeTimesOut();
    void garbageAndBursts();
    void twoRunsInARow();
    void portHeldByAnotherProgram();
};

void TstFaults::silentDevice()
{
    CDeviceOptions options;
    options.m_bMute = true;
    CSimRun run(options, FixtureTime::Manual);
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();

    // The mode switch and three exit commands wait their second each, on the test's clock.
    CManualClock &clock = run.fx.Clock();
    for (const char *pszWhat :
         {"mode switch waits", "first exit waits", "second exit waits", "third exit waits"})
        run.script.ThenTimeOut(pszWhat, clock);
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QCOMPARE(clock.NowMs(), 4000L);
    QTRY_COMPARE(run.sim.Stats().m_nLinesReceived, 4L);
    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("None connection to device !"));
    QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
    QVERIFY(run.fx.Frame().m_pConsoleDlg == nullptr);

    // The program is usable right away: a device that answers gets its console.
    CDeviceSim good{CDeviceOptions{}};
    QVERIFY(good.OpenPty() && good.Start());
    {
        QFile ini(QString::fromStdString(run.fx.IniPath()));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(MappedIni(good.SlavePath()).c_str());
    }
    run.fx.m_boxes.clear();
    CTestScript script;
    script.Then(
        "second run live", [&] { return run.Running(); }, [&] { run.Console()->close(); });
    script.Start();
    run.fx.Frame().RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    QCOMPARE(good.Stats().m_nConsoleRuns, 1L);
}

void TstFaults::unpluggedMidRun()
{
    CDeviceOptions options;
    options.m_nHangupAfter = 12; // handshake, then inside the first screen's replies
    options.m_nRows = 8;
    options.m_nCols = 30;
    CSimRun run(options);
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    CMainFrame &frame = run.fx.Frame();
    frame.m_log.SetLogOnScreen(1);
    frame.m_log.SetLogAddInfos(1);
    const std::string strLogPath = run.fx.Dir() + "/run.log";
    frame.m_log.SetLogPath(strLogPath);
    QVERIFY(frame.m_log.OpenLogFile());

    // What the file and the view hold when the message comes up.
    std::string strFileAtBox;
    QString strViewAtBox;
    bool bConsoleGoneAtBox = false;
    SetMessageBoxHook([&](const CMessageBoxRequest &request) {
        run.fx.m_boxes.push_back(request);
        bConsoleGoneAtBox = frame.m_pConsoleDlg == nullptr;
        strFileAtBox = ReadFileBytes(strLogPath);
        frame.FlushScreenLog();
        strViewAtBox = frame.m_wndLog->toPlainText();
        return DialogResult::Ok;
    });
    run.Run();

    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Communication errors arised !"));
    QVERIFY(bConsoleGoneAtBox);
    // The simulator notes its hang-up after closing the pty, which the program may see first.
    QTRY_VERIFY(run.sim.HasHungUp());
    QCOMPARE(frame.m_port.GetState(), PORT_CLOSED);

    // Byte for byte what the screen log got, and every line the device got or sent.
    QVERIFY(!strFileAtBox.empty());
    QVERIFY(strFileAtBox.size() < LOG_VIEW_LIMIT); // the view has not been cut
    QCOMPARE(strViewAtBox, CLogEdit::ToViewText(strFileAtBox));
    // The failure is the last line of the log when its message comes up.
    const std::string strInfo = "Communication errors arised ! " + run.fx.m_boxes[0].strDetail + "\r\n";
    QVERIFY2(strFileAtBox.size() > strInfo.size() + 4 &&
                 strFileAtBox.compare(strFileAtBox.size() - strInfo.size(), strInfo.size(), strInfo) == 0,
             strFileAtBox.c_str());
    std::vector<std::string> received;
    std::vector<std::string> sent;
    for (const CLogEntry &entry : ParseLog(strFileAtBox)) {
        if (entry.strTag == "RC:" || entry.strTag == "RA:")
            received.push_back(entry.strText);
        else if (entry.strTag == "Tx:")
            sent.push_back(entry.strText);
    }
    const std::vector<std::string> deviceSent = run.sim.SentLines();
    const std::vector<std::string> deviceReceived = run.sim.ReceivedLines();
    QCOMPARE(deviceReceived.size(), size_t(12));
    // Lines still in the pseudo-terminal when it hung up may be lost, never altered.
    QVERIFY(IsPrefix(received, deviceSent));
    QVERIFY(received.size() >= 3); // the handshake's answers at least
    QVERIFY(IsPrefix(deviceReceived, sent));
}

void TstFaults::stalledDevice()
{
    CDeviceOptions options;
    options.m_bStall = true;
    CSimRun run(options);
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    // The device takes no report: each waits its second, and after five time-outs in a
    // row the next one ends the console.
    CKeyPresser keys([&] { return run.Console(); }, 150, 3);
    QElapsedTimer timer;
    CGapMonitor gaps;
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            timer.start();
            gaps.Start();
            keys.Start();
        });
    run.Run();
    const qint64 nMs = timer.elapsed();
    keys.Stop();
    gaps.Stop();

    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY2(nMs >= 5500 && nMs < 9000, std::to_string(nMs).c_str());
    QVERIFY2(gaps.m_nMaxGapMs < 100, std::to_string(gaps.m_nMaxGapMs).c_str());
    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Communication errors arised !"));
    QCOMPARE(run.fx.m_boxes[0].strDetail,
             "Com1 (" + run.sim.SlavePath() +
                 "): the device stopped answering: 6 requests in a row got no reply within 1 s");
    QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
}

// The simulator never fills the program's output: its stall stops the device's lines too.
// Here the test plays a device that floods lines and stops reading, so the replies back
// up in the pseudo-terminal until a write cannot finish.
void TstFaults::writeTimesOut()
{
    CPtyPair pty;
    CMainFrameFixture fx(MappedIni(pty.SlavePath()));
    auto pDevice = std::make_unique<CScriptedDevice>(pty);
    CTestScript script;
    fx.Create();

    QTimer flood;
    QElapsedTimer timer;
    flood.setInterval(2);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        std::string strLines;
        for (int i = 0; i < 200; ++i)
            strLines += "QZq\r\n";
        pty.WriteMaster(strLines, 0); // what does not fit now is dropped
    });
    script.Then(
        "console live", [&] { return fx.Frame().m_pConsoleDlg && fx.Frame().m_pConsoleDlg->IsRunning(); },
        [&] {
            pDevice.reset();
            ::fcntl(pty.Master(), F_SETFL, ::fcntl(pty.Master(), F_GETFL) | O_NONBLOCK);
            timer.start();
            flood.start();
        });
    script.Start();
    fx.Frame().RunConsole(0);
    flood.stop();
    const qint64 nMs = timer.elapsed();

    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QVERIFY2(nMs < 10000, std::to_string(nMs).c_str());
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, std::string("Communication errors arised !"));
    QCOMPARE(fx.Frame().m_port.GetLastError().sysError, PlatformError::FromSystem(ETIMEDOUT));
    QCOMPARE(fx.m_boxes[0].strDetail,
             "Com1 (" + pty.SlavePath() + "): write failed: " + fx.Frame().m_port.GetLastError().strReason);
    QCOMPARE(fx.Frame().m_port.GetState(), PORT_CLOSED);
}

void TstFaults::garbageAndBursts()
{
    CDeviceOptions options;
    options.m_bBurst = true;
    options.m_dGarbageRate = 0.5;
    options.m_nSeed = 7;
    CSimRun run(options);
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    run.fx.Frame().m_log.SetLogOnScreen(1);

    CKeyPresser keys([&] { return run.Console(); }, 15, 4);
    CGapMonitor gaps;
    auto answered = [&] {
        const CDeviceStats stats = run.sim.Stats();
        return stats.m_nRepliesA + stats.m_nRepliesN + stats.m_nRepliesU;
    };
    auto deviceLines = [&] {
        const CDeviceStats stats = run.sim.Stats();
        return stats.m_nCommandsSent + stats.m_nGarbageSent;
    };
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            gaps.Start();
            keys.Start();
        });
    // Traffic until the garbage and the bursts the checks below need have gone through.
    run.script.Then(
        "enough traffic",
        [&] {
            const CDeviceStats stats = run.sim.Stats();
            return stats.m_nGarbageSent > 50 && stats.m_nCommandsSent > 200;
        },
        [&] { keys.Stop(); });
    run.script.Then(
        "every line answered", [&] { return answered() == deviceLines(); },
        [&] {
            gaps.Stop();
            run.Console()->close();
        });
    run.Run();

    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    const CDeviceStats stats = run.sim.Stats();
    QVERIFY(stats.m_nGarbageSent > 50);
    QVERIFY(stats.m_nCommandsSent > 200);
    QCOMPARE(answered(), deviceLines());
    QCOMPARE(stats.m_nMisses, 0L);
    QCOMPARE(stats.m_nStrayReplies, 0L);
    QVERIFY2(gaps.m_nMaxGapMs < 100, std::to_string(gaps.m_nMaxGapMs).c_str());
    QVERIFY(run.fx.m_boxes.empty());
}

void TstFaults::twoRunsInARow()
{
    CSimRun run{CDeviceOptions{}};
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    for (int nRun = 1; nRun <= 2; ++nRun) {
        CTestScript script;
        script.Then(
            "console live with its screen",
            [&] {
                return run.Running() && run.Console()->windowTitle() == QStringLiteral("Main menu") &&
                       run.sim.IsConsoleActive();
            },
            [&] { run.Console()->close(); });
        script.Start();
        run.fx.Frame().RunConsole(0);
        QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
        QVERIFY(QTest::qWaitFor([&] { return !run.sim.IsConsoleActive(); }));
        QCOMPARE(run.sim.Stats().m_nConsoleRuns, long(nRun));
        QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
    }
    QVERIFY(run.fx.m_boxes.empty());
    QCOMPARE(run.sim.Stats().m_nMisses, 0L);
}

void TstFaults::portHeldByAnotherProgram()
{
    CSimRun run{CDeviceOptions{}};
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    const int fd = ::open(run.sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    run.fx.Frame().RunConsole(0);
    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Can't open Com1 !"));
    // This process holds it: not another program that /proc could name.
    QCOMPARE(run.fx.m_boxes[0].strDetail, run.sim.SlavePath() + ": in use by another program");
    QVERIFY(run.fx.Frame().m_pConsoleDlg == nullptr);
    QCOMPARE(run.sim.Stats().m_nLinesReceived, 0L);

    // Once the other program lets go, the port opens.
    ::close(fd);
    run.fx.m_boxes.clear();
    run.script.Then(
        "console live", [&] { return run.Running(); }, [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
}

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
