// The line and device the user picks reach the port, the status bar says what is in use,
// and the console fits the screen: the real main window against a pseudo-terminal.

#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"

#include "app/linkstatetext.h"
#include "app/logview/logedit.h"
#include "app/settingsdialog/propsheetsettings.h"
#include "app/widgets/elidedlabel.h"
#include "console/deviceconfigdlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs the settings dialog of the main window; pick() sets its controls before OK.
void RunSettings(CMainFrame &frame, const std::function<void(CPropSheetSettings &)> &pick)
{
    // The timer is queued before OnSettings() opens its modal sheet, so it fires inside the
    // sheet's own event loop. Without it OnSettings() would wait for a user. The captures by
    // reference hold because the sheet is closed before OnSettings() returns here.
    QTimer::singleShot(0, [&] {
        auto *pSheet = qobject_cast<CPropSheetSettings *>(QApplication::activeModalWidget());
        QVERIFY(pSheet);
        pick(*pSheet);
        pSheet->ButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    frame.OnSettings();
}

// Reads the line through a descriptor of its own, so a test sees what the port really set on the
// device and not what the program remembers. O_NOCTTY keeps the terminal from becoming the test's
// controlling terminal. If the open fails the result stays all zero, which matches no expected
// speed or flag.
termios LineOf(const std::string &strPath)
{
    termios tio{};
    const int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        tcgetattr(fd, &tio);
        ::close(fd);
    }
    return tio;
}

// One console run against a pseudo-terminal. The member order matters: fx needs the slave path for
// its settings file and device keeps to the same pty, so pty has to be built first, and it is
// destroyed last, after the window and the device.
struct CRun
{
    CPtyPair pty;
    CMainFrameFixture fx;
    CScriptedDevice device{pty};
    CTestScript script;
    // makeIni: the settings file's text, given the pty's path.
    explicit CRun(const std::function<std::string(const std::string &)> &makeIni)
        : fx(makeIni(pty.SlavePath()))
    {
    }
    CDeviceConfigDlg *Console() { return fx.Frame().m_pConsoleDlg; }
    // A script polls this before the dialog exists, hence the null check ahead of IsRunning().
    bool Running() { return Console() && Console()->IsRunning(); }
    QString Pane() { return fx.Frame().LinkPane()->FullText(); }
    void Run()
    {
        // The script starts first, because its steps have to run while RunConsole(0) is under way;
        // the tests read their results as soon as that call returns, so some step has to close the
        // console.
        script.Start();
        fx.Frame().RunConsole(0);
    }
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test then runs
// once per row. The tests that read the settings file destroy the window first, since that is when
// the program's values reach it.
class TstLinkSettings : public QObject
{
    Q_OBJECT
private slots:
    void linePageReachesTheLine();
    void linePageReachesTheFile();
    void driverTakenText_data();
    void driverTakenText();
    void driverReadBackKeepsTheSettings();
    void devicePickedInDialog();
    void devicesWrittenAndRemoved();
    void fileEditedDuringRun_data();
    void fileEditedDuringRun();
    void paneAndBusyState();
    void paneToolTipIsPlainText();
    void consoleFitsTheScreen_data();
    void consoleFitsTheScreen();
};

void TstLinkSettings::linePageReachesTheLine()
{
    CRun run(MappedIni);
    run.fx.Create();
    RunSettings(run.fx.Frame(), [](CPropSheetSettings &sheet) {
        sheet.TabWidget()->setCurrentIndex(2);
        CPageLine &line = sheet.m_pageLine;
        line.m_comboBaud.setEditText(QStringLiteral("115200"));
        // Parity, data bits and stop bits are picked by the value stored with the entry, so their
        // order in the list doesn't matter. The handshake below is picked by position, and that
        // position is also the number the port reports.
        line.m_comboParity.setCurrentIndex(line.m_comboParity.findData(int('E')));
        line.m_comboDataBits.setCurrentIndex(line.m_comboDataBits.findData(7));
        line.m_comboStopBits.setCurrentIndex(line.m_comboStopBits.findData(2));
        line.m_comboHandshake.setCurrentIndex(3);
    });
    // No console has run yet, so this is what the dialog handed to the port, untouched by anything
    // the driver gives back.
    QCOMPARE(run.fx.Frame().m_port.GetLineSettings(), std::string("115200,E,7,2"));
    QCOMPARE(run.fx.Frame().m_port.GetHandshake(), 3);

    // The next open configures the line so. A pty keeps speed, stop bits and flow
    // control; it forces eight data bits without parity (and the port reads the line
    // back when it opens), so those two are checked in the settings above only.
    termios tio{};
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            // Read while the console is live, before close() ends the run, so the flags are those
            // the open port is working with. The checks wait until the run is over.
            tio = LineOf(run.pty.SlavePath());
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QCOMPARE(cfgetospeed(&tio), speed_t(B115200));
    QVERIFY(tio.c_cflag & CSTOPB);
    // Handshake 3 combines both kinds, so hardware flow control and, in the next line, XON/XOFF in
    // both directions have to be on together.
    QVERIFY(tio.c_cflag & CRTSCTS);
    QVERIFY((tio.c_iflag & IXON) && (tio.c_iflag & IXOFF));
}

void TstLinkSettings::driverTakenText_data()
{
    // Each row holds what was asked for, what the driver reported, and the note made from the two.
    // The note starts with what is in use and then names the wanted values that were refused.
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("wantedHandshake");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<int>("takenHandshake");
    QTest::addColumn<QString>("text");
    // Nothing differs, so there is nothing to tell and the text is empty.
    QTest::newRow("all taken") << "115200,E,7,2" << 2 << "115200,E,7,2" << 2 << "";
    QTest::newRow("parity") << "115200,E,8,2" << 0 << "115200,N,8,2" << 0
                            << "8N2 \u2014 the driver does not take parity E";
    // Parity went from E to N and data bits from 7 to 8, so both are named. Rate and stop bits
    // agree: the rate is left out altogether, and the 2 shows up just as part of 8N2.
    QTest::newRow("parity and data bits (a pty)")
        << "115200,E,7,2" << 0 << "115200,N,8,2" << 0
        << "8N2 \u2014 the driver does not take parity E, 7 data bits";
    // The line itself was taken, so 8N1 isn't mentioned and the text speaks of the handshake
    // alone.
    QTest::newRow("handshake (Wine)")
        << "57600,N,8,1" << 2 << "57600,N,8,1" << 0 << "no handshake \u2014 the driver does not take RTS/CTS";
    // Here the rate differs as well, so the value in use, 230400, leads the text and the refused
    // 250000 gets its unit, baud.
    QTest::newRow("rate and stop bits")
        << "250000,N,8,2" << 0 << "230400,N,8,1" << 0
        << "230400 8N1 \u2014 the driver does not take 250000 baud, 2 stop bits";
    // "fast" can't be read as line settings, so there is nothing to compare and no note is made,
    // even though the driver did report a line.
    QTest::newRow("unreadable") << "fast" << 0 << "57600,N,8,1" << 0 << "";
}

void TstLinkSettings::driverTakenText()
{
    QFETCH(QString, wanted);
    QFETCH(int, wantedHandshake);
    QFETCH(QString, taken);
    QFETCH(int, takenHandshake);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(
                 DriverTakenText(wanted.toStdString(), wantedHandshake, taken.toStdString(), takenHandshake)),
             text);
}

void TstLinkSettings::driverReadBackKeepsTheSettings()
{
    // A pty takes neither parity nor seven data bits. The settings stay what the user
    // chose, in the program and in the file; the pane and the log say what the driver took.
    CRun run([](const std::string &strPty) {
        return "[COM]\r\nPort=1\r\nInit=115200,E,7,2\r\n[Devices]\r\nCom1=" + strPty + "\r\n";
    });
    run.fx.Create();
    CMainFrame &frame = run.fx.Frame();
    // Both switches are set before the run, so that the note, an information line, is logged and
    // also reaches the log window that is read below.
    frame.m_log.SetLogAddInfos(1);
    frame.m_log.SetLogOnScreen(1);
    const std::string strNote = "8N2 \u2014 the driver does not take parity E, 7 data bits";
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            // While the console runs, the note stands between the usual pane text and the "console
            // open" ending.
            QVERIFY2(
                run.Pane().endsWith(QString::fromStdString(" \u00B7 " + strNote + " \u00B7 console open")),
                qPrintable(run.Pane()));
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    // The driver took 8N2, yet the port still holds E,7,2: what was read back must not replace the
    // user's choice, or the next save would lose it.
    QCOMPARE(frame.m_port.GetLineSettings(), std::string("115200,E,7,2"));
    // With the console closed its ending is gone, but the note about the last open stays.
    QVERIFY2(run.Pane().endsWith(QString::fromStdString(" \u00B7 " + strNote)), qPrintable(run.Pane()));
    // Brings lines still waiting for the window into it, so that the text read next is complete.
    frame.FlushScreenLog();
    const std::string strLog = frame.m_wndLog->toPlainText().toStdString();
    const size_t nAt = strLog.find(strNote);
    QVERIFY2(nAt != std::string::npos, strLog.c_str());
    // Searching again from just behind the first hit proves the note was logged once and not
    // repeated on closing.
    QVERIFY2(strLog.find(strNote, nAt + 1) == std::string::npos, strLog.c_str());
    // Destroying the window writes the file, so this has to come before ReadIni().
    run.fx.Destroy();
    const std::string strFile = run.fx.ReadIni();
    QVERIFY2(strFile.find("Init=115200,E,7,2\r\n") != std::string::npos, strFile.c_str());
}

void TstLinkSettings::linePageReachesTheFile()
{
    CMainFrameFixture fx("[COM]\r\nInit=57600,n,8,1\r\nHandshake=0\r\n");
    fx.Create();
    RunSettings(fx.Frame(), [](CPropSheetSettings &sheet) {
        sheet.TabWidget()->setCurrentIndex(2);
        sheet.m_pageLine.m_comboBaud.setEditText(QStringLiteral("115200"));
        // Chosen by position: entry 1 is even parity, entry 0 below is seven data bits. Stop bits
        // aren't touched and keep the 1 from the file, which gives 115200,E,7,1.
        sheet.m_pageLine.m_comboParity.setCurrentIndex(1);
        sheet.m_pageLine.m_comboDataBits.setCurrentIndex(0);
        sheet.m_pageLine.m_comboHandshake.setCurrentIndex(2);
    });
    fx.Destroy();
    const std::string strFile = fx.ReadIni();
    QVERIFY2(strFile.find("Init=115200,E,7,1\r\n") != std::string::npos, strFile.c_str());
    QVERIFY2(strFile.find("Handshake=2\r\n") != std::string::npos, strFile.c_str());
}

void TstLinkSettings::devicePickedInDialog()
{
    // Com2 has no mapping; the path typed for it is what the next console opens.
    CRun run([](const std::string &) { return std::string("[COM]\r\nPort=1\r\n"); });
    run.fx.Create();
    RunSettings(run.fx.Frame(), [&](CPropSheetSettings &sheet) {
        // The index counts from zero, so 1 is Com2. With no mapping in the file the device box
        // offers that port's default, /dev/ttyS1.
        sheet.m_pageSet.m_comboPort.setCurrentIndex(1);
        QCOMPARE(sheet.m_pageSet.m_comboDevice.currentText(), QStringLiteral("/dev/ttyS1"));
        sheet.m_pageSet.m_comboDevice.setEditText(QString::fromStdString(run.pty.SlavePath()));
        // The label may follow the typed text with a delay, so it is polled with the event loop
        // running and not compared once.
        QTRY_COMPARE(sheet.m_pageSet.m_labelDevice.FullText(),
                     QString::fromStdString(run.pty.SlavePath()) + QStringLiteral(" - present"));
    });
    QCOMPARE(run.fx.Frame().m_port.GetPortIndex(), 1);
    run.script.Then(
        "console live on the typed device", [&] { return run.Running(); }, [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    // The scripted device sits at the other end of the pty, so a first request arriving there
    // proves that the typed path was the one opened.
    QCOMPARE(run.device.m_requests.front(), std::string("\xA5"));
}

void TstLinkSettings::devicesWrittenAndRemoved()
{
    CMainFrameFixture fx("; by hand\r\n[Devices]\r\nCom1=/dev/ttyUSB0\r\nCom3=/dev/ttyACM0\r\nMine=x\r\n"
                         "[Elsewhere]\r\nkey=1\r\n");
    fx.Create();
    RunSettings(fx.Frame(), [](CPropSheetSettings &sheet) {
        CPageSetDlg &page = sheet.m_pageSet;
        // Com1's device is changed first and the port switched afterwards, so the edit for Com1
        // has to outlast the switch. Going back to the default shows up in the file as the key
        // being removed.
        page.m_comboDevice.setCurrentIndex(0); // Com1: the default
        page.m_comboPort.setCurrentIndex(1);
        page.m_comboDevice.setEditText(QStringLiteral("/dev/rfcomm0"));
    });
    // Cancel stores nothing.
    QTimer::singleShot(0, [] {
        // The same timer trick as in RunSettings(), but ending in reject() after an edit, so that
        // a stored value would show up as "cancelled" in the file.
        auto *pSheet = qobject_cast<CPropSheetSettings *>(QApplication::activeModalWidget());
        QVERIFY(pSheet);
        pSheet->m_pageSet.m_comboDevice.setEditText(QStringLiteral("/dev/cancelled"));
        pSheet->reject();
    });
    fx.Frame().OnSettings();
    fx.Destroy();
    const std::string strFile = fx.ReadIni();
    // rfind() with position 0 can match at the very start alone, so this is a "begins with" check.
    // The hand-written comment, Com3, the unknown key Mine and the next section keep their places;
    // Com1 is gone and Com2 is added at the end of its section.
    QVERIFY2(strFile.rfind("; by hand\r\n[Devices]\r\nCom3=/dev/ttyACM0\r\nMine=x\r\nCom2=/dev/rfcomm0\r\n"
                           "[Elsewhere]\r\nkey=1\r\n",
                           0) == 0,
             strFile.c_str());
    QVERIFY(strFile.find("Com1") == std::string::npos);
    QVERIFY(strFile.find("cancelled") == std::string::npos);
}

void TstLinkSettings::fileEditedDuringRun_data()
{
    QTest::addColumn<QString>("edited");     // the file's [Other] section while the program runs
    QTest::addColumn<int>("letterSize");     // set in the program; 0: left
    QTest::addColumn<QString>("lettersize"); // the key at exit
    QTest::addColumn<QString>("logAdd");

    // The program never changed the letter size after loading it, so the 25 typed into the file
    // meanwhile survives the exit.
    QTest::newRow("edit kept") << "Lettersize=25\r\nLog add infos=0" << 0 << "25"
                               << "0";
    // Both sides changed the size: the program's 12 beats the file's 25. The log key was changed
    // in the file alone and keeps its 0.
    QTest::newRow("program's change wins") << "Lettersize=25\r\nLog add infos=0" << 12 << "12"
                                           << "0";
    // The file still says 99 while the program works with 30, so the value in use replaces the one
    // it couldn't use.
    QTest::newRow("nothing edited") << "Lettersize=99\r\nLog add infos=1" << 0 << "30"
                                    << "1";
    // An emptied key doesn't count as an edit to keep; the program's 30 is written into it.
    QTest::newRow("key emptied") << "Lettersize=\r\nLog add infos=1" << 0 << "30"
                                 << "1";
}

void TstLinkSettings::fileEditedDuringRun()
{
    QFETCH(QString, edited);
    QFETCH(int, letterSize);
    QFETCH(QString, lettersize);
    QFETCH(QString, logAdd);
    CMainFrameFixture fx(
        "[COM]\r\nPort=2\r\nInit=9600,n,8,1\r\n[Other]\r\nLettersize=99\r\nLog add infos=1\r\n");
    fx.Create();
    // 99 isn't accepted as a letter size; the program falls back to 30. This is the starting value
    // that the rows expecting 30 rely on.
    QCOMPARE(fx.Frame().m_nLetterSize, 30);
    // A zero-based index again: 4 is written as Port=5 and has to win over the Port=7 put into the
    // file below.
    fx.Frame().m_port.SetPortIndex(4);
    if (letterSize)
        fx.Frame().m_nLetterSize = letterSize;
    {
        // The block closes the file, and so flushes the edit to disk, before Destroy() reads and
        // rewrites it.
        QFile file(QString::fromStdString(fx.IniPath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[COM]\r\nPort=7\r\nInit=19200,e,7,1\r\n[Other]\r\n" + edited.toUtf8() + "\r\n");
    }
    fx.Destroy();
    const std::string strFile = fx.ReadIni();
    // The line end is part of the search, so that Port=5 can't be found in a longer value such as
    // Port=57.
    const auto has = [&](const QString &strLine) {
        return strFile.find((strLine + QStringLiteral("\r\n")).toStdString()) != std::string::npos;
    };
    QVERIFY2(has(QStringLiteral("Port=5")), strFile.c_str());           // changed in the program
    QVERIFY2(has(QStringLiteral("Init=19200,e,7,1")), strFile.c_str()); // edited in the file
    QVERIFY2(has(QStringLiteral("Lettersize=") + lettersize), strFile.c_str());
    QVERIFY2(has(QStringLiteral("Log add infos=") + logAdd), strFile.c_str());
    QVERIFY2(has(QStringLiteral("Handshake=0")), strFile.c_str()); // missing: written
}

void TstLinkSettings::paneToolTipIsPlainText()
{
    // A program folder whose name reads as markup: the tool tip shows the path as it is.
    CMainFrameFixture fx({}, false, QStringLiteral("<b>bold&amp;"));
    // Checks the premise: if Qt didn't take this path for markup, the test would pass without
    // showing anything.
    QVERIFY2(Qt::mightBeRichText(QString::fromStdString(fx.IniPath())), fx.IniPath().c_str());
    fx.Create();
    QTextDocument doc;
    doc.setHtml(fx.Frame().LinkPane()->toolTip());
    QCOMPARE(doc.toPlainText().split(QLatin1Char('\n')).value(1), QString::fromStdString(fx.IniPath()));
}

void TstLinkSettings::paneAndBusyState()
{
    CRun run([](const std::string &strPty) {
        return "[COM]\r\nPort=1\r\nHandshake=2\r\nInit=19200,n,8,2\r\n[Devices]\r\nCom1=" + strPty + "\r\n";
    });
    run.fx.Create();
    const QString strIdle = QStringLiteral("Com1 \u2192 %1 \u00B7 19200 8N2 \u00B7 RTS/CTS")
                                .arg(QString::fromStdString(run.pty.SlavePath()));
    QCOMPARE(run.Pane(), strIdle);
    QCOMPARE(run.fx.Frame().LinkPane()->toolTip(),
             strIdle + QLatin1Char('\n') + QString::fromStdString(run.fx.IniPath()));

    // A device that answers only the third exit command keeps the handshake going for
    // seconds: the window says so and shows it is busy.
    run.device.m_bAnswerSwitch = false;
    // Counted from zero, so 2 means the third exit command is the first to get an answer.
    run.device.m_nAnswerExitFrom = 2;
    bool bBusySeen = false;
    run.script.Then(
        "handshake under way",
        [&] {
            return run.fx.Frame().statusBar()->currentMessage() ==
                   QStringLiteral("Connecting to Com1 \u2026");
        },
        [&] {
            // The cursor can be null, so it is tested before its shape. The result is kept in a
            // flag and checked after the run, which also catches a busy state that was never
            // reached.
            bBusySeen =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            // Once the console is live, the wait cursor and the message must both be gone; a
            // cursor left behind would cover the whole application.
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(run.fx.Frame().statusBar()->currentMessage().isEmpty());
            QCOMPARE(run.Pane(), strIdle + QStringLiteral(" \u00B7 console open"));
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(bBusySeen);
    QCOMPARE(run.Pane(), strIdle);

    RunSettings(run.fx.Frame(), [](CPropSheetSettings &sheet) {
        sheet.TabWidget()->setCurrentIndex(2);
        sheet.m_pageLine.m_comboHandshake.setCurrentIndex(0);
    });
    // No console is open here, so the pane has to follow the settings dialog by itself.
    QVERIFY(run.Pane().endsWith(QStringLiteral("19200 8N2 \u00B7 no handshake")));
}

void TstLinkSettings::consoleFitsTheScreen_data()
{
    // The offscreen screen is 800 x 800; at 2x that is 400 x 400 for the program.
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("letterSize");
    QTest::addColumn<int>("used");
    QTest::newRow("1x, fits") << 1 << 18 << 18;
    QTest::newRow("1x, letter size 30") << 1 << 30 << 19;
    QTest::newRow("2x, default size") << 2 << 18 << 9;
}

void TstLinkSettings::consoleFitsTheScreen()
{
    QFETCH(int, scale);
    QFETCH(int, letterSize);
    QFETCH(int, used);
    // Qt reads the scale factor when the application starts, so a row with another scale can't be
    // tested in this process. In the child the scale matches, and it goes on past this block.
    if (qRound(QGuiApplication::primaryScreen()->devicePixelRatio()) != scale) {
        // This scale needs a process of its own.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        child.setProcessEnvironment(env);
        // Qt Test takes "function:row" as an argument, so the child runs just the current row of
        // this test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("consoleFitsTheScreen:") + QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        // The child's own report becomes the failure message here, since its checks can't fail
        // this process directly.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
        return;
    }
    // Confirms the screen the expected sizes are based on: 800 x 800 at 1x and 400 x 400 at 2x.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(800, 800) / scale);
    CRun run([letterSize](const std::string &strPty) {
        return MappedIni(strPty) + "[Other]\r\nLettersize=" + std::to_string(letterSize) + "\r\n";
    });
    run.fx.Create();
    QCOMPARE(run.fx.Frame().m_nLetterSize, letterSize);
    run.device.m_strSizeAnswer = "AQZR1640";
    run.script.Then(
        "console live", [&] { return run.Running(); },
        [&] {
            CDeviceConfigDlg *pDlg = run.Console();
            // The cell is as wide as the letter size in use: 30 shrinks to 19 on the full screen,
            // and 18 to 9 when the scale halves it.
            QCOMPARE(pDlg->Grid().m_nCellWidth, used);
            const QRect rcScreen = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY(pDlg->width() <= rcScreen.width());
            // The dialog's height doesn't include its title bar, so the caption is added before
            // comparing with the screen.
            QVERIFY(pDlg->height() + GRID_CAPTION_HEIGHT <= rcScreen.height());
            // The pane mentions the size when it had to be reduced; with 18 used as chosen it ends
            // with "console open".
            if (used != letterSize)
                QVERIFY2(run.Pane().endsWith(QStringLiteral("letter size %1 to fit the screen").arg(used)),
                         qPrintable(run.Pane()));
            else
                QVERIFY(run.Pane().endsWith(QStringLiteral("console open")));
            pDlg->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    // The chosen size stays the setting; only that run was smaller.
    QCOMPARE(run.fx.Frame().m_nLetterSize, letterSize);
}

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(TstLinkSettings)
#include "tst_linksettings.moc"
