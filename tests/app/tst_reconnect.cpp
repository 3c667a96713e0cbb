// The device goes away and comes back, end to end: the real main window and its worker
// thread, the simulated device on a pty behind a symbolic link (as udev makes
// /dev/serial/by-id links), the platform's own device watch on the link's folder.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"

#include "app/commandstrings.h"
#include "app/widgets/elidedlabel.h"
#include "console/chargridview.h"
#include "console/deviceconfigdlg.h"
#include "devicesim.h"

#include <QFile>
#include <QLabel>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::string ReadFileBytes(const std::string &strPath)
{
    QFile file(QString::fromStdString(strPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A simulated device behind <dir>/ttyUSB0 and a by-id name in <dir>/by-id.
class CPluggedDevice
{
public:
    CPluggedDevice(const std::string &strDir, const CDeviceOptions &options, const std::string &strIdName)
        : m_pSim(std::make_unique<CDeviceSim>(options)), m_strDir(strDir), m_strIdName(strIdName)
    {
        m_bOk = m_pSim->OpenPty() && m_pSim->Start();
        // The kernel gives a pty's number to the next new pty once its last descriptor
        // closes. Held until the names are gone, it cannot be another program's while
        // they point at it, as the simulator's own hang-up would otherwise allow.
        m_fdNumberHeld.Reset(::open(m_pSim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        // The by-id name first: udev has made it by the time the node is announced.
        m_bOk = m_bOk && m_fdNumberHeld.IsOpen() &&
                ::symlink(m_pSim->SlavePath().c_str(), IdPath().c_str()) == 0 &&
                ::symlink(m_pSim->SlavePath().c_str(), (m_strDir + "/ttyUSB0").c_str()) == 0;
    }
    ~CPluggedDevice() { Unplug(); }
    // Every descriptor of the pty's device side closes (a hang-up for the program) and
    // its names go.
    void Unplug()
    {
        if (!m_pSim)
            return;
        m_sentBeforeUnplug = m_pSim->SentLines();
        m_pSim.reset();
        ::unlink((m_strDir + "/ttyUSB0").c_str());
        ::unlink(IdPath().c_str());
        m_fdNumberHeld.Reset();
    }
    CDeviceSim &Sim() { return *m_pSim; }
    std::string IdPath() const { return m_strDir + "/by-id/" + m_strIdName; }

    std::unique_ptr<CDeviceSim> m_pSim;
    bool m_bOk = false;
    std::vector<std::string> m_sentBeforeUnplug;

private:
    std::string m_strDir;
    std::string m_strIdName;
    CFd m_fdNumberHeld;
};

CDeviceOptions Options(int nRows, int nCols, int nHangupAfter = 0)
{
    CDeviceOptions options;
    options.m_nRows = nRows;
    options.m_nCols = nCols;
    options.m_nHangupAfter = nHangupAfter;
    return options;
}

int Count(const std::string &strText, const std::string &strWhat)
{
    int n = 0;
    for (size_t nAt = 0; (nAt = strText.find(strWhat, nAt)) != std::string::npos; ++nAt)
        ++n;
    return n;
}

struct CReconnectRun
{
    CReconnectRun()
        : fx("[COM]\r\nPort=1\r\nReconnect=1\r\n[Devices]\r\nCom1=" + fx0.path().toStdString() +
             "/ttyUSB0\r\n")
    {
        QDir().mkpath(fx0.path() + "/by-id");
        fx.Create();
        frame().m_reconnect.SetWatch(CreatePlatformDeviceWatch(Dir() + "/by-id"));
        frame().m_log.SetLogAddInfos(1);
        frame().m_log.SetLogPath(Dir() + "/run.log");
        frame().m_log.OpenLogFile();
    }
    std::string Dir() const { return fx0.path().toStdString(); }
    CMainFrame &frame() { return fx.Frame(); }
    CDeviceConfigDlg *Console() { return fx.Frame().m_pConsoleDlg; }
    bool Showing(unsigned nRows, unsigned nCols)
    {
        CDeviceConfigDlg *pDlg = Console();
        return pDlg && pDlg->IsRunning() && !pDlg->IsDeviceAway() && pDlg->Grid().m_nRows == nRows &&
               pDlg->Grid().m_nCols == nCols && pDlg->GridView()->Text().contains("Brightness");
    }
    bool Waiting()
    {
        return Console() && Console()->IsDeviceAway() &&
               frame().LinkPane()->FullText().contains(
                   QString::fromStdString("waiting for " + Dir() + "/ttyUSB0\u2026"));
    }
    std::string Log() { return ReadFileBytes(Dir() + "/run.log"); }

    QTemporaryDir fx0; // the device folder
    CMainFrameFixture fx;
    CTestScript script;
};

} // namespace

class TstReconnect : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void deviceComesBack_data();
    void deviceComesBack();
    void otherDeviceIsNotOpened();
    void endWhileWaiting_data();
    void endWhileWaiting();
};

void TstReconnect::deviceComesBack_data()
{
    QTest::addColumn<int>("hangupAfter"); // 0: unplugged while idle
    QTest::newRow("mid-screen") << 12;
    QTest::newRow("idle") << 0;
}

void TstReconnect::deviceComesBack()
{
    QFETCH(int, hangupAfter);
    CReconnectRun run;
    auto pFirst = std::make_unique<CPluggedDevice>(run.Dir(), Options(8, 30, hangupAfter), "usb-Sim_A-if00");
    QVERIFY(pFirst->m_bOk);
    std::unique_ptr<CPluggedDevice> pSecond;

    if (hangupAfter == 0) {
        run.script.Then(
            "first screen", [&] { return run.Showing(8, 30); }, [&] { pFirst->Unplug(); });
    } else {
        run.script.Then(
            "hung up mid-screen", [&] { return pFirst->Sim().HasHungUp(); }, [&] { pFirst->Unplug(); });
    }
    run.script.Then(
        "waiting, the console open and dimmed, the port closed",
        [&] { return run.Waiting() && run.frame().m_port.GetState() == PORT_CLOSED; },
        [&] {
            // The lost device's watch went with it.
            QVERIFY(!run.frame().m_port.IsOwnerReading());
            QVERIFY(run.Console()->GridView()->IsDimmed());
            QCOMPARE(run.Console()->GridView()->Notice(), QString::fromUtf8(DEVICE_AWAY_NOTE));
            QVERIFY(run.Console()->AwayBar()->isVisible());
            QVERIFY(run.fx.m_boxes.empty());
            // Keys meanwhile go nowhere, now or later.
            QTest::keyClick(run.Console(), Qt::Key_Down);
            QTest::keyClick(run.Console(), Qt::Key_Return);
            pSecond = std::make_unique<CPluggedDevice>(run.Dir(), Options(10, 36), "usb-Sim_A-if00");
            QVERIFY(pSecond->m_bOk);
        });
    run.script.Then(
        "the new device's screen", [&] { return run.Showing(10, 36); },
        [&] {
            // The window's thread reads the device that came back.
            QVERIFY(run.frame().m_port.IsOwnerReading());
            QVERIFY(!run.Console()->GridView()->IsDimmed());
            QVERIFY(!run.Console()->AwayBar()->isVisible());
            QVERIFY(!run.frame().LinkPane()->FullText().contains("waiting"));
            run.Console()->close();
        });
    run.script.Start();
    run.frame().RunConsole(0);
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    QCOMPARE(run.frame().m_port.GetState(), PORT_CLOSED);

    // The new device heard the handshake and the exit, never a key pressed while away.
    const std::vector<std::string> received = pSecond->Sim().ReceivedLines();
    QVERIFY(!received.empty());
    for (const std::string &strLine : received)
        QVERIFY2(strLine.rfind("QZK", 0) != 0, strLine.c_str());
    QCOMPARE(received.back(), std::string("QZX"));

    // The log holds the first device's lines, the loss, the return, then the new run.
    const std::string strLog = run.Log();
    const size_t nLost = strLog.find("Device lost: ");
    const size_t nBack = strLog.find("Device returned: " + run.Dir() + "/ttyUSB0 reopened");
    QVERIFY2(nLost != std::string::npos && nBack != std::string::npos && nLost < nBack, strLog.c_str());
    QVERIFY2(Count(strLog, "Device lost: ") == 1, strLog.c_str());
    QVERIFY(strLog.find("AQZR1036", nBack) != std::string::npos);
    for (const std::string &strLine : pFirst->m_sentBeforeUnplug)
        if (strLine.find('\xA5') == std::string::npos)
            QVERIFY2(strLog.rfind("RC:" + strLine, nLost) != std::string::npos ||
                         strLog.rfind("RA:" + strLine, nLost) != std::string::npos,
                     strLine.c_str());
}

void TstReconnect::otherDeviceIsNotOpened()
{
    CReconnectRun run;
    auto pFirst = std::make_unique<CPluggedDevice>(run.Dir(), Options(8, 30), "usb-Sim_A-if00");
    QVERIFY(pFirst->m_bOk);
    std::unique_ptr<CPluggedDevice> pOther;
    run.script.Then(
        "first screen", [&] { return run.Showing(8, 30); }, [&] { pFirst->Unplug(); });
    run.script.Then(
        "waiting", [&] { return run.Waiting(); },
        [&] {
            pOther = std::make_unique<CPluggedDevice>(run.Dir(), Options(10, 36), "usb-Sim_B-if00");
            QVERIFY(pOther->m_bOk);
        });
    run.script.Then(
        "the other device is seen and left alone",
        [&] {
            return run.Log().find("(usb-Sim_B-if00) is there, not usb-Sim_A-if00; not opened") !=
                   std::string::npos;
        },
        [&] {
            QVERIFY(run.Waiting());
            QVERIFY(run.frame().LinkPane()->FullText().contains("usb-Sim_B-if00"));
            QVERIFY(!pOther->Sim().IsConsoleActive());
            // Now the adapter that went away is the one there.
            QVERIFY(::rename(pOther->IdPath().c_str(), (run.Dir() + "/by-id/usb-Sim_A-if00").c_str()) == 0);
        });
    run.script.Then(
        "its screen", [&] { return run.Showing(10, 36); }, [&] { run.Console()->close(); });
    run.script.Start();
    run.frame().RunConsole(0);
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    // Before the rename the other device heard nothing at all.
    const std::vector<std::string> received = pOther->Sim().ReceivedLines();
    QVERIFY(!received.empty());
    QCOMPARE(received.front(), std::string("\xA5"));
}

void TstReconnect::endWhileWaiting_data()
{
    QTest::addColumn<bool>("release"); // else the console is closed
    QTest::newRow("Release port") << true;
    QTest::newRow("console closed") << false;
}

void TstReconnect::endWhileWaiting()
{
    QFETCH(bool, release);
    CReconnectRun run;
    auto pFirst = std::make_unique<CPluggedDevice>(run.Dir(), Options(8, 30), "usb-Sim_A-if00");
    QVERIFY(pFirst->m_bOk);
    QVERIFY(!run.frame().Action(ID_DEVICE_RECONNECT)->isEnabled());
    run.script.Then(
        "first screen", [&] { return run.Showing(8, 30); }, [&] { pFirst->Unplug(); });
    run.script.Then(
        "waiting", [&] { return run.Waiting(); },
        [&] {
            QVERIFY(run.frame().Action(ID_DEVICE_RECONNECT)->isEnabled());
            if (release)
                run.frame().Action(ID_DEVICE_RELEASE)->trigger();
            else
                run.Console()->close();
        });
    run.script.Start();
    run.frame().RunConsole(0);
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    QVERIFY(!run.frame().m_pConsoleDlg);
    QVERIFY(!run.frame().m_reconnect.IsAway());

    // The device returns afterwards: no port is opened for it.
    CPluggedDevice second(run.Dir(), Options(10, 36), "usb-Sim_A-if00");
    QVERIFY(second.m_bOk);
    QTest::qWait(1500); // longer than the retry timer's period
    QCOMPARE(run.frame().m_port.GetState(), PORT_CLOSED);
    QVERIFY(second.Sim().ReceivedLines().empty());
}

QTEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
