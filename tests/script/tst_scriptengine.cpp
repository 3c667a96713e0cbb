/*
 * Runs short Lua scripts through CScriptEngine against a fake console and checks how each run
 * ended, which checks it recorded and which key reports it queued. CFakeTarget feeds device
 * commands to a real CDeviceScreen, so scripts read a screen built the way a device builds it.
 * Each test makes its own target first and then an engine on it; Run writes the script to a file
 * and starts it. Only the temporary directory is shared between tests.
 */
#include "console/devicescreen.h"
#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "script/scriptengine.h"
#include "script/scripttarget.h"

#include <QTemporaryDir>
#include <QtTest>

#include "idlelinkhost.h"
#include "testfiles.h"

namespace {

// An open port on which nothing ever arrives, so that a CLinkEngine can be built without hardware.
class CIdleLink : public ISerialLink
{
public:
    int WriteText(const std::string &) override { return 1; }
    std::string ReadText() override { return {}; }
    std::string ReadAvailable() override { return {}; }
    int GetState() const override { return PORT_OPEN; }
};

// A console whose screen the test writes with the device's own commands, and whose key
// reports are only recorded.
class CFakeTarget : public IScriptTarget, public IScreenHost
{
public:
    // The screen gets this object as its host while members declared after it, such as
    // m_strCaption, do not exist yet. Commands that may call back into the host are therefore sent
    // from the body, where all members are built.
    CFakeTarget() : m_screen(18, *this)
    {
        m_log.SetLogOnScreen(1);
        // The script tests rely on this size: device.size() gives 4 and 20, and row 5 is the first
        // one out of range.
        m_screen.m_grid.Create(nullptr, 4, 20);
        m_screen.InitColors(RgbColor(200, 200, 200));
        Command("QZC");
        Command("QZT00Settings");
        Command("QZT01  Volume      55");
        Command("QZT02  Mode      Auto");
        Command("QZW01000220");
        Command("QZA010020"); // row 1 selected
        // This text reaches scripts as device.title(), by way of SetCaption and m_strCaption.
        Command("QZT99Main menu");
        // Shows what the commands above wrote; until then the script queries would not see it.
        Command("QZS");
    }
    void Command(const std::string &strLine)
    {
        std::string strReply;
        m_screen.OnDeviceCommand(strLine, strReply);
        m_nLastLineMs = m_clock.NowMs();
    }

    std::string GetCaption() const override { return m_strCaption; }
    void SetCaption(const std::string &str) override { m_strCaption = str; }
    void EndConsole() override { m_state = State::DeviceLeft; }

    const CDeviceScreen &Screen() const override { return m_screen; }
    std::string Title() const override { return m_strCaption; }
    CLinkEngine &Link() override { return m_link; }
    CCommLog &Log() override { return m_log; }
    const IClock &Clock() const override { return m_clock; }
    // Keeps the reports in the order they were queued, so a test can compare the exact text or
    // prove that none was sent.
    bool QueueKeyReport(const std::string &strText) override
    {
        m_vecReports.push_back(strText);
        return true;
    }
    // The reason is empty while the console is open; otherwise deviceLeft expects it word for word
    // in the result's message.
    State ConsoleState(std::string &strReason) const override
    {
        strReason = m_state == State::Open ? "" : "the device left the console";
        return m_state;
    }
    long LastDeviceLineMs() const override { return m_nLastLineMs; }
    int32_t DefaultTextColor() const override { return 0; }
    int32_t DefaultBackColor() const override { return 0xFFFFFF; }

    // Declaration order matters: m_log is built from m_clock, and m_link from m_port, m_log and
    // m_host, so each must stand above its user.
    CSteadyClock m_clock;
    CIdleLink m_port;
    CIdleHost m_host;
    CCommLog m_log{m_clock};
    CLinkEngine m_link{m_port, m_log, m_host};
    CDeviceScreen m_screen;
    std::string m_strCaption;
    State m_state = State::Open;
    long m_nLastLineMs = -1;
    std::vector<std::string> m_vecReports;
};

} // namespace

class TstScriptEngine : public QObject
{
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void keyReports();
    void waitTextFindsLaterText();
    void caughtEndStillEnds();
    void deviceLeft();
    void timeLimit();
    void logLine();

private:
    CScriptResult Run(CFakeTarget &target, CScriptEngine &engine, const QByteArray &script);
    QTemporaryDir m_dir;
};

// The second argument of engine.Run is the name that messages carry, which is why expected texts
// start with "t.lua:" and not with the temporary path.
CScriptResult TstScriptEngine::Run(CFakeTarget &, CScriptEngine &engine, const QByteArray &script)
{
    const QString strPath = m_dir.filePath(QStringLiteral("t.lua"));
    WriteFile(strPath, script);
    return engine.Run(strPath.toStdString(), "t.lua");
}

void TstScriptEngine::runs_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("message"); // a part of the result's message
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("failure"); // the first failed check's "where: message"

    // Held as int so that the data column and QCOMPARE need no support for the enum type.
    const int finished = int(ScriptEnd::Finished), error = int(ScriptEnd::ScriptError),
              checkFailed = int(ScriptEnd::CheckFailed);
    // Lua rows count from 1, so device.row(2) is grid row 1. Row 4 was never written and reads as
    // an empty string.
    QTest::newRow("screen queries") << QByteArray("check(device.row(2) == '  Volume      55')\n"
                                                  "local s = device.screen()\n"
                                                  "check(#s == 4 and s[1] == 'Settings' and s[4] == '')\n"
                                                  "local r, c = device.size()\n"
                                                  "check(r == 4 and c == 20)\n"
                                                  "check(device.title() == 'Main menu')\n")
                                    << finished << "" << 4 << 0 << "";
    QTest::newRow("cell colours as 0xRRGGBB")
        << QByteArray("local c = device.cell(2, 3)\n"
                      "check(c.char == 'V' and c.fg == 0xFFFFFF and c.bg == 0x5555FF)\n"
                      "local d = device.cell(3, 1)\n" // in the window area, not selected
                      "check(d.fg == 0x000000 and d.bg == 0x9999FF)\n")
        << finished << "" << 2 << 0 << "";
    // "Auto" starts at grid row 2, column 12 (two blanks, "Mode", six blanks), which a script sees
    // as 3 and 13.
    QTest::newRow("wait_text gives row and column from 1")
        << QByteArray("local r, c = device.wait_text('Auto')\ncheck(r == 3 and c == 13)\n") << finished << ""
        << 1 << 0 << "";
    // expect_text counts as a check too, so there are three checks and two failures, yet the run
    // still ends as Finished.
    QTest::newRow("a failed check and the script goes on")
        << QByteArray("expect_text(2, 'Volume      60')\ncheck(false, 'second')\ncheck(true)\n") << finished
        << "" << 3 << 2 << "t.lua:1: expected \"Volume      60\" on row 2, found \"  Volume      55\"";
    QTest::newRow("check without a message")
        << QByteArray("\n\ncheck(1 == 2)\n") << finished << "" << 1 << 1 << "t.lua:3: check failed";
    QTest::newRow("wait_text runs out: the script ends there")
        << QByteArray("device.wait_text('Brightness', 50)\ncheck(true)\n") << checkFailed
        << "t.lua:1: \"Brightness\" did not appear within 50 ms" << 1 << 1
        << "t.lua:1: \"Brightness\" did not appear within 50 ms";
    QTest::newRow("syntax error") << QByteArray("check(true)\nif then\n") << error << "t.lua:2:" << 0 << 0
                                  << "";
    QTest::newRow("run-time error") << QByteArray("check(true)\nlocal x = nil + 1\n") << error
                                    << "t.lua:2: attempt to perform arithmetic" << 1 << 0 << "";
    QTest::newRow("row out of range") << QByteArray("device.row(5)\n") << error
                                      << "t.lua:1: device.row wants a row number from 1 to 4" << 0 << 0 << "";
    // The valid "Down" must not be sent either: runs() expects no key reports, so all names have
    // to be resolved before the first report is queued.
    QTest::newRow("unknown key name") << QByteArray("device.keys('Down Dwon')\n") << error
                                      << "t.lua:1: unknown key name \"Dwon\"" << 0 << 0 << "";
    QTest::newRow("standard libraries")
        << QByteArray("check(string.format('%03d', 7) == '007')\n"
                      "check(math.max(1, 2) == 2 and type(os.time()) == 'number')\n"
                      "check(table.concat({'a', 'b'}) == 'ab')\n")
        << finished << "" << 3 << 0 << "";
}

void TstScriptEngine::runs()
{
    QFETCH(QByteArray, script);
    QFETCH(int, end);
    QFETCH(QString, message);
    QFETCH(int, checks);
    QFETCH(int, failed);
    QFETCH(QString, failure);
    CFakeTarget target;
    CScriptEngine engine(target);
    const CScriptResult result = Run(target, engine, script);
    QCOMPARE(int(result.end), end);
    QVERIFY2(QString::fromStdString(result.strMessage).contains(message), result.strMessage.c_str());
    QCOMPARE(int(engine.Checks().size()), checks);
    QCOMPARE(engine.FailedChecks(), failed);
    // Only the first failed check is compared, since a data row holds just one failure text.
    for (const CScriptCheck &check : engine.Checks()) {
        if (check.bPassed)
            continue;
        QCOMPARE(QString::fromStdString(check.strWhere + ": " + check.strMessage), failure);
        // The screen at the failure goes with it.
        QVERIFY(QString::fromStdString(check.strScreen).contains("|  Volume      55    |"));
        break;
    }
    // Holds for every data row, including the one whose key list starts with a valid name.
    QVERIFY(target.m_vecReports.empty());
}

void TstScriptEngine::keyReports()
{
    CFakeTarget target;
    CScriptEngine engine(target);
    const CScriptResult result = Run(target, engine, "device.press('Down')\ndevice.keys('Shift+Tab a')\n");
    QCOMPARE(int(result.end), int(ScriptEnd::Finished));
    // Each key is a press report and a release report; a modifier is held in the first.
    const std::vector<std::string> expected = {
        "QZK0000510000000000\r\n", "QZK0000000000000000\r\n", "QZK02002B0000000000\r\n",
        "QZK0000000000000000\r\n", "QZK0000040000000000\r\n", "QZK0000000000000000\r\n",
    };
    // Three keys make six reports. Shift+Tab is one key: its press report carries 02 for Shift and
    // 2B for Tab together, and an all-zero report releases both.
    QCOMPARE(target.m_vecReports, expected);
}

void TstScriptEngine::waitTextFindsLaterText()
{
    CFakeTarget target;
    CScriptEngine engine(target);
    // The text comes while the script waits, and only the "S" makes it seen.
    QTimer::singleShot(50, [&target] { target.Command("QZT02  Mode    Manual"); });
    QTimer::singleShot(100, [&target] { target.Command("QZS"); });
    // The timers can fire only if wait_text keeps processing Qt events while it waits. Between 50
    // and 100 ms the text is written but not shown, so the match depends on the second timer. The
    // limit of 20000 ms is far above both, which leaves room for a slow machine.
    const CScriptResult result = Run(target, engine,
                                     "local r = device.wait_text('Manual', 20000)\n"
                                     "check(r == 3)\n");
    QCOMPARE(int(result.end), int(ScriptEnd::Finished));
    QCOMPARE(engine.FailedChecks(), 0);
}

void TstScriptEngine::caughtEndStillEnds()
{
    CFakeTarget target;
    CScriptEngine engine(target);
    // pcall catches the Lua error of the timed-out wait, but the run must end all the same. The
    // single recorded check is the failed wait; "after" must not be added.
    const CScriptResult result = Run(target, engine,
                                     "pcall(device.wait_text, 'Brightness', 10)\n"
                                     "check(true, 'after')\n");
    QCOMPARE(int(result.end), int(ScriptEnd::CheckFailed));
    QCOMPARE(int(engine.Checks().size()), 1);
}

void TstScriptEngine::deviceLeft()
{
    CFakeTarget target;
    target.m_state = IScriptTarget::State::DeviceLeft;
    CScriptEngine engine(target);
    // What needs no device still runs; the next key ends the script.
    const CScriptResult result =
        Run(target, engine, "check(device.row(2) ~= '')\nsleep(1)\ndevice.press('Down')\ncheck(true)\n");
    QCOMPARE(int(result.end), int(ScriptEnd::LinkFailed));
    QCOMPARE(result.strMessage, std::string("t.lua:3: the device left the console"));
    QCOMPARE(int(engine.Checks().size()), 1);
    QVERIFY(target.m_vecReports.empty());
}

void TstScriptEngine::timeLimit()
{
    CFakeTarget target;
    CScriptEngine engine(target);
    // The deadline is a point in time on the target's clock, not a duration, so the current time
    // is added.
    engine.SetDeadline(target.m_clock.NowMs() + 100);
    // A loop that never waits is ended by the hook.
    const CScriptResult result = Run(target, engine, "check(true)\nwhile true do\nend\n");
    // Passing the limit counts as a failed check: check(true) has passed by then, and the one
    // failure is the limit itself.
    QCOMPARE(int(result.end), int(ScriptEnd::CheckFailed));
    QVERIFY2(QString::fromStdString(result.strMessage).contains("time limit"), result.strMessage.c_str());
    QCOMPARE(engine.FailedChecks(), 1);
}

void TstScriptEngine::logLine()
{
    CFakeTarget target;
    CScriptEngine engine(target);
    // Lua receives \n inside the quotes and makes a line break of it. The log is expected to turn
    // that into a blank, so one call stays one log line.
    QCOMPARE(int(Run(target, engine, "log('two\\nlines')\n").end), int(ScriptEnd::Finished));
    QVERIFY2(QString::fromStdString(target.m_log.ScreenLog()).endsWith("Script:two lines\r\n"),
             target.m_log.ScreenLog().c_str());
}

// Supplies the QCoreApplication that the timers in waitTextFindsLaterText need for their events,
// without requiring a display.
QTEST_GUILESS_MAIN(TstScriptEngine)
#include "tst_scriptengine.moc"
