// From the device's return to its screen redrawn in the console: the real main window
// with the reconnect setting on, the simulator on a pty behind a symbolic link. Each round
// unplugs the device (its pty closed, the link removed), plugs a new one in (a new pty,
// the link made again) and times until the console shows the new device's menu: the
// watch's wake-up, the reopen, the opening handshake and the first screen.

#include "offscreen_main.h"

#include "app/mainframe.h"
#include "app/qttimersource.h"
#include "app/widgets/messagebox.h"
#include "console/chargridview.h"
#include "console/deviceconfigdlg.h"
#include "devicesim.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 20;
constexpr auto ROUND_LIMIT = std::chrono::seconds(10);

class CPlug
{
public:
    explicit CPlug(const std::string &strLink) : m_sim(CDeviceOptions{}), m_strLink(strLink)
    {
        m_bOk =
            m_sim.OpenPty() && m_sim.Start() && ::symlink(m_sim.SlavePath().c_str(), strLink.c_str()) == 0;
    }
    ~CPlug() { ::unlink(m_strLink.c_str()); }
    bool m_bOk = false;

private:
    CDeviceSim m_sim;
    std::string m_strLink;
};

void BM_ReturnToRedraw(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string strLink = dir.path().toStdString() + "/ttyUSB0";
    {
        FILE *pFile = std::fopen((dir.path().toStdString() + "/tolvane.ini").c_str(), "w");
        std::fprintf(pFile, "[COM]\nPort=1\nReconnect=1\n[Devices]\nCom1=%s\n", strLink.c_str());
        std::fclose(pFile);
    }
    SetMessageBoxHook([](const CMessageBoxRequest &) { return DialogResult::Ok; });
    CSteadyClock clock;
    CQtTimerSource timers;
    CMainFrame frame(clock, timers, false, dir.path().toStdString() + "/tolvane");
    frame.OnCreate();

    auto pPlug = std::make_unique<CPlug>(strLink);
    std::vector<double> ms;
    bool bFailed = !pPlug->m_bOk;
    enum class Step
    {
        FirstScreen,
        Away,
        Back
    } step = Step::FirstScreen;
    Clock::time_point tPlugged, tStep = Clock::now();
    const auto showing = [&] {
        CDeviceConfigDlg *pDlg = frame.m_pConsoleDlg;
        return pDlg && pDlg->IsRunning() && !pDlg->IsDeviceAway() &&
               pDlg->GridView()->Text().contains(QStringLiteral("Brightness"));
    };
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (Clock::now() - tStep > ROUND_LIMIT)
            bFailed = true;
        if (bFailed || ms.size() >= ROUNDS) {
            timer.stop();
            if (frame.m_pConsoleDlg)
                frame.m_pConsoleDlg->close();
            return;
        }
        switch (step) {
        case Step::FirstScreen:
        case Step::Back:
            if (!showing())
                return;
            if (step == Step::Back)
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tPlugged).count());
            pPlug.reset();
            step = Step::Away;
            break;
        case Step::Away:
            if (!frame.m_pConsoleDlg || !frame.m_pConsoleDlg->IsDeviceAway())
                return;
            pPlug = std::make_unique<CPlug>(strLink);
            bFailed = !pPlug->m_bOk;
            tPlugged = Clock::now();
            step = Step::Back;
            break;
        }
        tStep = Clock::now();
    });
    for (auto _ : state) {
        timer.start();
        frame.RunConsole(0);
    }
    if (bFailed || ms.empty()) {
        state.SkipWithError("a round did not finish");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["rounds"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["min_ms"] = ms.front();
}

} // namespace

BENCHMARK(BM_ReturnToRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
