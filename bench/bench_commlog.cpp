// The log on a fast link: the per-line cost with both sinks on, one flush of half a
// second of lines at 10,000 lines/s into a view already at its size limit, and one flush
// of long lines of random bytes (a device sending garbage) into the same view.

#include "offscreen_main.h"

#include "app/logview/logedit.h"
#include "engine/commlog.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unistd.h>

namespace {

// A device line of ~48 bytes as it appears in the log.
const std::string LOG_LINE = "1234RC:T05 Device menu entry with some text:42\r\n";

std::string LogPath()
{
    return QDir::tempPath().toStdString() + "/bench_commlog_" + std::to_string(::getpid()) + ".log";
}

void BM_WriteLogBothSinks(benchmark::State &state)
{
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    log.SetLogPath(LogPath());
    if (!log.OpenLogFile()) {
        state.SkipWithError("can't open the log file");
        return;
    }
    long n = 0;
    for (auto _ : state) {
        clock.Set(++n);
        log.WriteLog(log.TimeStamp() + LOG_LINE.substr(4), 1);
        // What a flush does to the pending text, without a view.
        if (log.ScreenLog().size() > (1u << 20))
            log.TakeScreenLog();
    }
    state.SetItemsProcessed(state.iterations());
    const std::string strPath = log.LogPath();
    log.CloseLogFile();
    ::unlink(strPath.c_str());
}
BENCHMARK(BM_WriteLogBothSinks);

// A view on screen, filled up to its size limit again before each timed flush.
struct CFullView
{
    CFullView()
    {
        edit.resize(1000, 700);
        edit.show();
        while (strFill.size() < size_t(LOG_VIEW_LIMIT))
            strFill += LOG_LINE;
    }
    void Refill()
    {
        edit.setPlainText(QString());
        edit.AppendAtEnd(strFill);
    }

    // Each round: the view refilled and the text pending, untimed; then the flush and the
    // repaint it causes, which belongs to its cost.
    void TimeFlushes(benchmark::State &state, const std::string &strPending, int nWrites)
    {
        CManualClock clock;
        CCommLog log(clock);
        log.SetLogOnScreen(1);
        for (auto _ : state) {
            state.PauseTiming();
            Refill();
            for (int i = 0; i < nWrites; ++i)
                log.WriteLog(strPending, 1);
            QApplication::processEvents();
            state.ResumeTiming();

            log.FlushScreenLog(edit);
            QApplication::processEvents();
        }
    }

    CLogEdit edit;
    std::string strFill;
};

void BM_FlushHalfSecondIntoFullView(benchmark::State &state)
{
    constexpr int nLines = 5000;
    CFullView view;
    view.TimeFlushes(state, LOG_LINE, nLines);
    state.SetItemsProcessed(state.iterations() * nLines);
    state.SetBytesProcessed(state.iterations() * nLines * static_cast<int64_t>(LOG_LINE.size()));
}
BENCHMARK(BM_FlushHalfSecondIntoFullView)->Unit(benchmark::kMillisecond);

// Random bytes without line ends, in lines of 8 KB: the view gets as much as it keeps,
// in few very long lines full of tabs and control characters.
void BM_FlushLongRandomLinesIntoFullView(benchmark::State &state)
{
    constexpr int nLines = 8;
    constexpr size_t nLineBytes = 8192;
    std::mt19937 random(31);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string strPending;
    for (int i = 0; i < nLines; ++i) {
        for (size_t j = 0; j < nLineBytes; ++j) {
            char ch = static_cast<char>(byte(random));
            strPending += ch == '\r' || ch == '\n' ? ' ' : ch;
        }
        strPending += "\r\n";
    }
    CFullView view;
    view.TimeFlushes(state, strPending, 1);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strPending.size()));
}
BENCHMARK(BM_FlushLongRandomLinesIntoFullView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
