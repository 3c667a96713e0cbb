// The settings dialog while its device list and device state are worked out on a busy
// system: a folder standing in for / whose dev holds thousands of entries (USB adapters
// with their sysfs folders, 8250 placeholders, by-id links, other devices), and a
// /proc/locks of 15,000 lines (locks this process takes on a scratch file). For a few
// seconds the port choice flips between two ptys and an entry comes and goes in the fake
// dev, so the dialog asks for a new list and a new state all the time. The figure is the
// event loop's longest silence, measured by a 1 ms timer; beside it the same dialog left
// alone (the machine's own noise) and what one list and one state cost when called
// directly, which is what the window would stall for if they ran on its thread.

#include "offscreen_main.h"

#include "app/settingsdialog/pagesetdlg.h"
#include "app/settingsdialog/propsheetsettings.h"
#include "app/settingsdialog/settingstarget.h"
#include "app/widgets/messagebox.h"
#include "platform/serialdevicelist.h"
#include "platform/systemconsole.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int USB_ADAPTERS = 1000;  // ttyUSB<n>, each with a by-id link and a USB folder
constexpr int UARTS = 1000;         // ttyS<n>, every fourth with a UART behind it
constexpr int OTHER_DEVICES = 3000; // loop<n>, tty<n>: read and passed over
constexpr int LOCK_LINES = 15000;
constexpr int STIMULUS_MS = 50;
constexpr int MEASURE_MS = 5000;

void Write(const std::string &strPath, const std::string &strText)
{
    QDir().mkpath(QString::fromStdString(strPath.substr(0, strPath.rfind('/'))));
    std::ofstream(strPath) << strText;
}

// Character device nodes need root; without it the names are plain files and the lister
// passes over them sooner, which the counters say.
bool Node(const std::string &strPath, unsigned nMajor, unsigned nMinor)
{
    return ::mknod(strPath.c_str(), S_IFCHR | 0600, makedev(nMajor, nMinor)) == 0;
}

int MakeFakeRoot(const std::string &strRoot)
{
    const std::string strDev = strRoot + "/dev/";
    QDir().mkpath(QString::fromStdString(strDev + "serial/by-id"));
    int nNodes = 0;
    for (int i = 0; i < USB_ADAPTERS; ++i) {
        const std::string strTty = "ttyUSB" + std::to_string(i);
        const std::string strPort = "1-" + std::to_string(i);
        const std::string strUsb = strRoot + "/sys/devices/usb1/" + strPort;
        Write(strUsb + "/idVendor", "0403\n");
        Write(strUsb + "/idProduct", "6001\n");
        Write(strUsb + "/manufacturer", "FTDI\n");
        Write(strUsb + "/product", "FT232R USB UART\n");
        Write(strUsb + "/" + strPort + ":1.0/" + strTty + "/uevent", "");
        QDir().mkpath(QString::fromStdString(strRoot + "/sys/class/tty/" + strTty));
        ::symlink(("../../../devices/usb1/" + strPort + "/" + strPort + ":1.0/" + strTty).c_str(),
                  (strRoot + "/sys/class/tty/" + strTty + "/device").c_str());
        nNodes += Node(strDev + strTty, 188, static_cast<unsigned>(i));
        ::symlink(
            ("../../" + strTty).c_str(),
            (strDev + "serial/by-id/usb-FTDI_FT232R_USB_UART_A" + std::to_string(i) + "-if00-port0").c_str());
    }
    for (int i = 0; i < UARTS; ++i) {
        const std::string strTty = "ttyS" + std::to_string(i);
        Write(strRoot + "/sys/class/tty/" + strTty + "/type", i % 4 == 0 ? "4\n" : "0\n");
        nNodes += Node(strDev + strTty, 4, static_cast<unsigned>(64 + i));
    }
    for (int i = 0; i < OTHER_DEVICES; ++i)
        Write(strDev + (i % 2 ? "loop" : "tty") + std::to_string(i), "");
    return nNodes;
}

// POSIX locks on every other byte of one file: each stays a line of /proc/locks of its own.
int TakeLocks(const std::string &strFile, int nLocks)
{
    const int fd = ::open(strFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    for (int i = 0; i < nLocks; ++i) {
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 2 * i;
        lock.l_len = 1;
        ::fcntl(fd, F_SETLK, &lock);
    }
    return fd;
}

long LockLines()
{
    std::ifstream in("/proc/locks");
    long n = 0;
    for (std::string str; std::getline(in, str);)
        ++n;
    return n;
}

double MedianMs(int nRuns, const std::function<void()> &fn)
{
    std::vector<double> ms;
    for (int i = 0; i < nRuns; ++i) {
        const Clock::time_point t = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The longest gap between two ticks of a 1 ms timer over nMs, while fnStep runs every
// STIMULUS_MS (when given).
double LongestSilenceMs(int nMs, const std::function<void()> &fnStep)
{
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer clock;
    qint64 nLastNs = 0, nLongestNs = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 nNow = clock.nsecsElapsed();
        nLongestNs = std::max(nLongestNs, nNow - nLastNs);
        nLastNs = nNow;
    });
    QTimer step;
    step.setInterval(STIMULUS_MS);
    if (fnStep)
        QObject::connect(&step, &QTimer::timeout, fnStep);
    clock.start();
    tick.start();
    step.start();
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < nMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return static_cast<double>(nLongestNs) / 1e6;
}

void BM_DialogWhileListing(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string strRoot = dir.path().toStdString() + "/root";
    const int nNodes = MakeFakeRoot(strRoot);
    const int fdLocks = TakeLocks(dir.path().toStdString() + "/locks", LOCK_LINES);
    int fdMaster[2] = {-1, -1}, fdSlave[2] = {-1, -1};
    char szSlave[2][64] = {};
    for (int i = 0; i < 2; ++i) {
        if (::openpty(&fdMaster[i], &fdSlave[i], szSlave[i], nullptr, nullptr) != 0) {
            state.SkipWithError("no pty");
            return;
        }
    }
    SetMessageBoxHook([](const CMessageBoxRequest &) { return DialogResult::Ok; });

    int nLetterSize = 18, bLogAddInfos = 1, bLogOnScreen = 0, nPortIndex = 0;
    const std::string strPty0 = szSlave[0], strPty1 = szSlave[1];
    CSettingsTarget target(
        nLetterSize, bLogAddInfos, bLogOnScreen, [&] { return nPortIndex; }, [&](int n) { nPortIndex = n; },
        [strPty0, strPty1](int nPort) { return nPort == 1 ? strPty0 : strPty1; });
    std::atomic<int> nLists{0}, nProbes{0};
    target.m_fnListDevices = [strRoot, &nLists] {
        ++nLists;
        return ListSerialDevices(strRoot);
    };
    // Asked for each entry listed and for each state worked out; only states are of a pty.
    target.m_fnIsSystemConsole = [&nProbes, strPty0, strPty1](const std::string &strPath) {
        if (strPath == strPty0 || strPath == strPty1)
            ++nProbes;
        return IsSystemConsole(strPath);
    };
    target.m_strWatchPath = strRoot + "/dev/ttyUSB0";
    target.m_strWatchIdFolder = strRoot + "/dev/serial/by-id";

    const size_t nListed = ListSerialDevices(strRoot).size();
    const double dListMs = MedianMs(5, [&] { ListSerialDevices(strRoot); });
    const double dProbeMs = MedianMs(21, [&] { ProbeSerialDevice(strPty0); });
    const long nLockLines = LockLines();

    CPropSheetSettings sheet(target);
    sheet.show();
    // The first list and state in, before anything is measured.
    const QString strFirst = QString::fromStdString(strPty0) + QStringLiteral(" - present");
    QElapsedTimer wait;
    wait.start();
    while (sheet.m_pageSet.m_labelDevice.FullText() != strFirst && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    double dIdleMs = 0, dBusyMs = 0, dPortChangeMs = 0;
    int nSteps = 0;
    const std::string strComing = strRoot + "/dev/ttyACM0";
    for (auto _ : state) {
        dIdleMs = LongestSilenceMs(MEASURE_MS, {});
        nLists = 0;
        nProbes = 0;
        dBusyMs = LongestSilenceMs(MEASURE_MS, [&] {
            // A device comes or goes (the watch asks for a new list) and the user picks the
            // other port (a new state).
            if (nSteps % 2)
                ::unlink(strComing.c_str());
            else if (!Node(strComing, 166, 0))
                Write(strComing, "");
            // Fills the device field with the list on the window's thread.
            const Clock::time_point t = Clock::now();
            sheet.m_pageSet.m_comboPort.setCurrentIndex(nSteps % 2);
            dPortChangeMs =
                std::max(dPortChangeMs, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            ++nSteps;
        });
    }
    sheet.close();
    SetMessageBoxHook({});
    for (int i = 0; i < 2; ++i) {
        ::close(fdSlave[i]);
        ::close(fdMaster[i]);
    }
    if (fdLocks >= 0)
        ::close(fdLocks);

    state.counters["dev_entries"] = USB_ADAPTERS * 2 + UARTS + OTHER_DEVICES;
    state.counters["device_nodes"] = nNodes;
    state.counters["listed"] = static_cast<double>(nListed);
    state.counters["proc_locks_lines"] = static_cast<double>(nLockLines);
    state.counters["list_direct_ms"] = dListMs;
    state.counters["probe_direct_ms"] = dProbeMs;
    state.counters["lists_done"] = nLists.load();
    state.counters["states_done"] = nProbes.load();
    state.counters["silence_idle_ms"] = dIdleMs;
    state.counters["port_change_max_ms"] = dPortChangeMs;
    state.counters["silence_busy_ms"] = dBusyMs;
}

} // namespace

BENCHMARK(BM_DialogWhileListing)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
