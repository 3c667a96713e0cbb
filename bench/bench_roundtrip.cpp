// The receive path timed from the device's side of a pseudo-terminal: the main window
// with its event loop, the notifier thread and both log sinks, against a bare responder
// that answers each line the moment it reads it, which is the floor the pty itself sets.
//
// Round trip: one screen command line, then wait for its reply. Burst: every line
// written at once without waiting; done when all replies are back and, for the main
// window, every line and its reply are in the log file. Each case runs once (its own
// count of lines) and reports its figures as counters; a table with the goals follows.

#include "offscreen_main.h"

#include "app/logview/logedit.h"
#include "app/mainframe.h"
#include "app/qttimersource.h"
#include "app/widgets/messagebox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUND_TRIP_LINES = 10000;
constexpr int WARM_UP_LINES = 200;
constexpr int BURST_LINES = 20000;
constexpr size_t LINE_LEN = 48; // with CR LF
constexpr int REPLY_TIMEOUT_MS = 5000;
// Beyond the line's own bytes the log holds stamp + "RC:" (its CR LF stays) and the
// reply's line, stamp + "Tx:U" + CR LF.
constexpr size_t LOG_BYTES_BEYOND_LINE = 7 + 10;

constexpr double GOAL_MEDIAN_RATIO = 1.25;
constexpr double GOAL_P99_US = 500.0;
constexpr double GOAL_BURST_S = 0.1;

// A screen command writing a menu row, LINE_LEN bytes; rows and values change from line to line.
std::string ScreenLine(int i)
{
    char szLine[LINE_LEN + 1];
    std::snprintf(szLine, sizeof szLine, "QZT%02dBrightness %5d Contrast %5d", i % 16, i % 100000,
                  (i * 7) % 100000);
    std::string str(szLine);
    str.resize(LINE_LEN - 2, ' ');
    return str + "\r\n";
}

std::string Burst(int nLines)
{
    std::string str;
    str.reserve(nLines * LINE_LEN);
    for (int i = 0; i < nLines; ++i)
        str += ScreenLine(i);
    return str;
}

class CPty
{
public:
    CPty()
    {
        termios tio{};
        cfmakeraw(&tio);
        char szName[128] = {};
        if (::openpty(&m_fdMaster, &m_fdSlave, szName, &tio, nullptr) == 0)
            m_strSlave = szName;
    }
    ~CPty()
    {
        CloseMaster();
        if (m_fdSlave >= 0)
            ::close(m_fdSlave);
    }
    CPty(const CPty &) = delete;
    CPty &operator=(const CPty &) = delete;

    bool IsValid() const { return !m_strSlave.empty(); }
    int Master() const { return m_fdMaster; }
    int Slave() const { return m_fdSlave; }
    const std::string &SlavePath() const { return m_strSlave; }
    // The slave side then reads end of file: how a responder on it learns to stop.
    void CloseMaster()
    {
        if (m_fdMaster >= 0)
            ::close(m_fdMaster);
        m_fdMaster = -1;
    }

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strSlave;
};

bool WriteAll(int fd, const std::string &str)
{
    size_t nDone = 0;
    while (nDone < str.size()) {
        const ssize_t n = ::write(fd, str.data() + nDone, str.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

// The device's receiver: counts reply lines as they come in on the master.
class CReplyReader
{
public:
    explicit CReplyReader(int fd) : m_fd(fd) {}

    // Until nLines more LFs have arrived; false after REPLY_TIMEOUT_MS without a byte.
    bool Wait(int nLines)
    {
        while (m_nLfUnclaimed < nLines) {
            pollfd pfd{m_fd, POLLIN, 0};
            const int nReady = ::poll(&pfd, 1, REPLY_TIMEOUT_MS);
            if (nReady < 0 && errno == EINTR)
                continue;
            if (nReady <= 0)
                return false;
            char buf[16384];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            m_nBytes += static_cast<size_t>(n);
            m_nLfUnclaimed += static_cast<int>(std::count(buf, buf + n, '\n'));
        }
        m_nLfUnclaimed -= nLines;
        return true;
    }
    size_t Bytes() const { return m_nBytes; }

private:
    int m_fd;
    int m_nLfUnclaimed = 0;
    size_t m_nBytes = 0;
};

// The bare responder: what any program must at least do to answer a line.
void BareResponder(int fd)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n' && write(fd, "A\r\n", 3) != 3)
                return;
    }
}

struct CRoundTrips
{
    std::vector<int64_t> samplesNs;
    bool bOk = true;
    double Percentile(double dP) const
    {
        std::vector<int64_t> s = samplesNs;
        std::sort(s.begin(), s.end());
        const size_t nIdx = std::min(s.size() - 1, static_cast<size_t>(dP * static_cast<double>(s.size())));
        return static_cast<double>(s[nIdx]) / 1000.0;
    }
};

// Device side of the round trip: a line, then its reply, nLines times.
CRoundTrips RunRoundTrips(int fdMaster, int nFirst, int nLines)
{
    CRoundTrips result;
    result.samplesNs.reserve(static_cast<size_t>(nLines));
    CReplyReader reader(fdMaster);
    for (int i = 0; i < nLines; ++i) {
        const std::string strLine = ScreenLine(nFirst + i);
        const Clock::time_point t0 = Clock::now();
        if (!WriteAll(fdMaster, strLine) || !reader.Wait(1)) {
            result.bOk = false;
            return result;
        }
        result.samplesNs.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    }
    // Exactly one three-byte reply per line, nothing else.
    result.bOk = reader.Bytes() == static_cast<size_t>(nLines) * 3;
    return result;
}

// Device side of the burst: one writer pours the lines in while this thread counts the
// replies. Returns the time from the first byte written to the last reply, or a negative.
double RunBurst(int fdMaster, const std::string &strBurst, int nLines, Clock::time_point &tStart)
{
    CReplyReader reader(fdMaster);
    bool bWritten = false;
    tStart = Clock::now();
    std::thread writer([&] { bWritten = WriteAll(fdMaster, strBurst); });
    const bool bAnswered = reader.Wait(nLines);
    const Clock::time_point tEnd = Clock::now();
    writer.join();
    if (!bAnswered || !bWritten)
        return -1;
    return std::chrono::duration<double>(tEnd - tStart).count();
}

// The program as it runs on the bench: main window shown, Com1 on the pty, the port open
// without a console (device lines are answered "U"), log file and screen log on.
class CTolvaneRig
{
public:
    explicit CTolvaneRig(const std::string &strSlave)
    {
        const std::string strIni = "[COM]\r\nPort=1\r\n[Devices]\r\nCom1=" + strSlave + "\r\n";
        QFile ini(m_dir.filePath(QStringLiteral("tolvane.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(strIni.data(), static_cast<qint64>(strIni.size()));
        ini.close();
        SetMessageBoxHook([this](const CMessageBoxRequest &request) {
            m_strError = request.strText + " " + request.strDetail;
            return DialogResult::Ok;
        });
        m_pFrame = std::make_unique<CMainFrame>(m_clock, m_timers, false, m_dir.path().toStdString() + "/tolvane");
        m_pFrame->OnCreate();
        m_pFrame->resize(1200, 800);
        m_pFrame->show();
        CCommLog &log = m_pFrame->m_log;
        log.SetLogOnScreen(1);
        log.SetLogPath(m_dir.filePath(QStringLiteral("bench.log")).toStdString());
        m_bReady = m_strError.empty() && log.OpenLogFile() && m_pFrame->OpenConsolePort();
        QCoreApplication::processEvents();
    }
    ~CTolvaneRig()
    {
        m_pFrame->close();
        m_pFrame.reset();
        SetMessageBoxHook({});
    }
    CTolvaneRig(const CTolvaneRig &) = delete;
    CTolvaneRig &operator=(const CTolvaneRig &) = delete;

    bool IsReady() const { return m_bReady; }
    const std::string &Error() const { return m_strError; }
    CMainFrame &Frame() { return *m_pFrame; }

    // The device runs on its own thread while this one runs the main window's event loop.
    template <typename F> void RunDevice(F device)
    {
        QEventLoop loop;
        std::thread thread([&] {
            device();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        thread.join();
    }

    size_t LogFileSize() const
    {
        struct stat st;
        return ::stat(m_pFrame->m_log.LogPath().c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    // Polls the file from the device's thread until it holds nBytes; false after a second.
    bool WaitForLogSize(size_t nBytes) const
    {
        const Clock::time_point tGiveUp = Clock::now() + std::chrono::seconds(1);
        while (LogFileSize() < nBytes) {
            if (Clock::now() > tGiveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        return true;
    }

private:
    QTemporaryDir m_dir; // in /tmp, with the log file
    CSteadyClock m_clock;
    CQtTimerSource m_timers;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::string m_strError;
    bool m_bReady = false;
};

struct CFigures
{
    double dMedianUs = -1;
    double dP99Us = -1;
    double dMaxUs = -1;
    double dBurstS = -1;
};
CFigures g_tolvane;
CFigures g_bare;

void ReportRoundTrips(benchmark::State &state, const CRoundTrips &trips, CFigures &figures)
{
    figures.dMedianUs = trips.Percentile(0.5);
    figures.dP99Us = trips.Percentile(0.99);
    figures.dMaxUs = trips.Percentile(1.0);
    state.counters["median_us"] = figures.dMedianUs;
    state.counters["p99_us"] = figures.dP99Us;
    state.counters["max_us"] = figures.dMaxUs;
    int64_t nTotal = 0;
    for (const int64_t n : trips.samplesNs)
        nTotal += n;
    state.SetIterationTime(static_cast<double>(nTotal) / 1e9);
    state.SetItemsProcessed(static_cast<int64_t>(trips.samplesNs.size()));
}

void ReportBurst(benchmark::State &state, double dSeconds, CFigures &figures)
{
    figures.dBurstS = dSeconds;
    state.SetIterationTime(dSeconds);
    state.counters["lines_per_s"] = BURST_LINES / dSeconds;
    state.SetItemsProcessed(BURST_LINES);
    state.SetBytesProcessed(static_cast<int64_t>(BURST_LINES * LINE_LEN));
}

void BM_RoundTripBare(benchmark::State &state)
{
    for (auto _ : state) {
        CPty pty;
        if (!pty.IsValid()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        std::thread responder(BareResponder, pty.Slave());
        RunRoundTrips(pty.Master(), 0, WARM_UP_LINES);
        const CRoundTrips trips = RunRoundTrips(pty.Master(), WARM_UP_LINES, ROUND_TRIP_LINES);
        pty.CloseMaster();
        responder.join();
        if (!trips.bOk) {
            state.SkipWithError("a reply is missing or malformed");
            return;
        }
        ReportRoundTrips(state, trips, g_bare);
    }
}

void BM_RoundTripTolvane(benchmark::State &state)
{
    for (auto _ : state) {
        CPty pty;
        if (!pty.IsValid()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        CTolvaneRig rig(pty.SlavePath());
        if (!rig.IsReady()) {
            state.SkipWithError(("the port did not open: " + rig.Error()).c_str());
            return;
        }
        CRoundTrips trips;
        rig.RunDevice([&] {
            RunRoundTrips(pty.Master(), 0, WARM_UP_LINES);
            trips = RunRoundTrips(pty.Master(), WARM_UP_LINES, ROUND_TRIP_LINES);
        });
        const size_t nLogExpected =
            static_cast<size_t>(WARM_UP_LINES + ROUND_TRIP_LINES) * (LINE_LEN + LOG_BYTES_BEYOND_LINE);
        if (!trips.bOk) {
            state.SkipWithError("a reply is missing or malformed");
            return;
        }
        // The screen log is either still gathered or already in the view, by the flush timer's phase.
        const bool bOnScreen =
            !rig.Frame().m_log.ScreenLog().empty() || rig.Frame().m_wndLog->GetTextLength() > 0;
        if (rig.LogFileSize() != nLogExpected || !bOnScreen) {
            state.SkipWithError("not every line reached the log");
            return;
        }
        ReportRoundTrips(state, trips, g_tolvane);
    }
}

void BM_BurstBare(benchmark::State &state)
{
    const std::string strBurst = Burst(BURST_LINES);
    for (auto _ : state) {
        CPty pty;
        if (!pty.IsValid()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        std::thread responder(BareResponder, pty.Slave());
        Clock::time_point tStart;
        const double dSeconds = RunBurst(pty.Master(), strBurst, BURST_LINES, tStart);
        pty.CloseMaster();
        responder.join();
        if (dSeconds < 0) {
            state.SkipWithError("not every line was answered");
            return;
        }
        ReportBurst(state, dSeconds, g_bare);
    }
}

void BM_BurstTolvane(benchmark::State &state)
{
    const std::string strBurst = Burst(BURST_LINES);
    for (auto _ : state) {
        CPty pty;
        if (!pty.IsValid()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        CTolvaneRig rig(pty.SlavePath());
        if (!rig.IsReady()) {
            state.SkipWithError(("the port did not open: " + rig.Error()).c_str());
            return;
        }
        // A few lines first, so that the first notification and the log file's first
        // blocks are not part of the burst.
        rig.RunDevice([&] { RunRoundTrips(pty.Master(), 0, WARM_UP_LINES); });
        const size_t nLogExpected =
            rig.LogFileSize() + static_cast<size_t>(BURST_LINES) * (LINE_LEN + LOG_BYTES_BEYOND_LINE);
        double dSeconds = -1;
        bool bLogged = false;
        rig.RunDevice([&] {
            Clock::time_point tStart;
            dSeconds = RunBurst(pty.Master(), strBurst, BURST_LINES, tStart);
            if (dSeconds < 0)
                return;
            bLogged = rig.WaitForLogSize(nLogExpected);
            dSeconds = std::chrono::duration<double>(Clock::now() - tStart).count();
        });
        if (dSeconds < 0) {
            state.SkipWithError("not every line was answered");
            return;
        }
        if (!bLogged || rig.LogFileSize() != nLogExpected) {
            state.SkipWithError("not every line reached the log");
            return;
        }
        ReportBurst(state, dSeconds, g_tolvane);
    }
}

// Bare first, so that both round trips see the same warm machine.
BENCHMARK(BM_RoundTripBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripTolvane)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstTolvane)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

const char *Verdict(bool bMet)
{
    return bMet ? "met" : "missed";
}

// The figures as a Markdown table, for the README.
void PrintGoals()
{
    std::printf("\n| %d lines of %zu bytes on a pty | Tolvane | bare responder | goal |\n", ROUND_TRIP_LINES,
                LINE_LEN);
    std::printf("|---|---|---|---|\n");
    if (g_tolvane.dMedianUs >= 0 && g_bare.dMedianUs >= 0) {
        const double dRatio = g_tolvane.dMedianUs / g_bare.dMedianUs;
        std::printf("| round trip, median | %.1f us | %.1f us | at most %.2f x bare: %.2f x, %s |\n",
                    g_tolvane.dMedianUs, g_bare.dMedianUs, GOAL_MEDIAN_RATIO, dRatio,
                    Verdict(dRatio <= GOAL_MEDIAN_RATIO));
    }
    if (g_tolvane.dP99Us >= 0 && g_bare.dP99Us >= 0) {
        std::printf("| round trip, 99th percentile | %.1f us | %.1f us | under %.0f us: %s |\n",
                    g_tolvane.dP99Us, g_bare.dP99Us, GOAL_P99_US, Verdict(g_tolvane.dP99Us < GOAL_P99_US));
        std::printf("| round trip, slowest | %.1f us | %.1f us | |\n", g_tolvane.dMaxUs, g_bare.dMaxUs);
    }
    if (g_tolvane.dBurstS >= 0 && g_bare.dBurstS >= 0) {
        std::printf(
            "| burst of %d lines, answered (and logged) | %.0f ms (%.0f lines/s) | %.0f ms (%.0f lines/s) "
            "| within %.0f ms: %s |\n",
            BURST_LINES, g_tolvane.dBurstS * 1e3, BURST_LINES / g_tolvane.dBurstS, g_bare.dBurstS * 1e3,
            BURST_LINES / g_bare.dBurstS, GOAL_BURST_S * 1e3, Verdict(g_tolvane.dBurstS <= GOAL_BURST_S));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int nResult = RunOffscreenBenchmarks(argc, argv);
    if (nResult == 0)
        PrintGoals();
    return nResult;
}
