// The main window on the offscreen platform: menus, tool bar, command enabling, the
// settings file at start and close, and send-and-wait inside the real event loop.

#include "mainframe_fixture.h"

#include "app/aboutdlg.h"
#include "app/commandline.h"
#include "app/commandstrings.h"
#include "app/logview/logedit.h"
#include "app/widgets/elidedlabel.h"
#include "engine/stringtable.h"
#include "filesizelimit.h"
#include "platform/processsignals.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Separators come out as "|" and hidden entries are left out, so an expected list names just what
// the user sees, in menu order. Texts keep their "&" marks, which makes a changed keyboard
// mnemonic fail the comparison as well.
QStringList MenuItems(QMenu *pMenu)
{
    QStringList items;
    for (QAction *pAction : pMenu->actions())
        if (pAction->isVisible())
            items << (pAction->isSeparator() ? QStringLiteral("|") : pAction->text());
    return items;
}

// The title must match exactly, "&" included. The result is null when no title matches, and
// MenuItems dereferences its argument, so check the pointer first, as testMenuItem does, wherever
// the title is in doubt.
QMenu *MenuByTitle(CMainFrame &frame, const QString &strTitle)
{
    for (QAction *pAction : frame.menuBar()->actions())
        if (pAction->text() == strTitle)
            return pAction->menu();
    return nullptr;
}

// The command line as main gets it: the program name, then the arguments.
std::vector<std::string> Argv(const QStringList &args)
{
    // Element 0 is the program name even for an empty argument list, so the parsers under test
    // find the first real argument at index 1.
    std::vector<std::string> argv{"tolvane"};
    for (const QString &str : args)
        argv.push_back(str.toStdString());
    return argv;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is no
// test of its own: it fills the table for the slot it is named after, which then runs once per
// row. The tests that need a window build their own fixture, so window, settings and recorded
// message boxes start afresh.
class TstMainFrame : public QObject
{
    Q_OBJECT
private slots:
    void longPaneTextIsElided();
    void testMenuSwitch_data();
    void testMenuSwitch();
    void helpAndVersionRequests_data();
    void helpAndVersionRequests();
    void helpAndVersionNeedNoDisplay();
    void testMenuItem();
    void menusAndToolBar();
    void settingsEnabledOnlyWhilePortClosed();
    void logFileCommandsEnabledByRule();
    void noFileCreatesAllKeysAtClose();
    void emptyValueShowsMessageOnce();
    void failedSaveIsReportedOnce();
    void unusableRateIsToldAndReplaced();
    void fileSizeLimitEndsNoRun();
    void logFileOverSizeLimitIsTold();
    void deletedLogFileIsNoticed();
    void closeClosesLogFileThenWritesSettings();
    void clearScreenKeepsPendingLines();
    void aboutBoxText();
    void sendAndWaitInEventLoop();
    void systemConsoleAskedBeforeOpening_data();
    void systemConsoleAskedBeforeOpening();
    void systemConsoleAskedBeforeReopening();
};

void TstMainFrame::testMenuSwitch_data()
{
    // QFETCH finds a column by its name and type, so a change here has to be made in
    // testMenuSwitch too.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("testMenu");
    QTest::newRow("exact") << QStringList{"Testmenu"} << true;
    QTest::newRow("slash lower") << QStringList{"/testmenu"} << true;
    QTest::newRow("dash upper") << QStringList{"-TESTMENU"} << true;
    // The argument only has to begin with the word: "TestmenuX" counts, while "Test" is too short
    // and "menu" lacks the beginning.
    QTest::newRow("longer") << QStringList{"TestmenuX"} << true;
    QTest::newRow("among others") << QStringList{"file.txt", "-style", "fusion", "/TestMenu"} << true;
    QTest::newRow("short") << QStringList{"Test"} << false;
    QTest::newRow("other half") << QStringList{"menu"} << false;
    // Each argument is looked at alone; "Test" and "menu" are not joined into a match.
    QTest::newRow("split in two") << QStringList{"Test", "menu"} << false;
    // One leading "/" or "-" is accepted, as the rows above show. With two dashes a "-" is left in
    // front of the word, and that is no match.
    QTest::newRow("two dashes") << QStringList{"--testmenu"} << false;
    QTest::newRow("file name") << QStringList{"settings.ini"} << false;
    QTest::newRow("none") << QStringList{} << false;
}

void TstMainFrame::testMenuSwitch()
{
    QFETCH(QStringList, args);
    QFETCH(bool, testMenu);
    QCOMPARE(ParseTestMenuSwitch(Argv(args)), testMenu);
}

void TstMainFrame::helpAndVersionRequests_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("request");
    QTest::newRow("help") << QStringList{"--help"} << CMDLINE_HELP;
    QTest::newRow("short help") << QStringList{"-h"} << CMDLINE_HELP;
    QTest::newRow("version") << QStringList{"--version"} << CMDLINE_VERSION;
    // The order on the command line decides: Testmenu is passed over, --version is met before
    // --help, and the later request has no effect.
    QTest::newRow("first wins") << QStringList{"Testmenu", "--version", "--help"} << CMDLINE_VERSION;
    QTest::newRow("after unknown ones") << QStringList{"-style", "fusion", "-h"} << CMDLINE_HELP;
    // Unlike the test menu switch, these requests take no slash, no other case and no longer word.
    // "-help" is not read as "-h" either, so the rows from here on start the program normally.
    QTest::newRow("slash") << QStringList{"/help"} << CMDLINE_RUN;
    QTest::newRow("one dash") << QStringList{"-help", "-version"} << CMDLINE_RUN;
    QTest::newRow("upper case") << QStringList{"--HELP", "--Version"} << CMDLINE_RUN;
    QTest::newRow("longer") << QStringList{"--helpme", "--versions"} << CMDLINE_RUN;
    QTest::newRow("testmenu only") << QStringList{"Testmenu"} << CMDLINE_RUN;
}

void TstMainFrame::helpAndVersionRequests()
{
    QFETCH(QStringList, args);
    QFETCH(int, request);
    QCOMPARE(CommandLineRequest(Argv(args)), request);
}

// Runs the built program as a child process with a changed copy of the environment; the platform
// of the test's own application object is not touched.
void TstMainFrame::helpAndVersionNeedNoDisplay()
{
    // With no display and the X11 platform asked for, an application object would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The help row compares with CommandLineHelp() as linked into the test, so the program and the
    // test have to be built from the same text. Testmenu stands before -h to show that the switch
    // does not hide the request.
    const struct
    {
        QStringList args;
        QByteArray out;
    } runs[] = {
        {{"--version"}, "tolvane " TOLVANE_VERSION "\n"},
        {{"Testmenu", "-h"}, QByteArray::fromStdString(CommandLineHelp())},
    };
    for (const auto &run : runs) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(TOLVANE_EXE, run.args);
        // This is also false when the program could not be started, so a wrong TOLVANE_EXE fails
        // here and not at the output comparison.
        QVERIFY(process.waitForFinished());
        // The exit status comes first because an exit code means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), run.out);
    }
    QVERIFY(CommandLineHelp().find("Every other argument is ignored") != std::string::npos);
}

void TstMainFrame::testMenuItem()
{
    // The switch is handed over when the fixture is built, so each of the two states needs a
    // window of its own.
    for (bool bTestMenu : {false, true}) {
        CMainFrameFixture fx({}, bTestMenu);
        fx.Create();
        QMenu *pDevice = MenuByTitle(fx.Frame(), "&Device");
        QVERIFY(pDevice);
        const QStringList expected = bTestMenu
                                         ? QStringList{"&Configuration", "Testmenu", "Run &Script\u2026"}
                                         : QStringList{"&Configuration", "Run &Script\u2026"};
        QCOMPARE(MenuItems(pDevice), expected);
        // Without the switch the command has no action at all, not a hidden or disabled one. Code
        // that looks up ID_TESTMENU therefore has to expect null, which is why the check of
        // isEnabled() stands behind the condition.
        QCOMPARE(fx.Frame().Action(ID_TESTMENU) != nullptr, bTestMenu);
        if (bTestMenu)
            QVERIFY(fx.Frame().Action(ID_TESTMENU)->isEnabled());
    }
}

void TstMainFrame::menusAndToolBar()
{
    CMainFrameFixture fx;
    fx.Create();
    CMainFrame &frame = fx.Frame();
    QCOMPARE(frame.windowTitle(), QStringLiteral("Device Configuration"));
    QStringList titles;
    for (QAction *pAction : frame.menuBar()->actions())
        titles << pAction->text();
    // The parentheses around the list are needed: braces do not keep the preprocessor from
    // splitting macro arguments at the commas. Lists of one entry get by without them.
    QCOMPARE(titles, (QStringList{"&File", "&Device", "&View", "&?"}));
    QCOMPARE(MenuItems(MenuByTitle(frame, "&File")),
             (QStringList{"&Settings", "&Clear Screen", "&Open Log File", "&Close Log File", "E&xit"}));
    QCOMPARE(MenuItems(MenuByTitle(frame, "&View")), (QStringList{"&Toolbar", "&Status Bar"}));
    QCOMPARE(MenuItems(MenuByTitle(frame, "&?")), QStringList{"&About Tolvane"});

    // Tool bar buttons are told apart by their tool tips, with "|" for a separator as in
    // MenuItems. Hidden actions are not filtered out here.
    QStringList buttons;
    for (QAction *pAction : frame.ToolBar()->actions())
        buttons << (pAction->isSeparator() ? QStringLiteral("|") : pAction->toolTip());
    QCOMPARE(buttons,
             (QStringList{"Exit", "Settings", "Clear Screen", "|", "Device Configuration", "|", "About"}));
    QCOMPARE(frame.Action(ID_SETTINGS)->statusTip(), QStringLiteral("Various settings"));
    QCOMPARE(frame.Action(ID_APP_ABOUT)->statusTip(),
             QStringLiteral("Display program information, version number and copyright"));
    QCOMPARE(frame.ToolBar()->iconSize(), QSize(23, 16));
}

void TstMainFrame::settingsEnabledOnlyWhilePortClosed()
{
    CPtyPair pty;
    QVERIFY(!pty.SlavePath().empty());
    CMainFrameFixture fx(MappedIni(pty.SlavePath()));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    QAction *pSettings = frame.Action(ID_SETTINGS);
    QVERIFY(pSettings->isEnabled());

    QCOMPARE(frame.OpenConsolePort(), 1);
    // Called by hand here and below, so the check does not depend on when the window itself
    // refreshes its commands.
    frame.UpdateCommandUI();
    QVERIFY(!pSettings->isEnabled());

    // The device side goes away: the port's error state keeps Settings off too.
    pty.CloseMaster();
    // The hang-up is noticed only while events are handled. qWaitFor keeps the event loop turning
    // until the state changes, and gives up after its default time-out of five seconds.
    QVERIFY(QTest::qWaitFor([&] { return frame.m_port.GetState() == PORT_ERROR; }));
    frame.UpdateCommandUI();
    QVERIFY(!pSettings->isEnabled());

    // Closing also leads out of the error state; otherwise Settings would stay off after a lost
    // device.
    frame.CloseConsolePort();
    frame.UpdateCommandUI();
    QVERIFY(pSettings->isEnabled());
}

void TstMainFrame::logFileCommandsEnabledByRule()
{
    CMainFrameFixture fx;
    fx.Create();
    CMainFrame &frame = fx.Frame();
    // Open and Close exclude each other: with no log file just Open is on, and once the file is
    // open just Close. Both are read in each state, so a command stuck on or off shows up.
    frame.UpdateCommandUI();
    QVERIFY(frame.Action(ID_FILE_OPENLOG)->isEnabled());
    QVERIFY(!frame.Action(ID_FILE_CLOSELOG)->isEnabled());
    frame.m_log.SetLogPath(fx.Dir() + "/run.log");
    QCOMPARE(frame.m_log.OpenLogFile(), 1);
    frame.UpdateCommandUI();
    QVERIFY(!frame.Action(ID_FILE_OPENLOG)->isEnabled());
    QVERIFY(frame.Action(ID_FILE_CLOSELOG)->isEnabled());
}

void TstMainFrame::noFileCreatesAllKeysAtClose()
{
    CMainFrameFixture fx;
    fx.Create();
    // A missing settings file is no error: there is no message, and starting does not create the
    // file. It appears only when the window is destroyed.
    QVERIFY(fx.m_boxes.empty());
    QVERIFY(fx.ReadIni().empty());
    fx.Destroy();
    const QString ini = QString::fromStdString(fx.ReadIni());
    // A sample of the keys with their default values, from both sections. The line itself is the
    // failure message, so the report names the one that is absent.
    for (const char *pszLine : {"Port=1", "Handshake=0", "Init=57600,N,8,1", "Log add infos=1",
                                "list seriell comm=0", "Lettersize=18"})
        QVERIFY2(ini.contains(QLatin1String(pszLine)), pszLine);
    QVERIFY(ini.indexOf("[COM]") < ini.indexOf("[Other]"));
}

void TstMainFrame::emptyValueShowsMessageOnce()
{
    // Reading stops at the empty Handshake. Port=4 stands before it and is taken, as index 3
    // because the index counts from zero. Lettersize=25 stands after it and is not, so the letter
    // size remains 18.
    CMainFrameFixture fx("[COM]\r\nPort=4\r\nHandshake=\r\n[Other]\r\nLettersize=25\r\n");
    fx.Create();
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, std::string("Invalid programconfiguration in tolvane.ini"));
    // Read so far: the port; the rest keep their values of construction.
    QCOMPARE(fx.Frame().m_port.GetPortIndex(), 3);
    QCOMPARE(fx.Frame().m_nLetterSize, 18);
}

void TstMainFrame::failedSaveIsReportedOnce()
{
    // A folder in the settings file's place reads as no file; at exit it can't be
    // replaced, and the user is told which file and why, once.
    CMainFrameFixture fx;
    // The folder has to exist before Create(), which reads the settings.
    QVERIFY(QDir().mkpath(QString::fromStdString(fx.IniPath())));
    fx.Create();
    QVERIFY(fx.m_boxes.empty());
    // The boxes are recorded in the fixture, not in the window, so the message raised while the
    // window goes away can still be read afterwards.
    fx.Destroy();
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, "The settings could not be saved to " + fx.IniPath() + ".");
    QCOMPARE(fx.m_boxes[0].strDetail, "can't read " + fx.IniPath() + ": not a regular file");
}

void TstMainFrame::unusableRateIsToldAndReplaced()
{
    CMainFrameFixture fx("[COM]\r\nInit=4000000000,E,7,2\r\n[Other]\r\nlist seriell comm=1\r\n");
    fx.Create();
    CMainFrame &frame = fx.Frame();
    // Only the rate is replaced: 4000000000 is above the limit of 12000000 and becomes 57600,
    // while parity E, 7 data bits and 2 stop bits stay as the file gave them.
    QCOMPARE(frame.m_port.GetLineSettings(), std::string("57600,E,7,2"));
    const std::string strNote =
        "the settings file's baud rate 4000000000 is not usable (50 to 12000000), 57600 is used";
    auto *pPane = frame.findChild<CElidedLabel *>(QStringLiteral("linkPane"));
    QVERIFY(pPane);
    // The pane writes the line settings as data bits, parity, stop bits, so "57600,E,7,2" reads
    // 57600 7E2. Only the end is compared, which leaves the port and device in front of it open.
    QVERIFY2(pPane->FullText().endsWith(QStringLiteral("57600 7E2 \u00B7 no handshake \u00B7 ") +
                                        QString::fromStdString(strNote)),
             qPrintable(pPane->FullText()));
    QVERIFY(frame.m_log.ScreenLog().find(strNote + "\r\n") != std::string::npos);
    fx.Destroy();
    // The replacement is what gets saved, so the next start reads a usable rate and has nothing to
    // tell.
    QVERIFY(fx.ReadIni().find("Init=57600,E,7,2") != std::string::npos);
}

void TstMainFrame::longPaneTextIsElided()
{
    // A long device path in a narrow window: the pane is cut in the middle, so the port and
    // the line settings at its end stay visible; the whole text is the tool tip and the
    // screen reader's. (Also run at QT_SCALE_FACTOR=2.)
    const std::string strDevice = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ0123456789-if00-port0";
    CMainFrameFixture fx("[COM]\r\nPort=1\r\nInit=115200,E,7,2\r\n[Devices]\r\nCom1=" + strDevice + "\r\n");
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.showNormal();
    frame.resize(420, 300);
    CElidedLabel *pPane = frame.LinkPane();
    const QString strFull = pPane->FullText();
    QVERIFY2(strFull.endsWith(QStringLiteral("115200 7E2 \u00B7 no handshake")), qPrintable(strFull));
    // The pane gets its width from the status bar's layout, which follows the resize through the
    // event loop, hence the repeated check. The three checks together prove a cut in the middle:
    // an ellipsis is there, and both the start and the end are still whole.
    QTRY_VERIFY2(pPane->text().contains(QChar(0x2026)), qPrintable(pPane->text()));
    QVERIFY2(pPane->text().startsWith(QStringLiteral("Com1 ")), qPrintable(pPane->text()));
    QVERIFY2(pPane->text().endsWith(QStringLiteral("no handshake")), qPrintable(pPane->text()));
    // Measured with the pane's own font, so the check holds whatever font the platform picks: the
    // shortened text must fit inside the pane without being clipped.
    QVERIFY(pPane->fontMetrics().horizontalAdvance(pPane->text()) <= pPane->contentsRect().width());
    QVERIFY(pPane->geometry().right() < frame.statusBar()->width());
    QVERIFY(pPane->toolTip().startsWith(strFull));
    QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(pPane);
    QVERIFY(pAccessible);
    // A screen reader must get the uncut text, so the accessible name has to come from FullText()
    // and not from the label's shortened text().
    QCOMPARE(pAccessible->text(QAccessible::Name), strFull);
}

void TstMainFrame::fileSizeLimitEndsNoRun()
{
    // The program itself, with a file size limit and the signal at its default: its
    // output to a file crosses the limit, and it still ends normally.
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setStandardOutputFile(dir.filePath("version.txt"));
    // The modifier runs in the child between fork and exec, so the limit and the signal setting do
    // not reach the test program. Keep it to simple system calls: after a fork, locks held by
    // other threads stay locked. The signal is set back because an ignored one is inherited
    // through exec and would hide what the program does itself.
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small = {};
        getrlimit(RLIMIT_FSIZE, &small);
        // Only the soft limit is lowered; the hard limit is passed back as it was read.
        small.rlim_cur = 4;
        setrlimit(RLIMIT_FSIZE, &small);
    });
    process.start(TOLVANE_EXE, {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished());
    // The default action of SIGXFSZ kills the process, so a normal exit shows that the program had
    // changed it before writing.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The write is cut at the limit: of the output starting "tolvane " only the four bytes "tolv"
    // reach the file.
    QCOMPARE(QFileInfo(dir.filePath("version.txt")).size(), 4);
}

void TstMainFrame::logFileOverSizeLimitIsTold()
{
    // Under the signal's default action the write below would end the whole test program instead
    // of returning an error. The setting is process-wide and outlasts this test.
    IgnoreFileSizeSignal(); // as main does
    CMainFrameFixture fx;
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.SetLogPath(fx.Dir() + "/run.log");
    QVERIFY(frame.m_log.OpenLogFile());
    {
        // The limit covers this block only, since the whole process falls under it. The line has 7
        // + 40 + 2 = 49 bytes, well past the 16 allowed.
        const CFileSizeLimit limit(16);
        QVERIFY(limit.IsSet());
        frame.m_log.WriteLog("0001RC:" + std::string(40, 'x') + "\r\n", 1);
    }
    QTRY_COMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(QString::fromStdString(fx.m_boxes[0].strText),
             QString::fromStdString("Writing the log file " + fx.Dir() +
                                    "/run.log failed: The file is too large. The log file was closed."));
    // An empty path is how the log says that no file is open.
    QVERIFY(frame.m_log.LogPath().empty());
}

void TstMainFrame::deletedLogFileIsNoticed()
{
    // The log file's folder goes away: noticed at a flush, told once, the file closed.
    CMainFrameFixture fx;
    fx.Create();
    CMainFrame &frame = fx.Frame();
    QVERIFY(QDir().mkpath(QString::fromStdString(fx.Dir() + "/logs")));
    frame.m_log.SetLogPath(fx.Dir() + "/logs/run.log");
    QVERIFY(frame.m_log.OpenLogFile());
    // An open file stays writable after it is deleted, so the writes go on succeeding and no write
    // error gives the loss away. The log has to look for the file itself.
    QVERIFY(QDir(QString::fromStdString(fx.Dir() + "/logs")).removeRecursively());
    // A silent link has no flush: the next line brings one, so at most one flush period
    // of lines goes into the deleted file.
    frame.m_log.WriteLog(frame.m_log.TimeStamp() + "RC:QZS\r\n", 1);
    // The wait has to outlast a flush period; the macro's default time-out is five seconds.
    QTRY_COMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, "Writing the log file " + fx.Dir() +
                                        "/logs/run.log failed: The file or its folder was deleted. The log "
                                        "file was closed.");
    QVERIFY(frame.m_log.LogPath().empty());
    QCOMPARE(frame.windowTitle(), QStringLiteral("Tolvane"));
}

void TstMainFrame::closeClosesLogFileThenWritesSettings()
{
    CMainFrameFixture fx;
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.SetLogPath(fx.Dir() + "/run.log");
    QCOMPARE(frame.m_log.OpenLogFile(), 1);
    // The log was opened directly and not through the menu command, so the title is set by hand.
    // That gives close() something to put back.
    frame.setWindowTitle("Tolvane - " + QString::fromStdString(frame.m_log.LogPath()));
    // The port is closed, yet the line is logged as sent. It is written just before close(), so it
    // reaches the file only if pending lines are flushed before the file is closed.
    frame.m_link.Transmit("QZX\r\n");
    frame.close();
    QVERIFY(frame.m_log.LogPath().empty());
    QCOMPARE(frame.windowTitle(), QStringLiteral("Tolvane"));
    // The settings are already on disk after close(), while the window object still exists.
    QVERIFY(!fx.ReadIni().empty());
    QFile log(QString::fromStdString(fx.Dir() + "/run.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().endsWith("Tx:QZX\r\n"));
}

void TstMainFrame::clearScreenKeepsPendingLines()
{
    CMainFrameFixture fx("[Other]\r\nlist seriell comm=1\r\n");
    fx.Create();
    CMainFrame &frame = fx.Frame();
    frame.m_log.WriteLog("0001RC:first\r\n", 1);
    frame.FlushScreenLog();
    // The first line is on the screen by now and the second still waits for a flush. Clearing must
    // empty the view alone: were the waiting lines dropped too, the flush below would bring
    // nothing.
    frame.m_log.WriteLog("0002RC:second\r\n", 1);
    frame.OnClearScreen();
    QVERIFY(frame.m_wndLog->toPlainText().isEmpty());
    frame.FlushScreenLog();
    QCOMPARE(frame.m_wndLog->toPlainText().trimmed(), QStringLiteral("0002RC:second"));
}

void TstMainFrame::aboutBoxText()
{
    CAboutDlg dlg;
    QCOMPARE(dlg.VersionText(), QStringLiteral("TOLVANE Version V1.5"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Info about Tolvane"));
}

void TstMainFrame::sendAndWaitInEventLoop()
{
    CPtyPair pty;
    CMainFrameFixture fx(MappedIni(pty.SlavePath()));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    QCOMPARE(frame.OpenConsolePort(), 1);

    // The reply arrives from the device side while the nested loop waits; a timer of
    // the window keeps firing meanwhile.
    int nTicks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++nTicks; });
    ticker.start(5);
    // Armed before SendAndWait because that call blocks; the timer can fire only from the event
    // loop it runs inside. A failed QCOMPARE returns from the lambda alone, so no reply is sent
    // and the check of SendAndWait fails as well.
    QTimer::singleShot(100, [&] {
        QCOMPARE(pty.ReadPending(), std::string("QZX\r\n"));
        pty.WriteMaster("A\r\n");
    });
    std::string strReply;
    QVERIFY(frame.m_link.SendAndWait("QZX\r\n", strReply));
    // The reply comes back without its line end: "A\r\n" on the line is "A" here.
    QCOMPARE(strReply, std::string("A"));
    // A tick every 5 ms over a wait of about 100 ms makes some 20. Asking for more than 5 leaves
    // room for a slow machine and still fails if the wait blocks the window.
    QVERIFY(nTicks > 5);

    // Nobody answers: the reply time-out ends the wait.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!frame.m_link.SendAndWait("QZX\r\n", strReply));
    // Only a lower bound is checked, as a busy machine may take longer. An immediate failure, such
    // as a write error, would not pass for a time-out.
    QVERIFY(timer.elapsed() >= 900);
    frame.CloseConsolePort();
}

void TstMainFrame::systemConsoleAskedBeforeOpening_data()
{
    // The columns are the button the question box answers with and the value OpenConsolePort and
    // ReopenPort must then return.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("opened");
    QTest::newRow("No") << DialogResult::No << 0;
    QTest::newRow("Yes") << DialogResult::Yes << 1;
}

void TstMainFrame::systemConsoleAskedBeforeOpening()
{
    QFETCH(int, answer);
    QFETCH(int, opened);
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CMainFrameFixture fx(MappedIni(pty.SlavePath()) + "[Other]\r\nlist seriell comm=1\r\n");
    fx.Create();
    CMainFrame &frame = fx.Frame();
    // The pty plays the kernel's console.
    frame.m_fnIsSystemConsole = [&](const std::string &strPath) { return strPath == pty.SlavePath(); };
    // Has to be set before opening, because the box is answered inside OpenConsolePort.
    fx.m_nBoxAnswer = answer;

    QCOMPARE(frame.OpenConsolePort(), opened);
    // The question only: a No is no failure to open.
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(fx.m_boxes[0].strText, std::string("Com1 is the system console. Open it anyway?"));
    // nType carries more than the set of buttons, so the other bits are masked off first.
    QCOMPARE(fx.m_boxes[0].nType & MsgBox::TypeMask, unsigned(MsgBox::YesNo));
    QCOMPARE(frame.m_port.GetState() != PORT_CLOSED, opened == 1);
    QVERIFY(frame.m_log.ScreenLog().find("Can't open") == std::string::npos);

    // A reopen of the same port in this run keeps the answer: asked once.
    frame.CloseConsolePort();
    std::string strReason;
    QCOMPARE(frame.ReopenPort(strReason), opened);
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(frame.m_port.GetState() != PORT_CLOSED, opened == 1);
    // After a No the reopen returns 0 and its reason names the system console; after a Yes it
    // returns 1 and the reason does not.
    QCOMPARE(strReason.find("system console") != std::string::npos, opened == 0);
    frame.CloseConsolePort();
}

void TstMainFrame::systemConsoleAskedBeforeReopening()
{
    // The port became the console while it was away: the reopen asks, a refusal is kept
    // until the user asks for the port again.
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CMainFrameFixture fx(MappedIni(pty.SlavePath()));
    fx.Create();
    CMainFrame &frame = fx.Frame();
    // The hook below reads this flag by reference, so setting it later turns the same path into
    // the console without changing the port's settings.
    bool bConsole = false;
    frame.m_fnIsSystemConsole = [&](const std::string &strPath) {
        return bConsole && strPath == pty.SlavePath();
    };
    QCOMPARE(frame.OpenConsolePort(), 1);
    QVERIFY(fx.m_boxes.empty());
    frame.CloseConsolePort();

    bConsole = true;
    fx.m_nBoxAnswer = DialogResult::No;
    std::string strReason;
    QCOMPARE(frame.ReopenPort(strReason), 0);
    QCOMPARE(fx.m_boxes.size(), size_t(1));
    QCOMPARE(frame.m_port.GetState(), int(PORT_CLOSED));
    QVERIFY2(strReason.find("system console") != std::string::npos, strReason.c_str());
    // The retry timer looks again each second: no new question.
    QCOMPARE(frame.ReopenPort(strReason), 0);
    QCOMPARE(fx.m_boxes.size(), size_t(1));

    // This drops the kept refusal. Without it the Yes set next would not be asked for, and the box
    // count would stay at 1.
    frame.OnReconnectNow();
    fx.m_nBoxAnswer = DialogResult::Yes;
    QCOMPARE(frame.ReopenPort(strReason), 1);
    QCOMPARE(fx.m_boxes.size(), size_t(2));
    frame.CloseConsolePort();
}

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// it.
QTEST_MAIN(TstMainFrame)
#include "tst_mainframe.moc"
