// A 200-key script run by `tolvane --run` against the simulated device, with a relay that
// carries the bytes at the pace of a 57600-baud line (8N1: 173.6 µs a byte, each direction
// in turn, as the device waits for every reply). The link's own time is the bytes carried
// times the byte time: what the run would take if the program and the device cost nothing.
// The same run straight on the pty (no wire time at all) shows what the software costs.

#include "devicesim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto BYTE_TIME = std::chrono::nanoseconds(1'000'000'000LL * 10 / 57600);

const char *const SCRIPT = "device.wait_text('Brightness')\n"
                           "for i = 1, 50 do device.keys('Down Up Right Left') end\n"
                           "device.idle(20)\n"
                           "expect_text(3, '70')\n";

void MakeRaw(int fd)
{
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
}

// Carries bytes between the program's pty and the simulator's, each byte leaving no
// sooner than one byte time after the one before it on the line.
class CPacedRelay
{
public:
    CPacedRelay(const std::string &strDevicePath, std::chrono::nanoseconds byteTime) : m_byteTime(byteTime)
    {
        m_fdDevice = open(strDevicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        int fdSlave = -1;
        char szName[128] = {};
        openpty(&m_fdMaster, &fdSlave, szName, nullptr, nullptr);
        m_fdSlave = fdSlave;
        m_strPath = szName;
        MakeRaw(m_fdSlave);
        MakeRaw(m_fdDevice);
        fcntl(m_fdMaster, F_SETFL, O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~CPacedRelay()
    {
        m_bStop = true;
        m_thread.join();
        close(m_fdDevice);
        close(m_fdMaster);
        close(m_fdSlave);
    }
    const std::string &Path() const { return m_strPath; }
    long Bytes() const { return m_nBytes; }
    // When the program's first byte reached the relay (the epoch if none came).
    Clock::time_point FirstByte() const { return Clock::time_point(Clock::duration(m_nFirstByte.load())); }

private:
    struct CLane
    {
        int fdFrom, fdTo;
        std::deque<std::pair<char, Clock::time_point>> queue;
    };

    void Run()
    {
        CLane lanes[2] = {{m_fdMaster, m_fdDevice, {}}, {m_fdDevice, m_fdMaster, {}}};
        Clock::time_point lineFree = Clock::now(); // one line: the directions take turns
        while (!m_bStop) {
            pollfd fds[2] = {{m_fdMaster, POLLIN, 0}, {m_fdDevice, POLLIN, 0}};
            int nWaitMs = 5;
            for (CLane &lane : lanes) {
                if (!lane.queue.empty()) {
                    const auto left = lane.queue.front().second - Clock::now();
                    nWaitMs = std::min<int>(
                        nWaitMs, std::max<int>(
                                     0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
                }
            }
            poll(fds, 2, nWaitMs);
            for (CLane &lane : lanes) {
                char buf[4096];
                const ssize_t n = read(lane.fdFrom, buf, sizeof buf);
                if (n > 0 && lane.fdFrom == m_fdMaster && m_nFirstByte == 0)
                    m_nFirstByte = Clock::now().time_since_epoch().count();
                for (ssize_t i = 0; i < n; ++i) {
                    lineFree = std::max(lineFree, Clock::now()) + m_byteTime;
                    lane.queue.emplace_back(buf[i], lineFree);
                }
            }
            // A busy wait for the last fraction of a millisecond keeps the pace exact.
            for (CLane &lane : lanes) {
                while (!lane.queue.empty() && lane.queue.front().second <= Clock::now()) {
                    if (write(lane.fdTo, &lane.queue.front().first, 1) != 1)
                        break;
                    lane.queue.pop_front();
                    ++m_nBytes;
                }
            }
        }
    }

    std::chrono::nanoseconds m_byteTime;
    int m_fdDevice = -1, m_fdMaster = -1, m_fdSlave = -1;
    std::string m_strPath;
    std::atomic<bool> m_bStop{false};
    std::atomic<long> m_nBytes{0};
    std::atomic<Clock::rep> m_nFirstByte{0};
    std::thread m_thread;
};

double RunScript(const std::string &strDevice, QTemporaryDir &dir, Clock::time_point *pStart = nullptr)
{
    QFile script(dir.filePath("keys.lua"));
    script.open(QIODevice::WriteOnly);
    script.write(SCRIPT);
    script.close();
    QFile ini(dir.filePath("bench.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[COM]\r\nPort=1\r\nInit=57600,N,8,1\r\n");
    ini.close();
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QElapsedTimer timer;
    timer.start();
    if (pStart)
        *pStart = Clock::now();
    process.start(QStringLiteral(TOLVANE_EXE),
                  {"--run", "keys.lua", "--device", QString::fromStdString(strDevice), "--ini", "bench.ini",
                   "--log", "bench.log"});
    process.waitForFinished(600000);
    const double dSeconds = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "the run failed: %s\n", process.readAllStandardError().constData());
    return dSeconds;
}

void BM_ScriptAt57600(benchmark::State &state)
{
    // Range 0: the relay without its pace, to show what its own hops cost.
    const auto byteTime = state.range(0) ? BYTE_TIME : std::chrono::nanoseconds(0);
    for (auto _ : state) {
        QTemporaryDir dir;
        CDeviceSim sim{CDeviceOptions{}};
        sim.OpenPty();
        sim.Start();
        double dRun = 0;
        double dFirstByte = 0;
        long nBytes = 0;
        {
            CPacedRelay relay(sim.SlavePath(), byteTime);
            Clock::time_point tStart;
            dRun = RunScript(relay.Path(), dir, &tStart);
            nBytes = relay.Bytes();
            dFirstByte = std::chrono::duration<double>(relay.FirstByte() - tStart).count();
        }
        sim.Stop();
        const double dLink = nBytes * std::chrono::duration<double>(BYTE_TIME).count();
        state.counters["run_s"] = dRun;
        // Process start to the opening handshake's first byte: the start-up's share of the run.
        state.counters["first_byte_s"] = dFirstByte;
        state.counters["link_s"] = dLink;
        state.counters["bytes"] = static_cast<double>(nBytes);
        state.counters["ratio"] = dRun / dLink;
    }
}
BENCHMARK(BM_ScriptAt57600)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ScriptOnBarePty(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        CDeviceSim sim{CDeviceOptions{}};
        sim.OpenPty();
        sim.Start();
        state.counters["run_s"] = RunScript(sim.SlavePath(), dir);
        sim.Stop();
    }
}
BENCHMARK(BM_ScriptOnBarePty)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
