#pragma once
// The communication log: time stamps, the file sink (written without buffering of its
// own) and the screen sink (text gathered here, moved into the view every 500 ms).
// Widget-free: the view is reached through ILogView.
//
// The file gets every line before the program waits for events again, in order. A line
// is written the moment it is produced, except inside a batch (one dispatch turn of the
// link engine), whose lines go to the file in one write when the batch ends. A batch
// never spans a wait: whoever opens one ends it, or calls FlushBatch, before waiting.

#include "engine/clock.h"
#include "platform/logfile.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// The log view as the log sees it. Lengths and positions count the view's characters.
class ILogView
{
public:
    virtual ~ILogView() = default;
    virtual int GetTextLength() const = 0;
    virtual void RemoveLeading(int nChars) = 0;
    // Caret to the end, scroll it into view, then insert the bytes there.
    virtual void AppendAtEnd(const std::string &strBytes) = 0;
};

// Told when writing the open log file failed. The log has closed the file and emptied
// LogPath() by then; the call may come from deep inside a dispatch.
class ILogFileObserver
{
public:
    virtual ~ILogFileObserver() = default;
    virtual void OnLogFileFailed(const std::string &strPath, const std::string &strReason) = 0;
};

// The view is held near this size: at a flush that finds it this long or longer, the
// first LOG_VIEW_CUT characters go.
constexpr int LOG_VIEW_LIMIT = 16384;
constexpr int LOG_VIEW_CUT = 4097;

class CCommLog
{
public:
    explicit CCommLog(const IClock &clock);
    ~CCommLog();
    CCommLog(const CCommLog &) = delete;
    CCommLog &operator=(const CCommLog &) = delete;

    // "%.4d" of the process clock modulo 10000.
    std::string TimeStamp();
    // One complete log text; bEnabled is 1 for the lines that are always logged and
    // LogAddInfos() for the others.
    void WriteLog(const std::string &strText, int bEnabled);
    // The same for the text TimeStamp() + strHead + strText + strTail, put together in the
    // sinks' own buffers: a line costs no text of its own.
    void WriteStamped(std::string_view strHead, std::string_view strText, std::string_view strTail,
                      int bEnabled);
    // An information line, enabled by LogAddInfos(): stamp, the text with its line
    // breaks made blanks, CR LF.
    void WriteInfo(const std::string &strText);
    // The end of every batch, also of one nested in another, writes what was gathered.
    void BeginBatch() { ++m_nBatchDepth; }
    void EndBatch();
    // What the open batches have gathered, to the file now.
    void FlushBatch();
    // For a wait inside a batch: what it gathered to the file, and each line written at
    // once until ResumeBatch with the result.
    int SuspendBatch();
    void ResumeBatch(int nDepth) { m_nBatchDepth = nDepth; }
    void FlushScreenLog(ILogView &view);
    // At each flush: a log file deleted while open (its folder removed) would take every
    // line unseen; it is given up as after a failed write.
    void CheckLogFile();

    // Opens LogPath() for writing (created or truncated). 1 on success; 0 leaves
    // LogPath() as it is, for the caller to empty.
    int OpenLogFile(const CFileIdentity *pAskedAbout = nullptr);
    // Syncs and closes the file and empties LogPath().
    void CloseLogFile();
    bool IsLogFileOpen() const { return m_file.IsOpen(); }
    // Why the last open, write or close of the log file failed, in words.
    std::string LogFileErrorReason() const { return LogFileErrorText(m_file.GetError()); }
    void SetLogFileObserver(ILogFileObserver *pObserver) { m_pObserver = pObserver; }
    // Called when a line is logged while no flush is due: the window runs its flush timer
    // only while lines come. TakeFlushDue tells whether a line came since it was last asked.
    void SetFlushDueHook(std::function<void()> hook) { m_onFlushDue = std::move(hook); }
    bool TakeFlushDue() { return std::exchange(m_bFlushDue, false); }

    // Whether information lines are logged, and whether lines go to the screen.
    int LogAddInfos() const { return m_bLogAddInfos; }
    void SetLogAddInfos(int bOn) { m_bLogAddInfos = bOn; }
    int LogOnScreen() const { return m_bLogOnScreen; }
    void SetLogOnScreen(int bOn) { m_bLogOnScreen = bOn; }
    // The file OpenLogFile opens; empty exactly when no log file is open.
    const std::string &LogPath() const { return m_strLogPath; }
    void SetLogPath(std::string strPath) { m_strLogPath = std::move(strPath); }
    // Screen text waiting for the next flush; Take hands it over and empties it.
    const std::string &ScreenLog() const { return m_strScreenLog; }
    std::string TakeScreenLog() { return std::exchange(m_strScreenLog, {}); }

private:
    void GiveUpLogFile();
    // Each sink gets the pieces of one log text in order.
    void WritePieces(std::initializer_list<std::string_view> pieces);

    int m_bLogAddInfos = 1;
    int m_bLogOnScreen = 0;
    std::string m_strLogPath;
    std::string m_strScreenLog;
    std::string m_strLine; // an unbatched line for the file, its room kept

    const IClock &m_clock;
    CLogFile m_file;
    ILogFileObserver *m_pObserver = nullptr;
    std::function<void()> m_onFlushDue;
    bool m_bFlushDue = false;
    int m_nBatchDepth = 0;
    std::string m_strFileBatch; // lines of the open batch, not yet written
};

// A batch for one scope.
class CLogBatch
{
public:
    explicit CLogBatch(CCommLog &log) : m_log(log) { m_log.BeginBatch(); }
    ~CLogBatch() { m_log.EndBatch(); }
    CLogBatch(const CLogBatch &) = delete;
    CLogBatch &operator=(const CLogBatch &) = delete;

private:
    CCommLog &m_log;
};
