// The scripted run of the real program, `tolvane --run`, against the simulated device on
// a pty, with no display: exit status, the error stream, the JUnit report, the log file.

#include "devicesim.h"
#include "serialserver_fixture.h"
#include "testfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// What one finished run left behind, as filled in by Run().
struct CRunOutput
{
    // Stays -1 if the program did not start or had to be killed, and becomes -2 if it crashed. The
    // tests expect 0 to 3, so neither can pass for a real status.
    int nExit = -1;
    QString strErr;
};

// The report's required structure: a suite with name and counts, each case with name and
// classname, a failure or error with its message.
struct CReport
{
    bool bValid = false;
    QString strSuite;
    // -1 tells a report without a testsuite element from one that counts 0.
    int nTests = -1, nFailures = -1, nErrors = -1;
    // Counted from the testcase elements, to be held against the count the suite claims.
    int nCases = 0;
    QStringList failures; // message, then the text, of each failure or error
};

// Reads the report in one pass. The flags for cases and messages start true and one bad element
// clears them for good; the suite's flag starts false, so a report without a suite is not valid.
CReport ReadReport(const QString &strPath)
{
    CReport report;
    QXmlStreamReader xml(ReadFile(strPath));
    bool bCasesNamed = true, bMessages = true, bSuite = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"testsuite") {
            bSuite = a.hasAttribute(QStringLiteral("name")) && a.hasAttribute(QStringLiteral("tests"));
            report.strSuite = a.value(QStringLiteral("name")).toString();
            report.nTests = a.value(QStringLiteral("tests")).toInt();
            // A missing failures or errors attribute reads as 0, since an empty value converts to
            // 0; only name and tests are required above.
            report.nFailures = a.value(QStringLiteral("failures")).toInt();
            report.nErrors = a.value(QStringLiteral("errors")).toInt();
        } else if (xml.name() == u"testcase") {
            ++report.nCases;
            bCasesNamed = bCasesNamed && !a.value(QStringLiteral("name")).isEmpty() &&
                          !a.value(QStringLiteral("classname")).isEmpty();
        } else if (xml.name() == u"failure" || xml.name() == u"error") {
            bMessages = bMessages && a.hasAttribute(QStringLiteral("message"));
            // readElementText() moves the reader on to the closing tag; the attributes were copied
            // before that. A child element inside the failure would raise a reader error, and so
            // make the report invalid.
            report.failures << a.value(QStringLiteral("message")).toString() << xml.readElementText();
        }
    }
    // A suite with tests="3" but two testcase elements is refused here, as is XML that breaks off
    // early.
    report.bValid = !xml.hasError() && bSuite && bCasesNamed && bMessages && report.nTests == report.nCases;
    return report;
}

} // namespace

// Each test runs the program as a child process and judges it by what it leaves: exit status,
// error stream, report and log. The statuses expected are 0 for a passed run, 1 for a failed check
// or the time limit, 2 for a port that can't be opened or is lost, 3 for a bad script, command
// line or settings file.
class TstScriptRun : public QObject
{
    Q_OBJECT

private slots:
    void setsAValueAndChecksIt();
    void failedCheck();
    void missingPort();
    void badScriptOrCommandLine_data();
    void badScriptOrCommandLine();
    void linkLostMidRun();
    void timeLimit();
    void twoStationsAtOnce();
    void deviceResetsMidRun_data();
    void deviceResetsMidRun();
    void serverLostMidRun_data();
    void serverLostMidRun();

private:
    void Start(QProcess &process, const QStringList &args);
    CRunOutput Run(const QStringList &args, const QString &strScript = {}, const QByteArray &script = {});
    static QString IniFor(const QTemporaryDir &dir, const std::string &strDevice);
    // One folder for the whole test object, also the program's working directory. Files stay from
    // one test or data row to the next, so a file used as a signal must be removed before it is
    // waited for.
    QTemporaryDir m_dir;
};

// Tests that name their port with --device pass a path here that does not exist, so a run that
// took its port from the file by mistake would fail to open it.
QString TstScriptRun::IniFor(const QTemporaryDir &dir, const std::string &strDevice)
{
    // Com2 is the port: the line settings and the port come from the file.
    const QString strPath = dir.filePath(QStringLiteral("station.ini"));
    WriteFile(strPath,
              QByteArray("; station 4\r\n[COM]\r\nPort=2\r\nInit=57600,N,8,1\r\n[Devices]\r\nCom2=") +
                  QByteArray::fromStdString(strDevice) + "\r\n");
    return strPath;
}

// Starts the program and returns at once, for tests that must act while it runs; Run() adds the
// waiting.
void TstScriptRun::Start(QProcess &process, const QStringList &args)
{
    // Lets scripts, logs, reports and the "ready" file be named without a path, both on the
    // command line and inside the scripts.
    process.setWorkingDirectory(m_dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TOLVANE_EXE), args);
}

// Writes the script if a name is given, runs the program to its end and collects the result. Data
// rows whose command line is refused get their script file too, so a missing file can't be the
// cause.
CRunOutput TstScriptRun::Run(const QStringList &args, const QString &strScript, const QByteArray &script)
{
    if (!strScript.isEmpty())
        WriteFile(m_dir.filePath(strScript), script);
    QProcess process;
    Start(process, args);
    CRunOutput output;
    // The program gets two minutes. After a kill it is waited for again, so that the QProcess is
    // not destroyed with its child still running, and the output goes back with nExit at -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return output;
    }
    // exitCode() means nothing after a crash, so a crash gets a value of its own.
    output.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    output.strErr = QString::fromUtf8(process.readAllStandardError());
    return output;
}

void TstScriptRun::setsAValueAndChecksIt()
{
    CDeviceSim sim{CDeviceOptions{}};
    QVERIFY(sim.OpenPty() && sim.Start());
    const QString strIni = IniFor(m_dir, sim.SlavePath());
    // Kept to show after the run that the program did not write to its settings file.
    const QByteArray ini = ReadFile(strIni);
    const QByteArray script = "-- Contrast from 50 to 60\n"
                              "local row = device.wait_text('Brightness')\n"
                              "device.press('Down')\n"
                              "device.keys('Right Right')\n"
                              "device.idle()\n"
                              "expect_text(row + 1, 'Contrast')\n"
                              "expect_text(row + 1, '60')\n"
                              "check(device.cell(row + 1, 3).bg == 0x5555FF, 'Contrast is selected')\n"
                              "log('contrast set')\n";
    const CRunOutput out =
        Run({"--run", "contrast.lua", "--ini", strIni, "--log", "run.log", "--junit", "run.xml"},
            "contrast.lua", script);
    QCOMPARE(out.strErr, QString());
    QCOMPARE(out.nExit, 0);

    const CReport report = ReadReport(m_dir.filePath("run.xml"));
    QVERIFY(report.bValid);
    QCOMPARE(report.strSuite, QStringLiteral("contrast.lua"));
    // The two expect_text calls and the check are counted; wait_text and log are not.
    QCOMPARE(report.nTests, 3);
    QCOMPARE(report.nFailures, 0);
    QCOMPARE(report.nErrors, 0);

    const QByteArray log = ReadFile(m_dir.filePath("run.log"));
    QVERIFY(log.contains("Script:contrast set\r\n"));
    QCOMPARE(log.count("Tx:QZK"), 6);    // three keys, each pressed and released
    QVERIFY(log.contains("Tx:QZX\r\n")); // the closing sequence
    QCOMPARE(ReadFile(strIni), ini);     // only read
    // The program may be gone before the simulator's side has handled the closing sequence, so its
    // state is waited for, not read once.
    QVERIFY(QTest::qWaitFor([&] { return !sim.IsConsoleActive(); }, 10000));
    sim.Stop();
}

void TstScriptRun::failedCheck()
{
    CDeviceSim sim{CDeviceOptions{}};
    QVERIFY(sim.OpenPty() && sim.Start());
    // Right is pressed once before the check and row 3 then reads 75, so expecting 70 fails on
    // purpose. The check after it must still run.
    const CRunOutput out = Run({"--run", "fail.lua", "--device", QString::fromStdString(sim.SlavePath()),
                                "--ini", IniFor(m_dir, "/nonexistent"), "--junit", "fail.xml"},
                               "fail.lua",
                               "device.wait_text('Brightness')\n"
                               "device.press('Right')\n"
                               "device.idle()\n"
                               "expect_text(3, '70')\n"
                               "check(true, 'goes on')\n");
    QCOMPARE(out.nExit, 1);
    QCOMPARE(out.strErr, QStringLiteral("fail.lua:4: expected \"70\" on row 3, found "
                                        "\"  Brightness                        75\"\n"));
    const CReport report = ReadReport(m_dir.filePath("fail.xml"));
    QVERIFY(report.bValid);
    // Both checks are counted, so the failed one did not end the script.
    QCOMPARE(report.nTests, 2);
    QCOMPARE(report.nFailures, 1);
    // One failure gives two entries: the message, then the text.
    QCOMPARE(report.failures.size(), 2);
    QVERIFY(report.failures[0].startsWith("expected \"70\" on row 3"));
    // The text holds a picture of the screen with numbered rows, here at full width with the
    // blanks at the end that the message leaves out.
    QVERIFY2(report.failures[1].contains(" 3 |  Brightness                        75  |"),
             qPrintable(report.failures[1]));
    sim.Stop();
}

void TstScriptRun::missingPort()
{
    // The script alone would pass, so status 2 can only come from the port. "Com2" in the message
    // comes from Port=2 in the settings file.
    const CRunOutput out =
        Run({"--run", "any.lua", "--ini", IniFor(m_dir, "/nonexistent/ttyX"), "--junit", "x.xml"}, "any.lua",
            "check(true)\n");
    QCOMPARE(out.nExit, 2);
    QVERIFY2(out.strErr.startsWith("any.lua: Can't open Com2 ! /nonexistent/ttyX: "), qPrintable(out.strErr));
    QCOMPARE(out.strErr.count('\n'), 1);
    const CReport report = ReadReport(m_dir.filePath("x.xml"));
    QVERIFY(report.bValid);
    // A port that won't open is counted as an error, not as a failed check, and the report is
    // written all the same.
    QCOMPARE(report.nErrors, 1);
}

void TstScriptRun::badScriptOrCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("script"); // written as s.lua
    QTest::addColumn<QString>("error");     // how the error line begins

    QTest::newRow("syntax error") << QStringList{"--run", "s.lua", "--device", "/nonexistent"}
                                  << QByteArray("check(true)\ndevice.press(\n") << "s.lua:3:";
    // The test adds "--log bad.log" to each row, so --run is followed by another option here,
    // which must not be taken for the script's name.
    QTest::newRow("no script") << QStringList{"--run"} << QByteArray() << "tolvane: --run needs a value";
    QTest::newRow("port and device") << QStringList{"--run", "s.lua", "--port", "2", "--device", "/dev/null"}
                                     << QByteArray() << "tolvane: --port and --device";
    QTest::newRow("bad port") << QStringList{"--run", "s.lua", "--port", "two"} << QByteArray()
                              << "tolvane: --port wants a port number";
    // Unlike the option after --run above, -1 is taken as the value and refused for what it is.
    QTest::newRow("bad time-out") << QStringList{"--run", "s.lua", "--timeout", "-1"} << QByteArray()
                                  << "tolvane: --timeout wants";
    QTest::newRow("unknown option") << QStringList{"--run", "s.lua", "--baud", "9600"} << QByteArray()
                                    << "tolvane: unknown option \"--baud\"";
    // The prefix is the script's name here, where errors in the command line itself begin with the
    // program's name.
    QTest::newRow("settings file missing")
        << QStringList{"--run", "s.lua", "--ini", "none.ini"} << QByteArray()
        << "s.lua: the settings file none.ini does not exist";
}

void TstScriptRun::badScriptOrCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    CDeviceSim sim{CDeviceOptions{}};
    QVERIFY(sim.OpenPty() && sim.Start());
    // A syntax error is found once the port and handshake are done: give it the simulator.
    args.replaceInStrings(QStringLiteral("/nonexistent"), QString::fromStdString(sim.SlavePath()));
    // The operator changes args itself and returns it, so the log option is there in time for the
    // call.
    const CRunOutput out = Run(args << "--log"
                                    << "bad.log",
                               "s.lua", script);
    QCOMPARE(out.nExit, 3);
    QVERIFY2(out.strErr.startsWith(error), qPrintable(out.strErr));
    QCOMPARE(out.strErr.count('\n'), 1);
    sim.Stop();
}

void TstScriptRun::linkLostMidRun()
{
    CDeviceOptions options;
    options.m_nHangupAfter = 30; // lines from the PC: in the middle of the keys
    CDeviceSim sim{options};
    QVERIFY(sim.OpenPty() && sim.Start());
    // The loop sends 80 keys, each pressed and released, so 160 lines: far more than the 30 after
    // which the device hangs up.
    const CRunOutput out = Run({"--run", "many.lua", "--device", QString::fromStdString(sim.SlavePath()),
                                "--ini", IniFor(m_dir, "/nonexistent")},
                               "many.lua",
                               "device.wait_text('Brightness')\n"
                               "for i = 1, 40 do\n"
                               "  device.keys('Down Up')\n"
                               "end\n"
                               "check(true)\n");
    QCOMPARE(out.nExit, 2);
    QVERIFY2(out.strErr.startsWith("many.lua:3: Communication errors arised !"), qPrintable(out.strErr));
    QCOMPARE(out.strErr.count('\n'), 1);
    sim.Stop();
}

void TstScriptRun::timeLimit()
{
    CDeviceSim sim{CDeviceOptions{}};
    QVERIFY(sim.OpenPty() && sim.Start());
    const CRunOutput out =
        Run({"--run", "slow.lua", "--device", QString::fromStdString(sim.SlavePath()), "--ini",
             IniFor(m_dir, "/nonexistent"), "--timeout", "1.5"},
            "slow.lua", "device.wait_text('Brightness')\n\ndevice.wait_text('never', 600000)\n");
    // Running out of time has the status of a failed check, not that of a lost link.
    QCOMPARE(out.nExit, 1);
    QCOMPARE(out.strErr, QStringLiteral("slow.lua:3: the run's time limit ran out\n"));
    sim.Stop();
}

void TstScriptRun::twoStationsAtOnce()
{
    // One program per station, each on its own port, at the same time.
    CDeviceSim simA{CDeviceOptions{}}, simB{CDeviceOptions{}};
    QVERIFY(simA.OpenPty() && simA.Start() && simB.OpenPty() && simB.Start());
    const QByteArray script = "device.wait_text('Brightness')\n"
                              "for i = 1, 10 do device.keys('Right') end\n"
                              "device.idle()\n"
                              "expect_text(3, '100')\n";
    WriteFile(m_dir.filePath("station.lua"), script);
    QProcess a, b;
    // Both programs are started before either is waited for, so they overlap. They share the
    // script and the settings file, whose content is the same for both; port and log are each
    // one's own.
    for (auto [pProcess, pSim, pszName] : {std::tuple{&a, &simA, "a"}, std::tuple{&b, &simB, "b"}}) {
        pProcess->setWorkingDirectory(m_dir.path());
        pProcess->start(QStringLiteral(TOLVANE_EXE),
                        {"--run", "station.lua", "--device", QString::fromStdString(pSim->SlavePath()),
                         "--ini", IniFor(m_dir, "/nonexistent"), "--log", QString(pszName) + ".log"});
    }
    QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
    QCOMPARE(a.readAllStandardError(), QByteArray());
    QCOMPARE(b.readAllStandardError(), QByteArray());
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    // Ten keys, each pressed and released, make 20 lines; a key that went to the other station
    // would upset both counts.
    QCOMPARE(ReadFile(m_dir.filePath("a.log")).count("Tx:QZK"), 20);
    QCOMPARE(ReadFile(m_dir.filePath("b.log")).count("Tx:QZK"), 20);
    simA.Stop();
    simB.Stop();
}

void TstScriptRun::deviceResetsMidRun_data()
{
    QTest::addColumn<QByteArray>("iniLine"); // added to [COM]
    QTest::addColumn<QStringList>("extraArgs");
    QTest::addColumn<int>("exit");

    QTest::newRow("settings file") << QByteArray("Reconnect=1\r\n") << QStringList{} << 0;
    // The option must win over the file, which says 0 here.
    QTest::newRow("command line") << QByteArray("Reconnect=0\r\n") << QStringList{"--reconnect"} << 0;
    // With neither the setting nor the option, a lost device ends the run.
    QTest::newRow("off") << QByteArray() << QStringList{} << 2;
}

void TstScriptRun::deviceResetsMidRun()
{
    QFETCH(QByteArray, iniLine);
    QFETCH(QStringList, extraArgs);
    QFETCH(int, exit);
    // The port is a symbolic link, as udev makes them; the device behind it changes.
    QTemporaryDir dir;
    const std::string strLink = dir.filePath(QStringLiteral("ttyUSB0")).toStdString();
    auto pSim = std::make_unique<CDeviceSim>(CDeviceOptions{});
    QVERIFY(pSim->OpenPty() && pSim->Start());
    QVERIFY(::symlink(pSim->SlavePath().c_str(), strLink.c_str()) == 0);
    const QString strIni = dir.filePath(QStringLiteral("station.ini"));
    // The row's line has to stand before [Devices] to belong to [COM].
    WriteFile(strIni, "[COM]\r\nPort=1\r\n" + iniLine +
                          "[Devices]\r\nCom1=" + QByteArray::fromStdString(strLink) + "\r\n");
    // Keys change Contrast on the first device; the one that comes back shows it unchanged.
    WriteFile(m_dir.filePath("reset.lua"),
              "local row = device.wait_text('Brightness')\n"
              "local contrast = device.row(row + 1):match('Contrast.-%d+')\n"
              "device.keys('Down Right')\n"
              "device.idle()\n"
              "local changed = device.row(row + 1)\n"
              "io.open('ready', 'w'):close()\n"
              "local back = device.wait_text(contrast, 60000)\n"
              "check(device.reconnects() == 1, 'reconnects: ' .. device.reconnects())\n"
              "check(not changed:find(contrast, 1, true), 'the first device took keys')\n"
              "device.keys('Down Right')\n"
              "device.idle()\n"
              "check(device.row(back) == changed, 'the returned device takes keys')\n");
    // A "ready" left by an earlier row would end the wait below at once, and the device would be
    // unplugged too early.
    QFile::remove(m_dir.filePath("ready"));
    QProcess process;
    Start(process, QStringList{"--run", "reset.lua", "--ini", strIni, "--log", "reset.log"} + extraArgs);
    // The script writes "ready" once the keys have changed Contrast and the new row is noted, just
    // before it waits for the old value. Unplugging sooner could lose the keys instead.
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(m_dir.filePath("ready")); }, 60000),
             process.readAllStandardError().constData());

    // Unplugged: the link goes and every descriptor of the device side closes; then it
    // comes back on another pty behind the same link. The link goes first: once the run
    // lets go of the old pty, its number is the next new pty's, perhaps another program's.
    QVERIFY(::unlink(strLink.c_str()) == 0);
    // Destroying the simulator closes its side of the pty, which the program sees as a hang-up.
    pSim.reset();
    // A fresh simulator shows Contrast at its first value again. The old device no longer shows
    // that value, so the script's wait can only be met by the new one.
    auto pBack = std::make_unique<CDeviceSim>(CDeviceOptions{});
    QVERIFY(pBack->OpenPty() && pBack->Start());
    // The link is made last, when the simulator already runs, so the device can answer as soon as
    // its name is there.
    QVERIFY(::symlink(pBack->SlavePath().c_str(), strLink.c_str()) == 0);

    QVERIFY(process.waitForFinished(120000));
    const QString strErr = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exit);
    const QByteArray log = ReadFile(m_dir.filePath("reset.log"));
    if (exit == 0) {
        QCOMPARE(strErr, QString());
        QVERIFY2(log.contains("waiting for " + QByteArray::fromStdString(strLink) + " to return"),
                 log.constData());
        // Exactly one return: the link must not be lost and reopened a second time.
        QCOMPARE(log.count("Device returned: "), 1);
        QVERIFY(QTest::qWaitFor([&] { return !pBack->IsConsoleActive(); }, 10000)); // it was told the end
    } else {
        QVERIFY2(strErr.startsWith("reset.lua:7: Communication errors arised !"), qPrintable(strErr));
        QVERIFY(!log.contains("Device returned"));
    }
}

void TstScriptRun::serverLostMidRun_data()
{
    QTest::addColumn<QStringList>("extraArgs");
    QTest::addColumn<int>("exit");
    QTest::newRow("reconnect") << QStringList{"--reconnect"} << 0;
    QTest::newRow("off") << QStringList{} << 2;
}

void TstScriptRun::serverLostMidRun()
{
    QFETCH(QStringList, extraArgs);
    QFETCH(int, exit);
    // The simulator stays behind the server; the server goes down and comes back.
    CDeviceSim sim{CDeviceOptions{}};
    QVERIFY(sim.OpenPty() && sim.Start());
    // The server holds the simulator's pty and the program reaches it over the network, so here
    // the connection is lost while the device itself stays up.
    CSerialServer server(sim.SlavePath());
    QVERIFY2(server.IsRunning(), server.ErrorText().c_str());
    // The program knows only this address, so the server has to come back at the same one.
    const std::string strUrl = server.Rfc2217Url();
    WriteFile(m_dir.filePath("net.lua"),
              "device.wait_text('Brightness')\n"
              "io.open('ready', 'w'):close()\n"
              "local n = 0\n"
              "while device.reconnects() == 0 and n < 600 do sleep(100) n = n + 1 end\n"
              "local row = device.wait_text('Brightness')\n"
              "device.press('Down')\n"
              "device.idle()\n"
              "check(device.reconnects() == 1, 'reconnects: ' .. device.reconnects())\n"
              "check(device.cell(row + 1, 3).bg == 0x5555FF, 'the returned device takes keys')\n");
    // deviceResetsMidRun uses the same file name in the same folder, so its file could be left
    // here as well as that of the row before.
    QFile::remove(m_dir.filePath("ready"));
    QProcess process;
    Start(process, QStringList{"--run", "net.lua", "--device", QString::fromStdString(strUrl), "--ini",
                               IniFor(m_dir, "/nonexistent"), "--log", "net.log"} +
                       extraArgs);
    // From "ready" on, the script polls device.reconnects(), giving up after 600 rounds; in that
    // case its check of the count fails and the run does not hang.
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(m_dir.filePath("ready")); }, 60000),
             process.readAllStandardError().constData());

    // Killed, as a power cut would: the connection goes with it. The run tries the server
    // once a second meanwhile, and is refused.
    server.Stop();
    if (exit == 0) {
        // The server is started again only after a refused attempt is in the log, which proves
        // that the program keeps trying past a failure.
        QVERIFY(QTest::qWaitFor(
            [&] { return ReadFile(m_dir.filePath("net.log")).contains("connection refused"); }, 60000));
        QVERIFY2(server.Start(), server.ErrorText().c_str());
    }

    QVERIFY(process.waitForFinished(120000));
    const QString strErr = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exit);
    const QByteArray log = ReadFile(m_dir.filePath("net.log"));
    if (exit == 0) {
        // Refused attempts belong in the log; a run that recovers leaves the error stream empty.
        QCOMPARE(strErr, QString());
        QVERIFY2(log.contains("waiting for " + QByteArray::fromStdString(strUrl) + " to return"),
                 log.constData());
        QCOMPARE(log.count("Device returned: "), 1);
    } else {
        QVERIFY2(strErr.startsWith("net.lua:4: Communication errors arised !"), qPrintable(strErr));
        QVERIFY2(strErr.contains(QString::fromStdString(strUrl)), qPrintable(strErr));
        QCOMPARE(strErr.count('\n'), 1);
        QVERIFY(!log.contains("Device returned"));
    }
}

// An application object without a GUI: the waits and the child processes have their event loop,
// and the test needs no display either.
QTEST_GUILESS_MAIN(TstScriptRun)
#include "tst_scriptrun.moc"
