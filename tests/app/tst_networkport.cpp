// A device on a serial server: the real main window, worker thread and console against
// ser2net on loopback, which serves the simulator's (or a scripted device's) pty with
// Telnet serial port control and as raw TCP.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"
#include "serialserver_fixture.h"

#include "app/commandstrings.h"
#include "app/logview/logedit.h"
#include "app/mainframe.h"
#include "app/widgets/elidedlabel.h"
#include "console/deviceconfigdlg.h"
#include "devicesim.h"
#include "engine/stringtable.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The device's side of the simulator's pty, held open by the test to read the line back.
struct CSimBehindServer
{
    // Members are built in the order they are declared, so sim must stay above bLinked, whose
    // value comes from calls on sim. If OpenPty() fails, Start() is not called and bLinked is
    // false.
    CSimBehindServer() : sim(CDeviceOptions{}), bLinked(sim.OpenPty() && sim.Start())
    {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, O_NONBLOCK keeps
        // the open from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs
        // started later, such as the serial server. A failed open leaves -1, which the destructor
        // skips.
        fdSlave = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~CSimBehindServer()
    {
        if (fdSlave >= 0)
            ::close(fdSlave);
    }
    // The terminal settings belong to the pty and not to one descriptor, so a rate set by the
    // server through its own open is seen here. B0 also stands for a failed read, such as one on a
    // descriptor of -1.
    speed_t Speed() const
    {
        termios tio{};
        return ::tcgetattr(fdSlave, &tio) == 0 ? cfgetospeed(&tio) : B0;
    }
    CDeviceSim sim;
    bool bLinked;
    int fdSlave = -1;
};

// A scripted device behind the server's Telnet port, the main window's log on screen.
struct CScriptedBehindServer
{
    CScriptedBehindServer()
    {
        fx.Create();
        fx.Frame().m_log.SetLogOnScreen(1);
        fx.Frame().m_log.SetLogAddInfos(1);
    }
    // The order of these members matters: the device needs the pty, the server its path and the
    // window the server's address. They are destroyed in reverse, so the window goes first and
    // does not see its server vanish.
    CPtyPair pty;
    CScriptedDevice device{pty};
    CSerialServer server{pty.SlavePath()};
    CMainFrameFixture fx{MappedIni(server.Rfc2217Url())};
};

// Log lines wait until they are flushed to the screen, so without the flush the newest would be
// missed. The call thereby changes the view, and it finds only what the window logs on screen.
bool LogHas(CMainFrame &frame, const QString &str)
{
    frame.FlushScreenLog();
    return frame.m_wndLog->toPlainText().contains(str);
}

} // namespace

// The console tests share one pattern. A script of steps is started first, then RunConsole blocks
// until the console ends; meanwhile the script waits for each step's condition and runs its
// action. An action must therefore close the console or cause its end, or RunConsole would not
// return.
class TstNetworkPort : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void rfc2217MenuAndLine();
    void rawSocketMenu();
    void deviceBytesArriveUnescaped();
    void serverChangesASetting();
    void serverStoppedMidScreen();
    void serverStoppedWithReconnect_data();
    void serverStoppedWithReconnect();
    void openFailures_data();
    void openFailures();
    void connectingCancelled();
};

void TstNetworkPort::rfc2217MenuAndLine()
{
    CSimBehindServer device;
    QVERIFY2(device.bLinked && device.fdSlave >= 0, device.sim.ErrorText().c_str());
    CSerialServer server(device.sim.SlavePath());
    QVERIFY2(server.IsRunning(), server.ErrorText().c_str());
    CMainFrameFixture fx(MappedIni(server.Rfc2217Url()));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.SetLogOnScreen(1);
    // What the Line page does when 19200 is chosen.
    frame.m_port.SetLineSettings("19200,N,8,1");
    // Looked up afresh at each use, because the console exists only while RunConsole is running
    // and the pointer is null before and after.
    const auto console = [&] { return frame.m_pConsoleDlg; };

    CTestScript script;
    script.Then(
        "menu shown through the server",
        [&] { return console() && console()->IsRunning() && console()->windowTitle() == "Main menu"; },
        [&] {
            // The rate is read at the device's pty, behind the server, so it shows that the
            // setting travelled through Telnet and was applied, not merely stored in the window.
            QCOMPARE(device.Speed(), speed_t(B19200));
            QVERIFY(frame.LinkPane()->FullText().contains(
                QString::fromStdString(server.Rfc2217Url() + " \u00B7 19200 8N1")));
            QTest::keyClick(console(), Qt::Key_Down);
        });
    script.Then(
        "the key moved the device's selection", [&] { return device.sim.SelectedIndex() == 1; },
        [&] { console()->close(); });
    script.Start();
    frame.RunConsole(0);
    // Failed steps are reported through this text, so it is checked first: it names the step that
    // went wrong, where the later checks would only show the results.
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QVERIFY(fx.m_boxes.empty());
    // RunConsole can return before the simulator has handled the exit command, so its state is
    // waited for.
    QVERIFY(QTest::qWaitFor([&] { return !device.sim.IsConsoleActive(); }));
    // The exit command reached the device (a reply to its last screen line may follow it).
    const std::vector<std::string> lines = device.sim.ReceivedLines();
    // Searches only the last three lines, so an earlier QZX does not count. The minimum keeps the
    // start inside the list: with two lines received it goes back two, with none the search is
    // empty and fails.
    QVERIFY(std::find(lines.end() - std::min<ptrdiff_t>(3, ptrdiff_t(lines.size())), lines.end(), "QZX") !=
            lines.end());
    QCOMPARE(device.sim.Stats().m_nMisses, 0);
    QCOMPARE(frame.m_port.GetState(), PORT_CLOSED);
}

void TstNetworkPort::rawSocketMenu()
{
    CSimBehindServer device;
    QVERIFY2(device.bLinked, device.sim.ErrorText().c_str());
    CSerialServer server(device.sim.SlavePath());
    QVERIFY2(server.IsRunning(), server.ErrorText().c_str());
    CMainFrameFixture fx(MappedIni(server.SocketUrl()));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.SetLogOnScreen(1);
    frame.m_log.SetLogAddInfos(1);
    // Raw TCP has no way to pass a rate to the server, so the pane shows a note in place of the
    // line settings.
    QVERIFY(frame.LinkPane()->FullText().endsWith(
        QString::fromStdString(server.SocketUrl() + " \u00B7 the server's line settings apply")));
    const auto console = [&] { return frame.m_pConsoleDlg; };
    CTestScript script;
    script.Then(
        "menu shown",
        [&] { return console() && console()->IsRunning() && console()->windowTitle() == "Main menu"; },
        [&] { QTest::keyClick(console(), Qt::Key_Down); });
    script.Then(
        "the key moved the selection", [&] { return device.sim.SelectedIndex() == 1; },
        [&] { console()->close(); });
    script.Start();
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    // The message may be evaluated even when the check holds, so it must not index an empty list.
    QVERIFY2(fx.m_boxes.empty(),
             fx.m_boxes.empty() ? "" : (fx.m_boxes[0].strText + fx.m_boxes[0].strDetail).c_str());
}

void TstNetworkPort::deviceBytesArriveUnescaped()
{
    CScriptedBehindServer run;
    QVERIFY2(run.server.IsRunning(), run.server.ErrorText().c_str());
    CScriptedDevice &device = run.device;
    CMainFrame &frame = run.fx.Frame();
    // 0xFF is Telnet's escape: the server doubles it, the console must see it once.
    device.m_firstScreen = {"QZT99A\xFF"
                            "B",
                            "QZS"};
    CTestScript script;
    // Two replies mean that both lines of the first screen, the title and QZS, have been taken in;
    // the caption is not read before that.
    script.Then(
        "title shown",
        [&] {
            return frame.m_pConsoleDlg && frame.m_pConsoleDlg->IsRunning() && device.m_replies.size() >= 2;
        },
        [&] {
            // The literal is split because a hex escape takes in all hex digits that follow:
            // "\xFFB" would be one character. The title is "QZT99A\xFFB" less its command part
            // QZT99, three bytes in all.
            QCOMPARE(frame.m_pConsoleDlg->GetCaption(), std::string("A\xFF"
                                                                    "B"));
            frame.m_pConsoleDlg->close();
        });
    script.Start();
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QCOMPARE(device.m_replies, std::vector<std::string>(2, "A"));
    // The byte 0xFF shows in the log as U+00FF, one character; a doubled escape would put two
    // there.
    QVERIFY(LogHas(frame, QStringLiteral("RC:QZT99A\u00FFB")));
}

void TstNetworkPort::serverChangesASetting()
{
    CScriptedBehindServer run;
    QVERIFY2(run.server.IsRunning(), run.server.ErrorText().c_str());
    CSerialServer &server = run.server;
    CMainFrame &frame = run.fx.Frame();
    // A rate of 0 asks the server for its own, which it answers: a setting it changed.
    frame.m_port.SetLineSettings("fast,N,8,1");
    // "fast" is no number, so the rate asked for is 0. The server answers with its own 57600, and
    // the difference between the two makes the note.
    const QString strNote = QStringLiteral("the server set 57600 baud, not 0 baud");
    CTestScript script;
    script.Then(
        "console live", [&] { return frame.m_pConsoleDlg && frame.m_pConsoleDlg->IsRunning(); },
        [&] {
            QVERIFY(frame.LinkPane()->FullText().contains(strNote));
            frame.m_pConsoleDlg->close();
        });
    script.Start();
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QVERIFY(LogHas(frame, QString::fromStdString("Com1 (" + server.Rfc2217Url() + "): ") + strNote));
}

void TstNetworkPort::serverStoppedMidScreen()
{
    CSimBehindServer device;
    QVERIFY2(device.bLinked, device.sim.ErrorText().c_str());
    CSerialServer server(device.sim.SlavePath());
    QVERIFY2(server.IsRunning(), server.ErrorText().c_str());
    CMainFrameFixture fx(MappedIni(server.Rfc2217Url()));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    CTestScript script;
    script.Then(
        "menu shown",
        [&] {
            return frame.m_pConsoleDlg && frame.m_pConsoleDlg->IsRunning() && device.sim.IsConsoleActive();
        },
        [&] { server.Stop(); });
    // This step has no action: it only waits for the console to end by itself once the server has
    // stopped.
    script.Then("the console ended", [&] { return !frame.m_pConsoleDlg; });
    script.Start();
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, LoadText(IDS_COMM_ERRORS));
    // The same stop can reach the client in two ways, as a normal end of the stream or as a reset,
    // for instance when data was still unread. Either text is right.
    QVERIFY2(fx.m_boxes[0].strDetail.find("the server closed the connection") != std::string::npos ||
                 fx.m_boxes[0].strDetail.find("reset by the server") != std::string::npos,
             fx.m_boxes[0].strDetail.c_str());
    QCOMPARE(frame.m_port.GetState(), PORT_CLOSED);
}

void TstNetworkPort::serverStoppedWithReconnect_data()
{
    QTest::addColumn<bool>("release"); // else the server comes back
    QTest::newRow("server back") << false;
    QTest::newRow("Release port") << true;
}

void TstNetworkPort::serverStoppedWithReconnect()
{
    QFETCH(bool, release);
    CSimBehindServer device;
    QVERIFY2(device.bLinked, device.sim.ErrorText().c_str());
    CSerialServer server(device.sim.SlavePath());
    QVERIFY2(server.IsRunning(), server.ErrorText().c_str());
    const std::string strUrl = server.Rfc2217Url();
    // Reconnect=1 is what sets this test apart from serverStoppedMidScreen: the loss must keep the
    // console open and raise no message box.
    CMainFrameFixture fx("[COM]\r\nPort=1\r\nReconnect=1\r\n[Devices]\r\nCom1=" + strUrl + "\r\n");
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.SetLogOnScreen(1);
    // Used before the stop and again after the return. Right after a loss the dialog still exists
    // and runs, so the device being present, the reconnector being idle and the simulator's
    // console being active are all needed to tell a restored menu from a stale one.
    const auto showing = [&] {
        CDeviceConfigDlg *pDlg = frame.m_pConsoleDlg;
        return pDlg && pDlg->IsRunning() && !pDlg->IsDeviceAway() &&
               frame.m_reconnect.GetState() == CReconnector::State::Idle && device.sim.IsConsoleActive();
    };
    int nRetries = 0;
    CTestScript script;
    script.Then("menu shown", showing, [&] { server.Stop(); });
    script.Then(
        "waiting, the console open and dimmed",
        [&] {
            return frame.m_pConsoleDlg && frame.m_pConsoleDlg->IsDeviceAway() &&
                   frame.LinkPane()->FullText().contains(
                       QString::fromStdString("waiting for " + strUrl + "\u2026"));
        },
        [&] {});
    // A refused connection is tried again; the window goes on meanwhile.
    script.Then(
        "a retry refused", [&] { return LogHas(frame, QStringLiteral("Device back but not opened")); },
        [&] {
            // A mark that this step's action ran, not a count of the attempts: it is 1 however
            // many retries were refused.
            nRetries = 1;
            if (release)
                frame.Action(ID_DEVICE_RELEASE)->trigger();
            else
                QVERIFY2(server.Start(), server.ErrorText().c_str());
        });
    // Only a returning server brings the menu back. After a release the console ends without it,
    // and this step would wait in vain.
    if (!release) {
        script.Then("the menu again", showing, [&] {
            QVERIFY(LogHas(frame, QStringLiteral("Device returned")));
            frame.m_pConsoleDlg->close();
        });
    }
    script.Then("the console ended", [&] { return !frame.m_pConsoleDlg; });
    script.Start();
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QCOMPARE(nRetries, 1);
    // Neither way out is an error to the user: a loss that was bridged and a release that was
    // asked for both end without a box.
    QVERIFY(fx.m_boxes.empty());
    QVERIFY(!frame.m_reconnect.IsAway());
    QCOMPARE(frame.m_port.GetState(), PORT_CLOSED);
    if (release) {
        // The server returns afterwards: nothing connects to it.
        QVERIFY2(server.Start(), server.ErrorText().c_str());
        QTest::qWait(1500); // longer than the retry period
        QCOMPARE(frame.m_port.GetState(), PORT_CLOSED);
    }
}

void TstNetworkPort::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << "refused"
                             << "connection refused (no server listens on that port)";
    QTest::newRow("silent server") << "silent"
                                   << "no answer from the server within 5 s";
    QTest::newRow("no port") << "address"
                             << "not a network address: no port after the host (HOST:PORT)";
}

void TstNetworkPort::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    CSilentListener silent;
    // The "address" row keeps this URL as it is, without a port, so it fails on the address
    // itself. The other two rows add one.
    std::string strUrl = "rfc2217://127.0.0.1";
    if (kind == "refused")
        strUrl += ":" + std::to_string(UnusedPort());
    else if (kind == "silent")
        strUrl += ":" + std::to_string(silent.Port());
    CMainFrameFixture fx(MappedIni(strUrl));
    fx.Create();
    // No script is needed, as the port does not open and RunConsole returns by itself; the silent
    // row takes the full five seconds of its time-out.
    fx.Frame().RunConsole(0);
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(QString::fromStdString(fx.m_boxes[0].strDetail), QString::fromStdString(strUrl + ": ") + reason);
    QCOMPARE(fx.Frame().m_port.GetState(), PORT_CLOSED);
}

void TstNetworkPort::connectingCancelled()
{
    CSilentListener silent;
    const std::string strUrl = "rfc2217://127.0.0.1:" + std::to_string(silent.Port());
    CMainFrameFixture fx(MappedIni(strUrl));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.SetLogOnScreen(1);
    // The cast gives null both when no modal window is up and when it is of another kind, so the
    // step below simply goes on waiting.
    const auto box = [] { return qobject_cast<QProgressDialog *>(QApplication::activeModalWidget()); };
    CTestScript script;
    script.Then(
        "connecting box shown", [&] { return box() && box()->isVisible(); },
        [&] {
            QVERIFY(box()->labelText().contains(QString::fromStdString(strUrl)));
            // Takes the first push button found in the box, so a second button added there could
            // be the one clicked.
            QTest::mouseClick(box()->findChild<QPushButton *>(), Qt::LeftButton);
        });
    script.Start();
    // The click has to come before the five seconds after which a silent server counts as failed;
    // a time-out would raise a message box and fail the check below.
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    // No box for what the user chose.
    QVERIFY(fx.m_boxes.empty());
    QVERIFY(!frame.m_pConsoleDlg);
    QVERIFY(LogHas(frame, QString::fromStdString("Com1 (" + strUrl + "): connecting cancelled")));
}

QTEST_MAIN(TstNetworkPort)
#include "tst_networkport.moc"
