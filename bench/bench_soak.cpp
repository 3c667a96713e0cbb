// Soak: the whole program against the simulated device for a long run. The main window
// runs on the offscreen platform with its worker thread and a real pseudo-terminal; the
// simulator (its own process, so its statistics do not count against our memory; burst
// mode) redraws its test pattern for every key, so the program answers a stream of screen
// commands while the log goes to a file and to the screen. Reports lines per second,
// resident memory once warm and at the end, and whether the log file holds every line.
//
//   bench_soak [--benchmark_...]
//   TOLVANE_SOAK_LINES   device lines to run (default 1000000)
//   TOLVANE_DEVSIM_EXE   the simulator (default: tools/devsim/tolvane-devsim of this build)
//   TOLVANE_SOAK_SCREEN_LOG=0  leaves the log view out, to tell its memory from the rest

#include "offscreen_main.h"

#include "app/logview/logedit.h"
#include "app/mainframe.h"
#include "app/qttimersource.h"
#include "app/widgets/messagebox.h"
#include "console/deviceconfigdlg.h"
#include "engine/protocol.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Returns resident memory in kB, taken from the second field of statm, which counts pages. With
// 4096-byte pages the factor is 4, so 1000 resident pages give 4000. A file that can't be opened
// or parsed gives 0.
long ResidentKb()
{
    long nPages = 0, nResident = 0;
    if (FILE *pFile = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pFile, "%ld %ld", &nPages, &nResident) != 2)
            nResident = 0;
        std::fclose(pFile);
    }
    return nResident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// An unset variable, text that atol can't read, zero or a negative number all fall back to the
// default of a million.
long SoakLines()
{
    const char *psz = std::getenv("TOLVANE_SOAK_LINES");
    const long n = psz ? std::atol(psz) : 0;
    return n > 0 ? n : 1000000;
}

// Counts the log file's entries by kind as the file grows; every entry but the mode
// switch ends in CR LF.
class CLogCounter
{
public:
    explicit CLogCounter(const std::string &strPath) : m_file(QString::fromStdString(strPath)) {}
    // Can be called while the log is still being written. Each call reads only what was appended
    // since the last one, counts the complete entries and keeps an unfinished tail for the next
    // call.
    void Update()
    {
        // A file that can't be opened yet is no error: the counts stay as they are and the next
        // call tries again.
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return;
        m_pending += m_file.readAll();
        qsizetype nAt = 0;
        // Eight bytes are the least that can be classified: four of prefix, three of tag and the
        // first byte of the payload, which is looked at below.
        while (nAt + 8 <= m_pending.size()) {
            const QByteArray tag = m_pending.mid(nAt + 4, 3);
            qsizetype nEnd;
            // The mode switch has no CR LF, so its entry ends right after that byte. Searching for
            // a line end here would swallow the following entry and lose it from the counts.
            if (tag == "Tx:" && m_pending.at(nAt + 7) == Protocol::MODE_SWITCH) {
                nEnd = nAt + 8;
            } else {
                nEnd = m_pending.indexOf("\r\n", nAt);
                // The entry is only partly in the file so far; it stays in the buffer until its
                // line end arrives.
                if (nEnd < 0)
                    break;
                nEnd += 2;
            }
            // The conditional picks one of the four counters itself, not a copy of its value, so
            // the increment lands in the member.
            ++(tag == "RC:" ? m_nDeviceLines : tag == "RA:" ? m_nReplies : tag == "Tx:" ? m_nSent : m_nOther);
            nAt = nEnd;
        }
        // The parsed bytes are dropped in one go after the loop, which avoids shifting the buffer
        // for every entry.
        m_pending.remove(0, nAt);
    }
    long m_nDeviceLines = 0; // "RC:"
    long m_nReplies = 0;     // "RA:"
    long m_nSent = 0;        // "Tx:"
    long m_nOther = 0;
    // Bytes left after the last complete entry. After the final Update this must be 0, or the log
    // ends in a broken entry.
    qsizetype Unparsed() const { return m_pending.size(); }

private:
    QFile m_file;
    QByteArray m_pending;
};

QString DevsimExe()
{
    const QString str = qEnvironmentVariable("TOLVANE_DEVSIM_EXE");
    return str.isEmpty() ? QCoreApplication::applicationDirPath() + "/../tools/devsim/tolvane-devsim" : str;
}

// Returns the pattern's first captured group as a number, or -1 if the pattern isn't found. As a
// line count can't be negative, a missing command total fails the comparison at the end of the
// run.
long StatsField(const QString &strStats, const char *pszPattern)
{
    const QRegularExpressionMatch match = QRegularExpression(QString::fromLatin1(pszPattern)).match(strStats);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

void BM_Soak(benchmark::State &state)
{
    const long nTarget = SoakLines();
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString strLink = dir.filePath("device");
        // Declared after the directory, so it is destroyed first: on an early return QProcess
        // kills the simulator before its directory is removed.
        QProcess sim;
        sim.start(DevsimExe(), {"--link", strLink, "--burst", "--rows", "12", "--cols", "20", "--stats"});
        QElapsedTimer wait;
        wait.start();
        // The link's appearance is the sign that the simulator is ready. The wait ends after 5 s
        // at the latest, or sooner if the process exits; waitForReadyRead also lets QProcess
        // notice that exit, as no event loop runs here.
        while (!QFileInfo::exists(strLink) && wait.elapsed() < 5000 && sim.state() != QProcess::NotRunning)
            sim.waitForReadyRead(20);
        if (!QFileInfo::exists(strLink)) {
            state.SkipWithError(("the simulator did not start: " + sim.readAllStandardError()).constData());
            return;
        }
        {
            QFile ini(dir.filePath("tolvane.ini"));
            ini.open(QIODevice::WriteOnly);
            ini.write(("[COM]\r\nPort=1\r\n[Devices]\r\nCom1=" + strLink.toStdString() + "\r\n").c_str());
        }
        std::vector<std::string> boxes;
        // Answers each box with Ok so that an unattended run doesn't stall, and keeps its text,
        // since a recorded box fails the run below.
        SetMessageBoxHook([&](const CMessageBoxRequest &request) {
            boxes.push_back(request.strText);
            return DialogResult::Ok;
        });

        CSteadyClock clock;
        CQtTimerSource timers;
        CMainFrame frame(clock, timers, true, dir.filePath("tolvane").toStdString());
        frame.OnCreate();
        frame.m_log.SetLogOnScreen(qEnvironmentVariable("TOLVANE_SOAK_SCREEN_LOG", "1") != "0");
        frame.m_log.SetLogAddInfos(1);
        const std::string strLogPath = dir.filePath("soak.log").toStdString();
        frame.m_log.SetLogPath(strLogPath);
        if (!frame.m_log.OpenLogFile()) {
            state.SkipWithError("cannot open the log file");
            return;
        }
        CLogCounter log(strLogPath);

        const long nRssStart = ResidentKb();
        long nRssWarm = 0;
        long nLinesWarm = 0;
        QElapsedTimer timer;
        QElapsedTimer warmTimer;
        QElapsedTimer sinceCount;
        sinceCount.start();
        int nPressed = 0;
        // One key whenever the previous one has gone out (six down, six up); the log file
        // tells how far the run is.
        QTimer keys;
        keys.setInterval(0);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            // Ticks before the console exists and is running do nothing, so the clock started
            // below leaves the start-up out of the lines per second.
            CDeviceConfigDlg *pConsole = frame.m_pConsoleDlg;
            if (!pConsole || !pConsole->IsRunning())
                return;
            if (!timer.isValid())
                timer.start();
            // The timer fires as often as the event loop allows, so the file is read at most every
            // 100 ms. The run can therefore pass its target by the lines logged between two
            // counts.
            if (sinceCount.elapsed() >= 100) {
                sinceCount.restart();
                log.Update();
                // Warm means a fifth of the target: 200000 lines of the default million. A zero
                // nRssWarm marks the sample as not yet taken.
                if (!nRssWarm && log.m_nDeviceLines >= nTarget / 5) {
                    nRssWarm = ResidentKb();
                    nLinesWarm = log.m_nDeviceLines;
                    warmTimer.start();
                }
                if (log.m_nDeviceLines >= nTarget) {
                    pConsole->close();
                    return;
                }
            }
            if (frame.m_link.IsTxQueueEmpty()) {
                // Presses 0 to 5 divide to 0 and go Down, 6 to 11 divide to 1 and go Up, 12 starts
                // over with Down.
                const Qt::Key key = (nPressed++ / 6) % 2 ? Qt::Key_Up : Qt::Key_Down;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QApplication::sendEvent(pConsole, &press);
                QApplication::sendEvent(pConsole, &release);
            }
        });
        keys.start();
        // The run happens inside this call, driven by the timer started above; closing the console
        // in its handler brings it to an end.
        frame.RunConsole(Protocol::CONSOLE_MODE_TEST);
        keys.stop();
        const double dSeconds = timer.elapsed() / 1000.0;
        const double dWarmSeconds = warmTimer.elapsed() / 1000.0;
        QCoreApplication::processEvents();
        // Taken while the window and the log are still open, so that it compares with the warm
        // sample.
        const long nRssEnd = ResidentKb();
        const int nViewChars = frame.m_wndLog->GetTextLength();

        // The log is closed before the last Update, so that the final count covers entries logged
        // since the previous one.
        frame.OnCloseLogFile();
        log.Update();
        frame.close();
        // The hook refers to the local list of boxes, so it is removed before that list goes away.
        SetMessageBoxHook({});
        sim.terminate();
        // The output is read only once the simulator has ended, or after 5 s, as the totals are to
        // cover the whole run.
        sim.waitForFinished(5000);
        const QString strStats = QString::fromLatin1(sim.readAllStandardOutput());
        const long nCommands = StatsField(strStats, R"(\((\d+) screen commands)");
        // Each of the three reply kinds counts as an answer: A 90, N 6 and U 4 make 100, which
        // must equal the number of screen commands.
        const long nAnswered = StatsField(strStats, R"(replies: A (\d+))") +
                               StatsField(strStats, R"(, N (\d+))") + StatsField(strStats, R"(, U (\d+))");
        const long nMisses = StatsField(strStats, R"(misses (\d+))");

        state.counters["lines"] = static_cast<double>(log.m_nDeviceLines);
        state.counters["lines_per_s"] = log.m_nDeviceLines / dSeconds;
        state.counters["rss_start_kb"] = static_cast<double>(nRssStart);
        state.counters["rss_warm_kb"] = static_cast<double>(nRssWarm);
        state.counters["rss_end_kb"] = static_cast<double>(nRssEnd);
        state.counters["rss_growth_kb"] = static_cast<double>(nRssEnd - nRssWarm);
        std::fprintf(
            stderr,
            "soak: %ld device lines logged in %.1f s: %.0f lines/s (%.0f once warm), %d keys\n"
            "soak: resident %ld kB at start, %ld kB warm (after %ld lines), %ld kB at the end: %+ld kB\n"
            "soak: log file: %ld RC, %ld RA, %ld Tx, %ld other entries, %lld bytes unparsed; log view: %d "
            "characters\n"
            "soak: the simulator says:\n%s",
            log.m_nDeviceLines, dSeconds, log.m_nDeviceLines / dSeconds,
            (log.m_nDeviceLines - nLinesWarm) / dWarmSeconds, nPressed, nRssStart, nRssWarm, nLinesWarm,
            nRssEnd, nRssEnd - nRssWarm, log.m_nDeviceLines, log.m_nReplies, log.m_nSent, log.m_nOther,
            static_cast<long long>(log.Unparsed()), nViewChars, qPrintable(strStats));
        // The first check that fails gives the reported error. A message box comes first, then log
        // completeness, then replies, then memory, where growth of 1024 kB since the warm sample
        // already fails.
        if (!boxes.empty())
            state.SkipWithError(("message box: " + boxes.front()).c_str());
        else if (log.m_nDeviceLines != nCommands || log.Unparsed() != 0)
            state.SkipWithError("the log file does not hold every line the device sent");
        else if (nAnswered != nCommands || nMisses != 0)
            state.SkipWithError("a device line went unanswered");
        else if (nRssEnd - nRssWarm >= 1024)
            state.SkipWithError("resident memory grew by 1 MB or more once warm");
    }
}
// One iteration is already a full soak, so the library must not repeat it. Real time is used
// because much of the work is done in other threads and in the simulator's process.
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
