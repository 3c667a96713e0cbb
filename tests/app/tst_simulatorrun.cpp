// The whole program's main job against the simulated device, in-process on a pty: the
// menu arrives in the grid, the arrow keys move the device's selection, and closing the
// console tells the device.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"
#include "selectedrow_fixture.h"
#include "simrun_fixture.h"

#include "console/chargridview.h"
#include "console/deviceconfigdlg.h"
#include "devicesim.h"

#include <QtTest>

class TstSimulatorRun : public QObject
{
    Q_OBJECT
private slots:
    void menuFollowsTheKeys();
    void twoRunsInARow();
};

void TstSimulatorRun::menuFollowsTheKeys()
{
    CSimRun run{CDeviceOptions{}};
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    CDeviceSim &sim = run.sim;
    CMainFrameFixture &fx = run.fx;
    fx.Create();
    CMainFrame &frame = fx.Frame();

    CTestScript script;
    int nFirstRow = -1;
    const auto console = [&] { return frame.m_pConsoleDlg; };
    script.Then(
        "menu shown",
        [&] {
            return console() && console()->IsRunning() && console()->windowTitle() == "Main menu" &&
                   SelectedRow(console()) >= 0;
        },
        [&] {
            QCOMPARE(console()->Grid().m_nRows, 16u);
            QCOMPARE(console()->Grid().m_nCols, 40u);
            QVERIFY(console()->GridView()->Text().contains("Brightness"));
            nFirstRow = SelectedRow(console());
            QCOMPARE(sim.SelectedIndex(), 0);
            QTest::keyClick(console(), Qt::Key_Down);
        });
    script.Then(
        "selection moved on the device and on the screen",
        [&] { return sim.SelectedIndex() == 1 && SelectedRow(console()) == nFirstRow + 1; },
        [&] { console()->close(); });
    script.Start();
    frame.RunConsole(0);
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QVERIFY(QTest::qWaitFor([&] { return !sim.IsConsoleActive(); }));
    QVERIFY(fx.m_boxes.empty());
    QCOMPARE(sim.Stats().m_nMisses, 0);
    QCOMPARE(sim.ReceivedLines().back(), std::string("QZX"));
    QCOMPARE(frame.m_port.GetState(), PORT_CLOSED);
}

void TstSimulatorRun::twoRunsInARow()
{
    CSimRun run{CDeviceOptions{}};
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    CDeviceSim &sim = run.sim;
    CMainFrameFixture &fx = run.fx;
    fx.Create();
    for (int nRun = 0; nRun < 2; ++nRun) {
        CTestScript script;
        script.Then(
            "menu shown",
            [&] {
                CDeviceConfigDlg *pDlg = fx.Frame().m_pConsoleDlg;
                return pDlg && pDlg->IsRunning() && pDlg->windowTitle() == "Main menu";
            },
            [&] { fx.Frame().m_pConsoleDlg->close(); });
        script.Start();
        fx.Frame().RunConsole(0);
        QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
        QVERIFY(fx.m_boxes.empty());
    }
    QCOMPARE(sim.Stats().m_nMisses, 0);
}

QTEST_MAIN(TstSimulatorRun)
#include "tst_simulatorrun.moc"
