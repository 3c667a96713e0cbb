// The whole program's main job against the simulated device, in-process on a pty: the
// menu arrives in the grid, the arrow keys move the device's selection, and closing the
// console tells the device.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"
#include "selectedrow_fixture.h"
#include "simrun_fixture.h"

#include "console/chargridview.h"
#include "console/deviceconfigdlg.h"
#include "console/scriptpane.h"
#include "devicesim.h"
#include "testfiles.h"

#include <QTemporaryDir>

#include <QtTest>

// Each test builds its own CSimRun, checks that the link is up, creates the main frame and queues
// steps on a CTestScript, each a condition to wait for and an action to run once it holds. The
// script is started before RunConsole because its steps work on the dialog that is open during
// that call, and the last step closes the dialog so that the call can return. What the steps
// recorded in m_strFailure is checked after that.
class TstSimulatorRun : public QObject
{
    Q_OBJECT
private slots:
    void menuFollowsTheKeys();
    void twoRunsInARow();
    void scriptInTheConsole();
    void escapeStopsTheScript();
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
    // A lambda rather than a saved pointer: the dialog does not exist yet here, so each step reads
    // m_pConsoleDlg afresh and tests it for null first.
    const auto console = [&] { return frame.m_pConsoleDlg; };
    script.Then(
        "menu shown",
        [&] {
            // SelectedRow must already be 0 or more, so that the action below saves a real row in
            // nFirstRow.
            return console() && console()->IsRunning() && console()->windowTitle() == "Main menu" &&
                   SelectedRow(console()) >= 0;
        },
        [&] {
            QCOMPARE(console()->Grid().m_nRows, 16u);
            QCOMPARE(console()->Grid().m_nCols, 40u);
            QVERIFY(console()->GridView()->Text().contains("Brightness"));
            // The screen row is kept as a starting point, since it need not equal the device's
            // index: if the selection is on row 3 now, Down must bring it to row 4 while the index
            // goes from 0 to 1.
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
    // The device may still be handling the close when RunConsole returns, so the event loop runs
    // until it has. The last received line is compared only after this wait.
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
    // Both passes share one simulator and one main frame, while the script is new each time, so no
    // step or failure carries over.
    for (int nRun = 0; nRun < 2; ++nRun) {
        CTestScript script;
        script.Then(
            "menu shown",
            [&] {
                CDeviceConfigDlg *pDlg = fx.Frame().m_pConsoleDlg;
                return pDlg && pDlg->IsRunning() && pDlg->windowTitle() == "Main menu";
            },
            [&] {
                // Each run's device is read by the window's thread, and its watch ends with it.
                QVERIFY(fx.Frame().m_port.IsOwnerReading());
                fx.Frame().m_pConsoleDlg->close();
            });
        script.Start();
        fx.Frame().RunConsole(0);
        QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
        QVERIFY(!fx.Frame().m_port.IsOwnerReading());
        QVERIFY(fx.m_boxes.empty());
    }
    // The count covers both runs, as the simulator lives through the whole loop.
    QCOMPARE(sim.Stats().m_nMisses, 0);
}

void TstSimulatorRun::scriptInTheConsole()
{
    CSimRun run{CDeviceOptions{}};
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    QTemporaryDir dir;
    const QString strScript = dir.filePath(QStringLiteral("menu.lua"));
    WriteFile(strScript, "device.wait_text('Brightness')\n"
                         "device.press('Down')\n"
                         "device.idle()\n"
                         "expect_text(4, 'Contrast')\n"
                         "expect_text(4, '99')\n");
    CTestScript script;
    const auto console = [&] { return run.fx.Frame().m_pConsoleDlg; };
    script.Then(
        "script done, its failed check shown",
        [&] {
            // IsScriptRunning is also false before the script begins, so the status text is what
            // shows that it has finished.
            return console() && console()->IsRunning() && !console()->IsScriptRunning() &&
                   console()->ScriptPane()->StatusText().startsWith("menu.lua: done");
        },
        [&] {
            QCOMPARE(console()->ScriptPane()->StatusText(),
                     QStringLiteral("menu.lua: done, 1 of 2 checks failed"));
            QVERIFY(
                console()->ScriptPane()->FailureText().startsWith("menu.lua:5: expected \"99\" on row 4"));
            QCOMPARE(run.sim.SelectedIndex(), 1); // the device took the key
            console()->close();
        });
    script.Start();
    run.fx.Frame().RunConsole(0, strScript.toStdString());
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
}

void TstSimulatorRun::escapeStopsTheScript()
{
    CSimRun run{CDeviceOptions{}};
    QVERIFY2(run.bLinked, run.sim.ErrorText().c_str());
    run.fx.Create();
    QTemporaryDir dir;
    const QString strScript = dir.filePath(QStringLiteral("wait.lua"));
    WriteFile(strScript, "device.wait_text('Brightness')\nsleep(600000)\n");
    CTestScript script;
    const auto console = [&] { return run.fx.Frame().m_pConsoleDlg; };
    script.Then(
        "script waiting",
        [&] {
            return console() && console()->IsScriptRunning() &&
                   console()->ScriptPane()->StatusText().startsWith("wait.lua: line 2");
        },
        [&] { QTest::keyClick(console(), Qt::Key_Escape); });
    script.Then(
        "stopped; the keys are the user's again", [&] { return console() && !console()->IsScriptRunning(); },
        [&] {
            QCOMPARE(console()->ScriptPane()->StatusText(), QStringLiteral("wait.lua:2: stopped"));
            QCOMPARE(run.sim.SelectedIndex(), 0); // Escape did not reach the device
            QTest::keyClick(console(), Qt::Key_Down);
        });
    // The index was 0 just before Down was pressed, so 1 can only come from that key. The console
    // stays open until the device has it.
    script.Then(
        "the user's key reached the device", [&] { return run.sim.SelectedIndex() == 1; },
        [&] { console()->close(); });
    script.Start();
    run.fx.Frame().RunConsole(0, strScript.toStdString());
    QVERIFY2(script.m_strFailure.empty(), script.m_strFailure.c_str());
}

QTEST_MAIN(TstSimulatorRun)
#include "tst_simulatorrun.moc"
