#pragma once
// One console run of the real main window against the simulated device on a pty.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"

#include "console/deviceconfigdlg.h"
#include "devicesim.h"

struct CSimRun
{
    explicit CSimRun(const CDeviceOptions &options, FixtureTime time = FixtureTime::Real)
        : sim(options), bLinked(sim.OpenPty() && sim.Start()), fx(MappedIni(sim.SlavePath()), time)
    {
    }

    CDeviceSim sim;
    bool bLinked;
    CMainFrameFixture fx;
    CTestScript script;

    CDeviceConfigDlg *Console() { return fx.Frame().m_pConsoleDlg; }
    bool Running() { return Console() && Console()->IsRunning(); }
    void Run()
    {
        script.Start();
        fx.Frame().RunConsole(0);
    }
};
