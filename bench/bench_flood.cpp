// A device gone wrong: 10 MB of bytes that are not the protocol (random bytes, one line
// that never ends, short lines of NUL and ESC), taken as the window thread takes them. The
// longest single turn of the receive side tells how long the window's other events could
// wait; the flush of what the screen log gathered meanwhile is the other long step, timed
// the first time (fonts and glyph caches still cold for these characters) and after.
//
//   bench_flood [--benchmark_...]   the three kinds, as the arguments 0, 1, 2

#include "offscreen_main.h"

#include "app/logview/logedit.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "engine/linkhost.h"
#include "link/seriallink.h"
#include "platform/dcb.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t FLOOD_BYTES = 10u << 20;
const char *const KIND_NAMES[] = {"random", "line", "control"};

std::string FloodBytes(int nKind)
{
    std::mt19937 rng(7);
    std::string str(FLOOD_BYTES, '\0');
    for (char &ch : str)
        ch = static_cast<char>(rng());
    if (nKind == 1) {
        std::replace(str.begin(), str.end(), '\n', 'x');
        str += "\r\n";
    } else if (nKind == 2) {
        // One LF in 64 bytes, most of the rest NUL or ESC.
        static const std::string alphabet =
            std::string(24, '\0') + std::string(24, '\x1b') + "[0;1m\r\t\x7f\x9b\x08\x07\xff\x81\x90\x80\n";
        for (char &ch : str)
            ch = alphabet[static_cast<unsigned char>(ch) % alphabet.size()];
    }
    return str;
}

// Hands out the flood in pieces as large as the driver would hold.
class CFloodPort : public ISerialLink
{
public:
    int WriteText(const std::string &) override { return 1; }
    std::string ReadText() override { return Take(79); }
    std::string ReadAvailable() override { return Take(16384); }
    int GetState() const override { return PORT_OPEN; }

    std::string m_strPending;
    size_t m_nPos = 0;

private:
    std::string Take(size_t nMost)
    {
        std::string str = m_strPending.substr(m_nPos, nMost);
        m_nPos += str.size();
        return str;
    }
};

// The window's event loop reduced to its receive notification.
class CTurnHost : public ILinkHost
{
public:
    void SetReplyTimer(int) override {}
    void KillReplyTimer() override {}
    void PumpOneMessage() override {}
    void PostSerialRx() override { m_bPosted = true; }

    bool m_bPosted = false;
};

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string LogPath()
{
    return QDir::tempPath().toStdString() + "/bench_flood_" + std::to_string(::getpid()) + ".log";
}

// The whole flood through the engine and both log sinks, turn by turn as the window
// thread runs them.
void BM_FloodTurns(benchmark::State &state)
{
    const int nKind = static_cast<int>(state.range(0));
    state.SetLabel(KIND_NAMES[nKind]);
    CFloodPort port;
    port.m_strPending = FloodBytes(nKind);
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    log.SetLogPath(LogPath());
    if (!log.OpenLogFile()) {
        state.SkipWithError("can't open the log file");
        return;
    }
    CTurnHost host;
    CLinkEngine engine(port, log, host);
    double dLongest = 0;
    long nTurns = 0;
    for (auto _ : state) {
        port.m_nPos = 0;
        engine.ResetLink();
        do {
            host.m_bPosted = false;
            const auto t0 = std::chrono::steady_clock::now();
            engine.OnSerialRx();
            dLongest = std::max(dLongest, MsSince(t0));
            ++nTurns;
            // The 500 ms flush keeps the pending text to its tail; only its size matters here.
            if (log.ScreenLog().size() > (1u << 20))
                log.TakeScreenLog();
        } while (host.m_bPosted);
    }
    state.counters["longest_turn_ms"] = dLongest;
    state.counters["turns"] = static_cast<double>(nTurns) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(port.m_strPending.size()));
    const std::string strPath = log.LogPath();
    log.CloseLogFile();
    ::unlink(strPath.c_str());
}
BENCHMARK(BM_FloodTurns)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One flush of the screen text a flood leaves, into a view at its size, and the repaint.
void BM_FloodFlush(benchmark::State &state)
{
    const int nKind = static_cast<int>(state.range(0));
    state.SetLabel(KIND_NAMES[nKind]);
    CFloodPort port;
    port.m_strPending = FloodBytes(nKind);
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    CTurnHost host;
    CLinkEngine engine(port, log, host);
    do {
        host.m_bPosted = false;
        engine.OnSerialRx();
    } while (host.m_bPosted);
    // What a flush keeps of it: the tail, a view's worth.
    std::string strTail = log.TakeScreenLog();
    strTail.erase(0, strTail.size() - std::min(strTail.size(), size_t(2 * LOG_VIEW_LIMIT)));
    CLogEdit edit;
    edit.resize(1000, 700);
    edit.show();
    QApplication::processEvents();
    // The first flush of the process for this kind, whichever run of the benchmark made it.
    static double s_dFirst[3] = {-1, -1, -1};
    double &dFirst = s_dFirst[nKind];
    for (auto _ : state) {
        log.WriteLog(strTail, 1);
        const auto t0 = std::chrono::steady_clock::now();
        log.FlushScreenLog(edit);
        QApplication::processEvents();
        const double dMs = MsSince(t0);
        if (dFirst < 0)
            dFirst = dMs;
        state.SetIterationTime(dMs / 1000);
    }
    state.counters["first_flush_ms"] = dFirst;
}
BENCHMARK(BM_FloodFlush)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
