// The device console end to end on a pseudo-terminal: the real main window and worker
// thread, a device played by the test, and message boxes recorded.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"

#include "app/commandstrings.h"
#include "app/logview/logedit.h"
#include "console/chargridview.h"
#include "console/deviceconfigdlg.h"
#include "engine/stringtable.h"

#include <QWindow>
#include <QtTest>

#include <poll.h>

namespace {

std::string RowText(CDeviceConfigDlg *pDlg, unsigned nRow)
{
    std::string str;
    for (unsigned c = 0; c < pDlg->Grid().m_nCols; ++c)
        str += pDlg->Grid().Cell(nRow, c).ch;
    return str;
}

constexpr int32_t SELECT_BACK = 85 | (85 << 8) | (255 << 16);
constexpr int32_t WINDOW_BACK = 153 | (153 << 8) | (255 << 16);

// One console run on a scripted device.
struct CConsoleRun
{
    explicit CConsoleRun(FixtureTime time = FixtureTime::Real) : fx(MappedIni(pty.SlavePath()), time) {}

    CPtyPair pty;
    CMainFrameFixture fx;
    CScriptedDevice device{pty};
    CTestScript script;

    CDeviceConfigDlg *Console() { return fx.Frame().m_pConsoleDlg; }
    bool Running() { return Console() && Console()->IsRunning(); }
    size_t RequestCount(const std::string &str) const
    {
        return static_cast<size_t>(std::count(device.m_requests.begin(), device.m_requests.end(), str));
    }
    void Run(int nMode = 0)
    {
        script.Start();
        fx.Frame().RunConsole(nMode);
    }
    // "Com1 (<pty>): "
    std::string PortLabel() const { return "Com1 (" + pty.SlavePath() + "): "; }
    void LogOnScreen()
    {
        fx.Frame().m_log.SetLogOnScreen(1);
        fx.Frame().m_log.SetLogAddInfos(1);
    }
    QString ScreenLog()
    {
        fx.Frame().FlushScreenLog();
        return fx.Frame().m_wndLog->toPlainText();
    }
    // Once the console is live the device holds back its answers to key reports and Up is
    // clicked twice: one report in flight and three waiting fill the queue.
    void FillQueueWithHeldAnswers()
    {
        script.Then(
            "console live", [this] { return Running(); },
            [this] {
                device.m_bHoldKeyAnswers = true;
                QTest::keyClick(Console(), Qt::Key_Up);
                QTest::keyClick(Console(), Qt::Key_Up);
            });
    }
};

// The information line a failure message leaves in the log: stamp, text, detail.
bool HasInfoLine(const QString &strLog, const std::string &strText, const std::string &strDetail)
{
    const QString strLine = QString::fromStdString(strText + " " + strDetail);
    for (const QString &strEntry : strLog.split(QLatin1Char('\n')))
        if (strEntry.size() == strLine.size() + 4 && strEntry.endsWith(strLine))
            return true;
    return false;
}

} // namespace

class TstConsole : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void wholeRun();
    void handshakeAnsweredOnThirdExit();
    void noAnswerAtAll();
    void sizeAnswers_data();
    void sizeAnswers();
    void deviceHangsUp();
    void missingPort();
    void deviceEndsWithX();
    void replyAfterXIsLogged();
    void keysGoToTheDevice();
    void systemKeysAndRepeatsDoNot();
    void refusedReleaseStillReachesTheDevice();
    void refusedRepeatOfTheLastStateIsNotRetried();
    void captionIsTakenLiterally();
    void replyTimeoutNeverEarly();
    void emptyTitleShowsEmptyCaption();
    void logFileFailureWaitsForRunEnd();
};

void TstConsole::wholeRun()
{
    CConsoleRun run;
    run.fx.Create();
    run.device.m_firstScreen = {"QZC", "QZT99Main menu", "QZT01 Contrast", "QZW00000510", "QZA010010", "QZS"};
    run.script.Then(
        "console live with its first screen",
        [&] { return run.Running() && run.device.m_replies.size() >= 6; },
        [&] {
            CDeviceConfigDlg *pDlg = run.Console();
            QCOMPARE(run.device.m_replies, std::vector<std::string>(6, "A"));
            QCOMPARE(pDlg->windowTitle(), QStringLiteral("Main menu"));
            QCOMPARE(pDlg->Grid().m_nRows, 5u);
            QCOMPARE(pDlg->Grid().m_nCols, 10u);
            QCOMPARE(RowText(pDlg, 1), std::string(" Contrast "));
            QCOMPARE(pDlg->Grid().ViewCell(1, 3).ch, 'n');
            QCOMPARE(pDlg->Grid().ViewCell(1, 0).crBack, SELECT_BACK);
            QCOMPARE(pDlg->Grid().ViewCell(2, 0).crBack, WINDOW_BACK);
            QVERIFY(pDlg->isVisible());
            QVERIFY(!run.fx.Frame().Action(ID_SETTINGS)->isEnabled());
            pDlg->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.script.Done());
    QCOMPARE(run.device.m_requests.front(), std::string("\xA5"));
    QCOMPARE(run.device.m_requests.back(), std::string("QZX"));
    QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
    QVERIFY(run.fx.m_boxes.empty());
    QVERIFY(run.fx.Frame().m_pConsoleDlg == nullptr);
    QVERIFY(run.fx.Frame().Action(ID_SETTINGS)->isEnabled());
}

void TstConsole::handshakeAnsweredOnThirdExit()
{
    CConsoleRun run(FixtureTime::Manual);
    run.fx.Create();
    run.device.m_bAnswerSwitch = false;
    run.device.m_nAnswerExitFrom = 3;
    // Each request the device leaves unanswered times out once the device has seen it.
    CManualClock &clock = run.fx.Clock();
    run.script.ThenTimeOut("mode switch unanswered", clock, [&] { return run.RequestCount("\xA5") == 1; });
    run.script.ThenTimeOut("first exit unanswered", clock, [&] { return run.RequestCount("QZX") == 1; });
    run.script.ThenTimeOut("second exit unanswered", clock, [&] { return run.RequestCount("QZX") == 2; });
    run.script.Then(
        "console live", [&] { return run.Running(); }, [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QCOMPARE(run.RequestCount("QZRM"), size_t(1));
    QCOMPARE(run.RequestCount("QZX"), size_t(4)); // three in the handshake, one at the close
    QVERIFY(run.fx.m_boxes.empty());
}

void TstConsole::noAnswerAtAll()
{
    CConsoleRun run(FixtureTime::Manual);
    run.fx.Create();
    run.device.m_bMute = true;
    run.LogOnScreen();
    // A close request while the handshake waits is refused: the console's loops still
    // work on the main window.
    CManualClock &clock = run.fx.Clock();
    run.script.Then(
        "mode switch sent", [&] { return run.RequestCount("\xA5") == 1; }, [&] { run.fx.Frame().close(); });
    for (const char *pszWhat :
         {"mode switch waits", "first exit waits", "second exit waits", "third exit waits"})
        run.script.ThenTimeOut(pszWhat, clock);
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QCOMPARE(clock.NowMs(), 4000L); // four time-outs of a second, none early or extra
    QVERIFY(run.fx.ReadIni().find("Lettersize") == std::string::npos); // not saved: not closed
    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("None connection to device !"));
    QCOMPARE(run.fx.m_boxes[0].strDetail,
             run.PortLabel() + "no answer to the mode switch within 1 s; no answer to the exit command (QZX) "
                               "within 1 s (three times)");
    QVERIFY(HasInfoLine(run.ScreenLog(), run.fx.m_boxes[0].strText, run.fx.m_boxes[0].strDetail));
    QCOMPARE(run.RequestCount("QZX"), size_t(3));
    QCOMPARE(run.RequestCount("QZRM"), size_t(0));
    QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
}

void TstConsole::sizeAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message"); // empty: the console opens with 16 x 40
    QTest::addColumn<QString>("detail");  // after "Com1 (<pty>): "
    const QString bad = QStringLiteral("Incorrect answer from device to OSD configuration request.");
    const QString none = QStringLiteral("None connection to device !");
    const QString tail = QStringLiteral(" is not \"AQZR\" with two-digit rows and columns above 0");
    QTest::newRow("16 x 40") << "AQZR1640" << QString() << QString();
    QTest::newRow("trailing bytes") << "AQZR1640xyz" << QString() << QString();
    QTest::newRow("zero columns") << "AQZR1600" << bad << "the size answer \"AQZR1600\"" + tail;
    QTest::newRow("zero rows") << "AQZR0040" << bad << "the size answer \"AQZR0040\"" + tail;
    QTest::newRow("rows only") << "AQZR16" << bad << "the size answer \"AQZR16\"" + tail;
    QTest::newRow("wrong prefix") << "ANZR1640" << bad << "the size answer \"ANZR1640\"" + tail;
    QTest::newRow("prefix later") << "A AQZR1640" << bad << "the size answer \"A AQZR1640\"" + tail;
    QTest::newRow("control bytes shown") << "A\tQZR<b>" << bad << "the size answer \"A\\x09QZR<b>\"" + tail;
    // Not a reply line at all: the request goes unanswered.
    QTest::newRow("leading blank") << " AQZR1640" << none
                                   << "no answer to the console request (QZRM) within 1 s";
    QTest::newRow("not recognised") << "U" << none << "the console request (QZRM) was answered \"U\"";
}

void TstConsole::sizeAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    CConsoleRun run(FixtureTime::Manual);
    run.fx.Create();
    run.LogOnScreen();
    run.device.m_strSizeAnswer = answer.toStdString();
    // An answer that is no reply line leaves the request to its time-out, once the program
    // has taken that line (and answered it).
    if (detail.startsWith(QStringLiteral("no answer")))
        run.script.ThenTimeOut("size answer taken", run.fx.Clock(), [&] {
            return run.RequestCount("QZRM") == 1 && !run.device.m_replies.empty();
        });
    if (message.isEmpty())
        run.script.Then(
            "console live", [&] { return run.Running(); },
            [&] {
                QCOMPARE(run.Console()->Grid().m_nRows, 16u);
                QCOMPARE(run.Console()->Grid().m_nCols, 40u);
                run.Console()->close();
            });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    if (message.isEmpty()) {
        QVERIFY(run.fx.m_boxes.empty());
    } else {
        QCOMPARE(run.fx.m_boxes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(run.fx.m_boxes[0].strText), message);
        QCOMPARE(QString::fromStdString(run.fx.m_boxes[0].strDetail),
                 QString::fromStdString(run.PortLabel()) + detail);
        QVERIFY(HasInfoLine(run.ScreenLog(), run.fx.m_boxes[0].strText, run.fx.m_boxes[0].strDetail));
    }
    QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
}

void TstConsole::deviceHangsUp()
{
    CConsoleRun run;
    run.fx.Create();
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            QVERIFY(run.fx.m_boxes.empty());
            run.pty.CloseMaster();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Communication errors arised !"));
    // The port's own words for the hang-up, after the port and its device.
    const std::string &strDetail = run.fx.m_boxes[0].strDetail;
    QVERIFY2(strDetail.rfind(run.PortLabel() + "read failed: input/output error", 0) == 0, strDetail.c_str());
    QCOMPARE(run.fx.Frame().m_port.GetState(), PORT_CLOSED);
}

void TstConsole::missingPort()
{
    CMainFrameFixture fx(MappedIni("/dev/tolvane-no-such-port"));
    fx.Create();
    fx.Frame().m_log.SetLogOnScreen(1);
    fx.Frame().RunConsole(0);
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, std::string("Can't open Com1 !"));
    QVERIFY(QString::fromStdString(fx.m_boxes[0].strDetail).startsWith("/dev/tolvane-no-such-port: "));
    fx.Frame().FlushScreenLog();
    QVERIFY(HasInfoLine(fx.Frame().m_wndLog->toPlainText(), fx.m_boxes[0].strText, fx.m_boxes[0].strDetail));
    // With information lines off the failure is not logged.
    fx.Frame().m_log.SetLogAddInfos(0);
    fx.m_boxes.clear();
    fx.Frame().OnClearScreen();
    fx.Frame().RunConsole(0);
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    fx.Frame().FlushScreenLog();
    QVERIFY(fx.Frame().m_wndLog->toPlainText().isEmpty());
    QVERIFY(fx.Frame().m_pConsoleDlg == nullptr);
    QCOMPARE(fx.Frame().m_port.GetState(), PORT_CLOSED);
}

void TstConsole::deviceEndsWithX()
{
    CConsoleRun run;
    run.fx.Create();
    run.script.Then(
        "console live", [&] { return run.Running(); }, [&] { run.device.SendLine("QZX"); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(QTest::qWaitFor([&] { return !run.device.m_replies.empty(); }));
    QCOMPARE(run.device.m_replies.back(), std::string("A"));
    // Only the handshake's exit command went out; closing by "X" sends none.
    QCOMPARE(run.RequestCount("QZX"), size_t(1));
    QVERIFY(run.fx.m_boxes.empty());
}

void TstConsole::replyAfterXIsLogged()
{
    // The device ends the console while a key report waits for its answer, and answers it
    // a moment later, before the port is closed: that answer was received and is logged.
    CConsoleRun run;
    run.fx.Create();
    run.LogOnScreen();
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            run.device.m_bHoldKeyAnswers = true;
            QTest::keyPress(run.Console(), Qt::Key_Down);
        });
    run.script.Then(
        "key report sent", [&] { return run.device.m_nHeldKeyAnswers == 1; },
        [&] {
            // Once the console is gone, just before the port is closed.
            connect(run.Console(), &QObject::destroyed, [&] {
                run.device.AnswerHeldKeys(1);
                // Into the tty before the program goes on to close it: the kernel moves a
                // pty's bytes on a thread of its own. Seen arriving on the test's own
                // descriptor of the tty; the window's thread, which reads it, is here.
                pollfd fd{run.pty.Slave(), POLLIN, 0};
                ::poll(&fd, 1, 5000);
            });
            run.device.SendLine("QZX");
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    const QString strLog = run.ScreenLog();
    const qsizetype nX = strLog.indexOf(QStringLiteral("RC:QZX"));
    QVERIFY2(nX >= 0, qPrintable(strLog));
    QVERIFY2(strLog.indexOf(QStringLiteral("RA:A"), nX) > nX, qPrintable(strLog));
}

void TstConsole::keysGoToTheDevice()
{
    CConsoleRun run;
    run.fx.Create();
    // One key at a time: the queue holds four requests, so a burst of clicks would be
    // refused in part while the device has not answered.
    const auto answered = [&](size_t n) {
        return [&run, n] {
            return run.device.KeyReports().size() >= n && run.fx.Frame().m_link.IsTxQueueEmpty();
        };
    };
    run.script.Then(
        "console live", [&] { return run.Running(); }, [&] { QTest::keyClick(run.Console(), Qt::Key_Tab); });
    run.script.Then("Tab answered", answered(2), [&] { QTest::keyClick(run.Console(), Qt::Key_Escape); });
    run.script.Then("Escape answered", answered(4),
                    [&] { QTest::keyClick(run.Console()->GridView(), Qt::Key_Down); });
    run.script.Then("Down answered", answered(6), [&] {
        QVERIFY(run.Console()->isVisible()); // neither Escape nor Tab acted on the dialog
        run.Console()->close();
    });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    const std::vector<std::string> expected = {"QZK00002B0000000000", "QZK0000000000000000",
                                               "QZK0000290000000000", "QZK0000000000000000",
                                               "QZK0000510000000000", "QZK0000000000000000"};
    QCOMPARE(run.device.KeyReports(), expected);
}

void TstConsole::systemKeysAndRepeatsDoNot()
{
    CConsoleRun run;
    run.fx.Create();
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            QWidget *pDlg = run.Console();
            QTest::keyClick(pDlg, Qt::Key_X, Qt::AltModifier);
            QTest::keyClick(pDlg, Qt::Key_F10);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
            QApplication::sendEvent(pDlg, &press);
            QApplication::sendEvent(pDlg, &release);
            // A real key afterwards shows the link is alive and the reports above never went.
            QTest::keyClick(pDlg, Qt::Key_B);
        });
    run.script.Then(
        "B reported", [&] { return run.device.KeyReports().size() >= 2; }, [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    const std::vector<std::string> expected = {"QZK0000050000000000", "QZK0000000000000000"};
    QCOMPARE(run.device.KeyReports(), expected);
}

void TstConsole::refusedReleaseStillReachesTheDevice()
{
    // A slow device and fast keys: the queue (one report in flight, three waiting) refuses
    // a release. The device must still end with every key up, or it repeats the key.
    CConsoleRun run;
    run.fx.Create();
    CLinkEngine &link = run.fx.Frame().m_link;
    run.FillQueueWithHeldAnswers();
    run.script.Then(
        "queue full", [&] { return link.IsTxQueueFull() && run.device.m_nHeldKeyAnswers == 1; },
        [&] { run.device.AnswerHeldKeys(1); });
    run.script.Then(
        "room for one", [&] { return !link.IsTxQueueFull(); },
        [&] {
            QTest::keyPress(run.Console(), Qt::Key_Down);
            QTest::keyRelease(run.Console(), Qt::Key_Down); // refused: the queue is full again
            QVERIFY(run.Console()->HasRefusedReport());
            run.device.m_bHoldKeyAnswers = false;
            run.device.AnswerHeldKeys(4);
        });
    run.script.Then(
        "the release went out", [&] { return run.device.KeyReports().size() >= 6 && link.IsTxQueueEmpty(); },
        [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    const std::vector<std::string> reports = run.device.KeyReports();
    QCOMPARE(reports.size(), size_t(6));
    QCOMPARE(reports[4], std::string("QZK0000510000000000"));
    QCOMPARE(reports.back(), std::string("QZK0000000000000000"));
}

void TstConsole::refusedRepeatOfTheLastStateIsNotRetried()
{
    // The queue ends with the all-up report when Down is pressed and released: both are
    // refused. The release's state is what the device gets anyway, so retrying it would
    // only cost the device another reply (and a slow one a time-out).
    CConsoleRun run;
    run.fx.Create();
    CLinkEngine &link = run.fx.Frame().m_link;
    run.FillQueueWithHeldAnswers();
    run.script.Then(
        "queue full", [&] { return link.IsTxQueueFull() && run.device.m_nHeldKeyAnswers == 1; },
        [&] {
            QTest::keyPress(run.Console(), Qt::Key_Down);
            QVERIFY(run.Console()->HasRefusedReport());
            QTest::keyRelease(run.Console(), Qt::Key_Down);
            QVERIFY(!run.Console()->HasRefusedReport());
            run.device.m_bHoldKeyAnswers = false;
            run.device.AnswerHeldKeys(4);
        });
    run.script.Then(
        "queue empty", [&] { return run.device.KeyReports().size() >= 4 && link.IsTxQueueEmpty(); },
        [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    const std::vector<std::string> expected = {"QZK0000520000000000", "QZK0000000000000000",
                                               "QZK0000520000000000", "QZK0000000000000000"};
    QCOMPARE(run.device.KeyReports(), expected);
}

void TstConsole::captionIsTakenLiterally()
{
    CConsoleRun run;
    run.fx.Create();
    run.device.m_firstScreen = {"QZT99Setup [*] \xE4", "QZS"};
    run.script.Then(
        "caption set", [&] { return run.Running() && run.device.m_replies.size() >= 2; },
        [&] {
            QCOMPARE(run.Console()->GetCaption(), std::string("Setup [*] \xE4"));
            QVERIFY(run.Console()->windowHandle());
            QCOMPARE(run.Console()->windowHandle()->title(), QStringLiteral("Setup [*] \u00E4"));
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
}

void TstConsole::emptyTitleShowsEmptyCaption()
{
    // Qt shows the program's name for an empty window title, which would make the console
    // look like one of the program's message boxes: the title the platform gets is blank.
    CConsoleRun run;
    run.fx.Create();
    run.device.m_firstScreen = {"QZT99", "QZS"};
    run.script.Then(
        "caption set", [&] { return run.Running() && run.device.m_replies.size() >= 2; },
        [&] {
            QCOMPARE(run.Console()->GetCaption(), std::string());
            QVERIFY(run.Console()->windowHandle());
            const QString strTitle = run.Console()->windowHandle()->title();
            QVERIFY2(!strTitle.isEmpty() && strTitle.trimmed().isEmpty(), qPrintable(strTitle));
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
}

void TstConsole::logFileFailureWaitsForRunEnd()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a file that is always full, as /dev/full is on Linux");
#endif
    // The log file fails at the first line of the handshake. A box shown then would hold
    // the handshake's wait (and so every request and reply after it) for as long as it is
    // open: it waits until the console run has ended.
    CConsoleRun run;
    run.fx.Create();
    CMainFrame &frame = run.fx.Frame();
    frame.m_log.SetLogPath("/dev/full");
    QVERIFY(frame.m_log.OpenLogFile());
    bool bShownDuringRun = false;
    SetMessageBoxHook([&](const CMessageBoxRequest &request) {
        run.fx.m_boxes.push_back(request);
        bShownDuringRun = bShownDuringRun || frame.m_pConsoleDlg != nullptr;
        return DialogResult::Ok;
    });
    run.device.m_firstScreen = {"QZC", "QZT99Main", "QZS"};
    run.script.Then(
        "first screen answered", [&] { return run.Running() && run.device.m_replies.size() >= 3; },
        [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QCOMPARE(run.device.m_replies, std::vector<std::string>(3, "A"));
    QVERIFY(!bShownDuringRun);
    QTRY_COMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText,
             std::string(
                 "Writing the log file /dev/full failed: No space left on device. The log file was closed."));
    QVERIFY(frame.m_log.LogPath().empty());
}

void TstConsole::replyTimeoutNeverEarly()
{
    // A silent device: the mode switch and three exit commands each wait out the reply
    // time-out. By the program's own clock, each time-out comes no earlier than 1000 ms
    // after its request went out (the stamps are whole milliseconds, truncated alike).
    CConsoleRun run;
    run.fx.Create();
    run.device.m_bMute = true;
    run.LogOnScreen();
    run.Run();
    const QStringList entries = run.ScreenLog().split(QStringLiteral("\n"));
    int nSentAt = -1;
    int nTimeouts = 0;
    for (const QString &strEntry : entries) {
        // The mode switch has no line end: its Tx line and the next entry share a line.
        for (qsizetype nAt = 0; nAt + 4 <= strEntry.size();) {
            const int nStamp = strEntry.mid(nAt, 4).toInt();
            const QStringView rest = QStringView(strEntry).mid(nAt + 4);
            if (rest.startsWith(QLatin1String("Tx:"))) {
                nSentAt = nStamp;
            } else if (rest.startsWith(QLatin1String("RA Timeout!")) && nSentAt >= 0) {
                const int nWaited = (nStamp - nSentAt + 10000) % 10000;
                QVERIFY2(nWaited >= 1000, qPrintable(QStringLiteral("timed out after %1 ms").arg(nWaited)));
                ++nTimeouts;
                nSentAt = -1;
            }
            if (rest.startsWith(QLatin1String("Tx:\u00A5")) || rest.startsWith(QLatin1String("Tx:\xA5")))
                nAt += 8;
            else
                break;
        }
    }
    QCOMPARE(nTimeouts, 4);
}

QTEST_MAIN(TstConsole)
#include "tst_console.moc"
