/*
 * Checks the communication log against a clock set by hand, a fake view and real files in a
 * temporary folder. A line goes to the file, to pending screen text, or to both; the pending text
 * reaches a view only in FlushScreenLog(), which also trims the view. The tests therefore follow
 * one path: set the sinks, log, flush or close, then compare exact bytes. The later ones cover
 * batches, files that can't be opened and files that fail while open.
 */
#include "engine/commlog.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Counts characters as bytes, which is all the log needs to decide a cut.
class CFakeLogView : public ILogView
{
public:
    int GetTextLength() const override
    {
        m_calls.push_back("length");
        return static_cast<int>(m_strText.size());
    }
    // Removes from the front, where the oldest text is, as a real view would when the log trims
    // it.
    void RemoveLeading(int nChars) override
    {
        m_calls.push_back("remove " + std::to_string(nChars));
        m_strText.erase(0, static_cast<size_t>(nChars));
    }
    void AppendAtEnd(const std::string &strBytes) override
    {
        m_calls.push_back("append");
        m_strText += strBytes;
    }

    std::string m_strText;
    // The order of calls is part of what cut() compares. The list is mutable because the const
    // GetTextLength() has to record its call as well.
    mutable std::vector<std::string> m_calls;
};

// Keeps each failure as "path: reason", so a test can check the wording and also that a failure is
// reported just once.
class CFailureRecorder : public ILogFileObserver
{
public:
    void OnLogFileFailed(const std::string &strPath, const std::string &strReason) override
    {
        m_reports.push_back(strPath + ": " + strReason);
    }
    std::vector<std::string> m_reports;
};

} // namespace

class TstCommLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void timeStamp_data();
    void timeStamp();
    void sinks_data();
    void sinks();
    void modeSwitchLineRunsIntoNextLine();
    void cut_data();
    void cut();
    void flushWithNothingPendingTouchesNothing();
    void burstShowsOnlyWhatTheViewKeeps();
    void fastStreamStaysBounded();
    void switchingScreenOffKeepsPendingText();
    void fileHoldsExactBytesAtOnce();
    void batchReachesFileInOrderAtItsEnd();
    void openTruncatesAndCloseEmptiesPath();
    void openFailureLeavesPathToCaller();
    void hiddenFileIsOverwritten();
    void pipeIsRefused_data();
    void pipeIsRefused();
    void pathSetBeforeOpenWritesScreenOnly();
    void failingWriteClosesAndReportsOnce();
    void deletedFileClosesAndReportsOnce();

private:
    // The folder is shared by all tests of this object, so each test uses file names of its own.
    QTemporaryDir m_dir;
    CManualClock m_clock;
};

// Qt Test calls this before each test function and each data row, so no stamp depends on the time
// an earlier test has set.
void TstCommLog::init()
{
    QVERIFY(m_dir.isValid());
    m_clock.Set(0);
}

void TstCommLog::timeStamp_data()
{
    // The stamp is the last four digits of the millisecond count, padded with zeros: 12345 gives
    // "2345" and 20000 gives "0000". It repeats every ten seconds.
    QTest::addColumn<int>("ms");
    QTest::addColumn<QByteArray>("stamp");
    QTest::newRow("leading zeros") << 7 << QByteArray("0007");
    QTest::newRow("past ten seconds") << 12345 << QByteArray("2345");
    QTest::newRow("wrap to zero") << 20000 << QByteArray("0000");
    QTest::newRow("last before wrap") << 9999 << QByteArray("9999");
    QTest::newRow("long run") << 86400042 << QByteArray("0042");
}

void TstCommLog::timeStamp()
{
    QFETCH(int, ms);
    QFETCH(QByteArray, stamp);
    m_clock.Set(ms);
    CCommLog log(m_clock);
    QCOMPARE(QByteArray::fromStdString(log.TimeStamp()), stamp);
}

void TstCommLog::sinks_data()
{
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("onScreen");
    QTest::addColumn<bool>("fileOpen");
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<bool>("onView");
    QTest::addColumn<bool>("stamped"); // the log puts stamp and parts together itself
    // Each case runs twice, once with a finished text and once with parts that the log joins; both
    // ways must obey the same switches.
    for (const bool bStamped : {false, true}) {
        const QByteArray form = bStamped ? " (stamped)" : "";
        // The values follow the column order: line enabled, screen on, file open, then what is
        // expected in the file and on the view. Here a disabled line reaches neither sink although
        // both are on.
        QTest::newRow("disabled line, both sinks on" + form) << 0 << 1 << true << false << false << bStamped;
        QTest::newRow("both sinks" + form) << 1 << 1 << true << true << true << bStamped;
        QTest::newRow("file only" + form) << 1 << 0 << true << true << false << bStamped;
        QTest::newRow("screen only" + form) << 1 << 1 << false << false << true << bStamped;
        QTest::newRow("no sink: lost" + form) << 1 << 0 << false << false << false << bStamped;
    }
}

void TstCommLog::sinks()
{
    QFETCH(int, enabled);
    QFETCH(int, onScreen);
    QFETCH(bool, fileOpen);
    QFETCH(bool, inFile);
    QFETCH(bool, onView);
    QFETCH(bool, stamped);

    CCommLog log(m_clock);
    // The file is named after the data row, so the check that no file exists can't be upset by
    // another row.
    const QString strPath = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".log");
    if (fileOpen) {
        log.SetLogPath(strPath.toStdString());
        QVERIFY(log.OpenLogFile());
    }
    log.SetLogOnScreen(onScreen);
    // 10250 ms is stamped "0250", the same four digits the finished text below carries, so both
    // branches must give identical bytes.
    m_clock.Set(10250);
    if (stamped)
        log.WriteStamped("RA ", "Timeout!", "\r\n", enabled);
    else
        log.WriteLog("0250RA Timeout!\r\n", enabled);

    // Nothing is kept back for a sink switched on later.
    log.SetLogOnScreen(1);
    CFakeLogView view;
    log.FlushScreenLog(view);
    log.CloseLogFile();

    // Two comparisons are needed: the first alone would accept a partial text where none is
    // expected, the second alone a wrong text where one is.
    QCOMPARE(view.m_strText == "0250RA Timeout!\r\n", onView);
    QCOMPARE(view.m_strText.empty(), !onView);
    // An opened file exists even if nothing was written to it, so it must be empty; without an
    // open the file must not exist at all.
    if (fileOpen)
        QCOMPARE(ReadAll(strPath), inFile ? QByteArray("0250RA Timeout!\r\n") : QByteArray());
    else
        QVERIFY(!QFile::exists(strPath));
}

void TstCommLog::modeSwitchLineRunsIntoNextLine()
{
    CCommLog log(m_clock);
    const QString strPath = m_dir.filePath("mode.log");
    log.SetLogPath(strPath.toStdString());
    QVERIFY(log.OpenLogFile());
    log.SetLogOnScreen(1);

    m_clock.Set(3);
    // This text has no line end and the log adds none, so the next stamp follows the 0xA5 byte
    // directly.
    log.WriteLog(log.TimeStamp() + "Tx:\xA5", 1);
    m_clock.Set(42);
    log.WriteLog(log.TimeStamp() + "RA:A\r\n", 1);
    log.CloseLogFile();

    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // "0042" would become part of \xA5.
    const std::string strExpected = "0003Tx:\xA5"
                                    "0042RA:A\r\n";
    QCOMPARE(ReadAll(strPath), QByteArray::fromStdString(strExpected));
    CFakeLogView view;
    log.FlushScreenLog(view);
    QCOMPARE(view.m_strText, strExpected);
}

void TstCommLog::cut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cut");
    // Reaching the limit is enough for a cut, one character less is not. After a cut, exactly the
    // limit may remain: limit plus one cut loses only that one cut.
    QTest::newRow("one below the limit") << LOG_VIEW_LIMIT - 1 << 0;
    QTest::newRow("at the limit") << LOG_VIEW_LIMIT << LOG_VIEW_CUT;
    QTest::newRow("one cut brings it back") << LOG_VIEW_LIMIT + LOG_VIEW_CUT << LOG_VIEW_CUT;
    // Far above, as many cuts of 4097 as it takes, made at once.
    QTest::newRow("far above") << 3 * LOG_VIEW_LIMIT << 8 * LOG_VIEW_CUT;
}

void TstCommLog::cut()
{
    QFETCH(int, length);
    QFETCH(int, cut);

    CFakeLogView view;
    // A running alphabet instead of one repeated letter shows whether the right end, and the right
    // amount, was removed.
    for (int i = 0; i < length; ++i)
        view.m_strText += static_cast<char>('a' + i % 26);
    const std::string strBefore = view.m_strText;
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    log.WriteLog("0000RC:T1\r\n", 1);
    log.FlushScreenLog(view);

    // The length is asked once and all cuts are made in a single removal before the text is added.
    // Without a cut, RemoveLeading() must not be called, not even with 0.
    const std::vector<std::string> expectedCalls =
        cut ? std::vector<std::string>{"length", "remove " + std::to_string(cut), "append"}
            : std::vector<std::string>{"length", "append"};
    QCOMPARE(view.m_calls, expectedCalls);
    QCOMPARE(view.m_strText, strBefore.substr(static_cast<size_t>(cut)) + "0000RC:T1\r\n");
    // A flush hands the pending text over; it must not appear again in the next one.
    QVERIFY(log.ScreenLog().empty());
}

void TstCommLog::flushWithNothingPendingTouchesNothing()
{
    CFakeLogView view;
    // The view is far over the limit, so a flush that trimmed without new text would show. Not
    // even the length may be asked for.
    view.m_strText.assign(2 * LOG_VIEW_LIMIT, 'x');
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    log.FlushScreenLog(view);
    QVERIFY(view.m_calls.empty());
    QCOMPARE(view.m_strText.size(), size_t(2 * LOG_VIEW_LIMIT));
}

void TstCommLog::burstShowsOnlyWhatTheViewKeeps()
{
    CFakeLogView view;
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    std::string strAll;
    for (int i = 0; i < 20000; ++i) {
        // Adding 100000 keeps the number at six digits, so each line is 20 bytes and the burst
        // 400000. The numbers differ, which lets the comparison below tell the newest lines from
        // older ones.
        const std::string strLine = "0000RC:QZT05" + std::to_string(100000 + i) + "\r\n";
        log.WriteLog(strLine, 1);
        strAll += strLine;
    }
    log.FlushScreenLog(view);
    // The newest lines, whole, and no more than the view keeps.
    QVERIFY(view.m_strText.size() <= size_t(LOG_VIEW_LIMIT + LOG_VIEW_CUT));
    // The lower bound guards against trimming too much: more than the limit was logged, so more
    // than the limit must remain.
    QVERIFY(view.m_strText.size() > size_t(LOG_VIEW_LIMIT));
    // The text must begin with a stamp, which shows that the cut fell between two lines. Calling
    // rfind() with position 0 tests the start only.
    QVERIFY(view.m_strText.rfind("0000RC:", 0) == 0);
    QVERIFY(strAll.size() > view.m_strText.size());
    QCOMPARE(strAll.substr(strAll.size() - view.m_strText.size()), view.m_strText);
}

void TstCommLog::fastStreamStaysBounded()
{
    // Short lines at full speed: more than 8 K of log text per flush, flush after flush.
    CFakeLogView view;
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    for (int nFlush = 0; nFlush < 200; ++nFlush) {
        for (int i = 0; i < 600; ++i)
            log.WriteLog("0000RC:QZS\r\n", 1);
        log.FlushScreenLog(view);
        // The bound is checked after every flush, so growth that builds up slowly from one flush
        // to the next is caught too.
        QVERIFY(view.m_strText.size() <= size_t(LOG_VIEW_LIMIT + LOG_VIEW_CUT));
    }
}

void TstCommLog::switchingScreenOffKeepsPendingText()
{
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    log.WriteLog("0001RC:A\r\n", 1);
    // Switching off stops the gathering but drops nothing: the first line is still delivered by a
    // flush made while the screen is off, the second is lost.
    log.SetLogOnScreen(0);
    log.WriteLog("0002RC:B\r\n", 1);
    CFakeLogView view;
    log.FlushScreenLog(view);
    QCOMPARE(view.m_strText, std::string("0001RC:A\r\n"));
}

void TstCommLog::fileHoldsExactBytesAtOnce()
{
    CCommLog log(m_clock);
    const QString strPath = m_dir.filePath("bytes.log");
    log.SetLogPath(strPath.toStdString());
    QVERIFY(log.OpenLogFile());

    std::string strAll;
    // All byte values from 1 to 255 go in, CR and LF among them, so a file opened with line-end
    // translation would be noticed. Zero has its own check below.
    for (int ch = 1; ch < 256; ++ch)
        strAll += static_cast<char>(ch);
    log.WriteLog("0000RC:" + strAll + "\r\n", 1);
    m_clock.Set(1);
    // The last part is the line end. It is empty here, so the file gets "0001Tx:" and a lone CR,
    // with nothing added.
    log.WriteStamped("Tx:", "\r", {}, 1);
    // A zero byte is a byte like any other; a shorter line after a longer one is only itself.
    m_clock.Set(2);
    // The length is given because a plain literal would end at the zero byte. The expected text
    // gives its 12 bytes for the same reason: 7 for stamp and prefix, 3 for the text, 2 for the
    // line end.
    log.WriteStamped("RC:", std::string_view("a\0b", 3), "\r\n", 1);
    const std::string strExpected = "0000RC:" + strAll + "\r\n0001Tx:\r" + std::string("0002RC:a\0b\r\n", 12);
    // Each text is in the file the moment it is logged, not only after close.
    QCOMPARE(ReadAll(strPath), QByteArray::fromStdString(strExpected));
    // Closing must neither add nor repeat anything, so the same comparison is made once more
    // afterwards.
    log.CloseLogFile();
    QCOMPARE(ReadAll(strPath), QByteArray::fromStdString(strExpected));
}

// A dispatch turn's lines go in one write at the end of its batch; a nested batch's end,
// a suspension (a wait) and a close each write what was gathered, in order.
void TstCommLog::batchReachesFileInOrderAtItsEnd()
{
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    const QString strPath = m_dir.filePath("batch.log");
    log.SetLogPath(strPath.toStdString());
    QVERIFY(log.OpenLogFile());

    log.WriteLog("0000RC:A\r\n", 1);
    {
        CLogBatch batch(log);
        log.WriteLog("0001Tx:A\r\n", 1);
        log.WriteLog("0002RC:B\r\n", 1);
        // The file still shows only the line logged before the batch; the two inside it are being
        // held back.
        QCOMPARE(ReadAll(strPath), QByteArray("0000RC:A\r\n"));
        {
            // The end of this inner batch writes the outer batch's held lines too, ahead of its
            // own, though the outer one is still open.
            CLogBatch inner(log);
            log.WriteLog("0003Tx:B\r\n", 1);
        }
        QCOMPARE(ReadAll(strPath), QByteArray("0000RC:A\r\n0001Tx:A\r\n0002RC:B\r\n0003Tx:B\r\n"));
        log.WriteLog("0004RC:C\r\n", 1);
        // Suspending writes what is held and returns the nesting depth. Until that depth is handed
        // back, lines go straight to the file, as the time-out line does.
        const int nDepth = log.SuspendBatch();
        QCOMPARE(ReadAll(strPath).right(10), QByteArray("0004RC:C\r\n"));
        log.WriteLog("0005RA Timeout!\r\n", 1);
        QCOMPARE(ReadAll(strPath).right(17), QByteArray("0005RA Timeout!\r\n"));
        log.ResumeBatch(nDepth);
        m_clock.Set(6);
        // Gathered again after the resume, this line has to be in the file once the block ends.
        log.WriteStamped("Tx:", "C", "\r\n", 1);
    }
    const QByteArray all("0000RC:A\r\n0001Tx:A\r\n0002RC:B\r\n0003Tx:B\r\n0004RC:C\r\n0005RA Timeout!\r\n"
                         "0006Tx:C\r\n");
    QCOMPARE(ReadAll(strPath), all);
    // Batches concern the file only; the screen text holds the same lines in the same order.
    QCOMPARE(QByteArray::fromStdString(log.ScreenLog()), all);

    {
        CLogBatch batch(log);
        log.WriteLog("0007RC:D\r\n", 1);
        // Closing inside a batch writes the held line first. The batch then ends with no file open
        // and must leave the contents as they are.
        log.CloseLogFile();
    }
    QCOMPARE(ReadAll(strPath), all + "0007RC:D\r\n");
}

void TstCommLog::openTruncatesAndCloseEmptiesPath()
{
    const QString strPath = m_dir.filePath("old.log");
    {
        // The inner block closes this file, and so writes its contents out, before the log opens
        // the same path.
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older contents that must go");
    }
    CCommLog log(m_clock);
    log.SetLogPath(strPath.toStdString());
    QVERIFY(log.OpenLogFile());
    QVERIFY(log.IsLogFileOpen());
    log.WriteLog("0000RA:A\r\n", 1);
    log.CloseLogFile();
    // A close clears the path, while a failed open keeps it, as openFailureLeavesPathToCaller()
    // checks.
    QVERIFY(log.LogPath().empty());
    QVERIFY(!log.IsLogFileOpen());
    QCOMPARE(ReadAll(strPath), QByteArray("0000RA:A\r\n"));

    // Closed means closed: later lines don't reach the file.
    log.WriteLog("0001RA:A\r\n", 1);
    QCOMPARE(ReadAll(strPath), QByteArray("0000RA:A\r\n"));
}

void TstCommLog::openFailureLeavesPathToCaller()
{
    CCommLog log(m_clock);
    // The folder "missing" doesn't exist, so the file can't be created and the open returns 0.
    log.SetLogPath(m_dir.filePath("missing/folder.log").toStdString());
    QCOMPARE(log.OpenLogFile(), 0);
    QVERIFY(!log.IsLogFileOpen());
    QVERIFY(!log.LogPath().empty());
}

void TstCommLog::hiddenFileIsOverwritten()
{
#ifdef Q_OS_WIN
    // Windows refuses to overwrite a hidden file with a plain one ("access denied").
    const QString strPath = m_dir.filePath("hidden.log");
    {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older contents");
    }
    QVERIFY(::SetFileAttributesW(reinterpret_cast<const wchar_t *>(strPath.utf16()), FILE_ATTRIBUTE_HIDDEN));
    CCommLog log(m_clock);
    log.SetLogPath(strPath.toStdString());
    QVERIFY(log.OpenLogFile());
    log.WriteLog("0000RA:A\r\n", 1);
    log.CloseLogFile();
    QCOMPARE(ReadAll(strPath), QByteArray("0000RA:A\r\n"));
    // The overwritten file must still be hidden, so opening it can't simply drop the attribute.
    QVERIFY(::GetFileAttributesW(reinterpret_cast<const wchar_t *>(strPath.utf16())) & FILE_ATTRIBUTE_HIDDEN);
#else
    QSKIP("hidden files are a Windows attribute");
#endif
}

void TstCommLog::pipeIsRefused_data()
{
    QTest::addColumn<bool>("reader");
    QTest::newRow("nobody reading") << false;
    QTest::newRow("a reader there") << true;
}

void TstCommLog::pipeIsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("named pipes live outside the file system on Windows");
#else
    // Opening a FIFO for writing waits for a reader; a reader that goes away ends a writer
    // with SIGPIPE. Neither may hold up or end the program: the open is refused at once.
    QFETCH(bool, reader);
    const std::string strPath = m_dir.filePath("fifo.log").toStdString();
    // mkfifo() fails on a path that exists. Removing the pipe at the end is what lets the second
    // data row use the same name.
    QCOMPARE(::mkfifo(strPath.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would itself wait for a writer and the test would hang. With
    // it, a reader gets its descriptor at once.
    const int fdReader = reader ? ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    QCOMPARE(fdReader >= 0, reader);
    CCommLog log(m_clock);
    log.SetLogPath(strPath);
    QCOMPARE(log.OpenLogFile(), 0);
    QVERIFY(!log.IsLogFileOpen());
    QCOMPARE(log.LogFileErrorReason(), std::string("It is a pipe, not a file"));
    if (fdReader >= 0)
        ::close(fdReader);
    ::unlink(strPath.c_str());
#endif
}

void TstCommLog::pathSetBeforeOpenWritesScreenOnly()
{
    const QString strPath = m_dir.filePath("early.log");
    CCommLog log(m_clock);
    log.SetLogOnScreen(1);
    // Setting a path creates nothing; the file appears only with OpenLogFile(). Until then lines
    // go to the screen text alone.
    log.SetLogPath(strPath.toStdString());
    log.WriteLog("0000RA Timeout!\r\n", 1);
    QVERIFY(!QFile::exists(strPath));
    QCOMPARE(log.ScreenLog(), std::string("0000RA Timeout!\r\n"));
}

void TstCommLog::failingWriteClosesAndReportsOnce()
{
#ifdef Q_OS_WIN
    QSKIP("needs a file that is always full, as /dev/full is on Linux");
#endif
    CCommLog log(m_clock);
    CFailureRecorder recorder;
    log.SetLogFileObserver(&recorder);
    log.SetLogOnScreen(1);
    // /dev/full can be opened like a file but refuses each write for lack of space, so the failure
    // comes with the first line and not at the open.
    log.SetLogPath("/dev/full");
    QVERIFY(log.OpenLogFile());

    log.WriteLog("0000RC:A\r\n", 1);
    QCOMPARE(recorder.m_reports, std::vector<std::string>{"/dev/full: No space left on device"});
    QVERIFY(log.LogPath().empty());
    QVERIFY(!log.IsLogFileOpen());

    // The file was given up with the first failure, so this line tries no write and causes no
    // second report.
    log.WriteLog("0001RC:B\r\n", 1);
    QCOMPARE(recorder.m_reports.size(), size_t(1));
    // The view still gets every line, the failing one included.
    QCOMPARE(log.ScreenLog(), std::string("0000RC:A\r\n0001RC:B\r\n"));
}

void TstCommLog::deletedFileClosesAndReportsOnce()
{
#ifdef Q_OS_WIN
    QSKIP("an open log file can't be deleted on Windows");
#endif
    // The log file's folder is removed while it is open: the writes would go on into a
    // file nobody can see. The check at the flush gives it up once, as a failed write.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("logs")));
    QVERIFY(folder.isValid());
    const std::string strPath = folder.filePath(QStringLiteral("run.log")).toStdString();
    CCommLog log(m_clock);
    CFailureRecorder recorder;
    log.SetLogFileObserver(&recorder);
    log.SetLogPath(strPath);
    QVERIFY(log.OpenLogFile());
    log.WriteLog("0000RC:A\r\n", 1);
    // With the file still in its place the check must stay silent.
    log.CheckLogFile();
    QVERIFY(recorder.m_reports.empty());

    QVERIFY(folder.remove());
    // The open descriptor keeps the deleted file alive, so this write succeeds and reports
    // nothing. Only the check that follows can notice the loss.
    log.WriteLog("0001RC:B\r\n", 1);
    QVERIFY(recorder.m_reports.empty());
    log.CheckLogFile();
    QCOMPARE(recorder.m_reports, std::vector<std::string>{strPath + ": The file or its folder was deleted"});
    QVERIFY(log.LogPath().empty());
    QVERIFY(!log.IsLogFileOpen());
    // The path is empty and the file closed by now, so another check has nothing left to report.
    log.CheckLogFile();
    QCOMPARE(recorder.m_reports.size(), size_t(1));
}

QTEST_GUILESS_MAIN(TstCommLog)
#include "tst_commlog.moc"
