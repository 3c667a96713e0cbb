// The tolvane-devsim executable: its options, its manual page, its exit status, and a PC
// talking to it through the printed path, the --link path and --device.

#include "devicetty.h"
#include "pcside_fixture.h"
#include "platform/linux/termiosconfig.h"

#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Runs the built executable as a child process and judges it by its output, exit status and link
// file. The last test instead calls the parsing code directly, without a process.
class TstDevsimCli : public QObject
{
    Q_OBJECT

private slots:
    void helpNamesEveryOption();
    void manPageListsTheOptionsOfHelp();
    void versionPrintsAndExits();
    void badOptions_data();
    void badOptions();
    void linkAndOnce();
    void terminateRemovesLink();
    void deviceWithSettings();
    void everyRateOfThePortIsPlayable();
};

namespace {

// Starts the simulator and returns the path from its first line, empty on failure.
QString StartSim(QProcess &process, const QStringList &args)
{
    // The process is left running for the caller, who has to end it or let the QProcess destructor
    // kill it. Only the first output line is consumed, so whatever the program prints later can
    // still be read from the same object.
    process.start(TOLVANE_DEVSIM_EXE, args);
    if (!process.waitForStarted() || !process.waitForReadyRead(3000))
        return {};
    QString strLine = QString::fromLocal8Bit(process.readLine()).trimmed();
    if (!strLine.startsWith("tolvane-devsim: device "))
        return {};
    // The path is the last word of the line, so this relies on a path without blanks.
    return strLine.section(' ', -1);
}

} // namespace

void TstDevsimCli::helpNamesEveryOption()
{
    QProcess process;
    process.start(TOLVANE_DEVSIM_EXE, {"--help"});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QByteArray help = process.readAllStandardOutput();
    for (const char *pOption : {"--link",
                                "--device",
                                "--settings",
                                "--lf",
                                "--once",
                                "--rows",
                                "--cols",
                                "--burst",
                                "--reply-timeout",
                                "--stats",
                                "--mute",
                                "--ignore-switch",
                                "--answer-exit-after",
                                "--size",
                                "--hangup-after",
                                "--stall",
                                "--garbage",
                                "--seed",
                                "--help",
                                "--version"})
        QVERIFY2(help.contains(pOption), pOption);
}

namespace {

// The options a text names as words of their own: "-h, --help" gives -h and --help.
QStringList OptionsIn(const QString &strText)
{
    // An option has to start the text or follow a blank or comma, so the hyphen inside a word such
    // as "time-out" does not count. The separator stays outside the captured group.
    static const QRegularExpression option(QStringLiteral("(?:^|[ ,])(--?[a-z][a-z-]*)"));
    QStringList options;
    for (auto it = option.globalMatch(strText); it.hasNext();)
        options << it.next().captured(1);
    return options;
}

} // namespace

void TstDevsimCli::manPageListsTheOptionsOfHelp()
{
    QProcess process;
    process.start(TOLVANE_DEVSIM_EXE, {"--help"});
    QVERIFY(process.waitForFinished());
    QSet<QString> help;
    // Option lines are told from the rest of the help by their indent of two blanks and a hyphen;
    // wrapped description lines do not match.
    for (const QString &strLine : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (strLine.startsWith(QStringLiteral("  -"))) {
            // The description after the gap of two blanks may mention other options.
            for (const QString &strOption : OptionsIn(strLine.trimmed().section(QStringLiteral("  "), 0, 0)))
                help << strOption;
        }
    // Makes sure the filter above found both long and short options before the sets are compared;
    // a changed help layout fails here with a clear cause.
    QVERIFY(help.contains("--link") && help.contains("-h"));

    // In the page each option heads a tagged paragraph: the line after ".TP".
    const QString strPage = QFINDTESTDATA("../../tools/devsim/tolvane-devsim.1");
    QFile page(strPage);
    QVERIFY2(page.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(strPage));
    const QStringList lines = QString::fromUtf8(page.readAll()).split('\n');
    QSet<QString> manual;
    // The bound i + 1 keeps the look at the following line inside the list.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QStringLiteral(".TP") || !lines[i + 1].startsWith(QStringLiteral(".B")))
            continue;
        // ".BI \-\-rows " N"" or ".BR \-h ", " \-\-help": drop the macro and the escapes.
        QString strTag = lines[i + 1].section(' ', 1).remove('\\').remove('"');
        // ".BR \-h ", " \-\-help" has become "-h ,  --help" by now, which yields both names.
        for (const QString &strOption : OptionsIn(strTag))
            manual << strOption;
    }

    // The difference is taken both ways, so an option added to only one of the two texts fails and
    // is named in the message.
    const QSet<QString> onlyHelp = help - manual;
    const QSet<QString> onlyPage = manual - help;
    QVERIFY2(onlyHelp.isEmpty(), qPrintable("not in the manual page: " + onlyHelp.values().join(' ')));
    QVERIFY2(onlyPage.isEmpty(), qPrintable("not in --help: " + onlyPage.values().join(' ')));
}

void TstDevsimCli::versionPrintsAndExits()
{
    QProcess process;
    // A valid option in front shows that --version still prints and exits instead of starting a
    // device.
    process.start(TOLVANE_DEVSIM_EXE, {"--rows", "12", "--version"});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    const QString strOut = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(QRegularExpression(QStringLiteral("^tolvane-devsim \\d+\\.\\d+(\\.\\d+)*\n$"))
                 .match(strOut)
                 .hasMatch(),
             qPrintable(strOut));
}

void TstDevsimCli::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // what the message must mention
    QTest::newRow("unknown") << QStringList{"--bogus"} << "--bogus";
    QTest::newRow("rows too few") << QStringList{"--rows", "7"} << "--rows";
    QTest::newRow("cols too many") << QStringList{"--cols=100"} << "--cols";
    QTest::newRow("rows not a number") << QStringList{"--rows", "12x"} << "--rows";
    QTest::newRow("value missing") << QStringList{"--hangup-after"} << "--hangup-after";
    QTest::newRow("garbage rate above 1") << QStringList{"--garbage", "1.5"} << "--garbage";
    QTest::newRow("flag with a value") << QStringList{"--mute=1"} << "--mute";
    QTest::newRow("settings without device") << QStringList{"--settings", "9600,n,8,1"} << "--device";
    // A device is given here so that the settings themselves are what gets refused, not the lack
    // of --device. The same holds for the baud row, whose 12345 is a number but no accepted rate.
    QTest::newRow("bad parity") << QStringList{"--device", "/dev/null", "--settings", "9600,x,8,1"}
                                << "parity";
    QTest::newRow("bad baud") << QStringList{"--device", "/dev/null", "--settings", "12345,n,8,1"} << "baud";
    QTest::newRow("link with device") << QStringList{"--device", "/dev/null", "--link", "/tmp/x"} << "--link";
    QTest::newRow("exit count 0") << QStringList{"--answer-exit-after", "0"} << "--answer-exit-after";
}

void TstDevsimCli::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    QProcess process;
    process.start(TOLVANE_DEVSIM_EXE, args);
    QVERIFY(process.waitForFinished());
    // A refused command line has its own exit status, 2, and its message goes to standard error.
    // Standard output stays empty, so a script that waits for the device line there cannot mistake
    // an error for a path.
    QCOMPARE(process.exitCode(), 2);
    QByteArray message = process.readAllStandardError();
    QVERIFY2(message.contains(named.toUtf8()), message.constData());
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TstDevsimCli::linkAndOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strLink = dir.filePath("dev");
    QProcess process;
    QString strPath = StartSim(process, {"--link", strLink, "--once", "--stats"});
    QVERIFY(strPath.startsWith("/dev/pts/"));
    // The link must lead to the very pty named in the printed line, so both ways in reach the same
    // device.
    QCOMPARE(QFileInfo(strLink).symLinkTarget(), strPath);

    CPcSide pc;
    QVERIFY(pc.Open(strLink.toStdString()));
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    // ReadScreen answers each line with A, which the "misses 0" check on the statistics below
    // depends on.
    QVERIFY(!pc.ReadScreen().empty());
    pc.WriteLine("QZX");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
    QVERIFY(process.waitForFinished(3000)); // --once: the run is over
    QCOMPARE(process.exitCode(), 0);
    // Both checks are needed: exists() follows the link and would also be false for one left
    // behind that points to a vanished pty, which isSymLink() still sees.
    QVERIFY(!QFileInfo::exists(strLink) && !QFileInfo(strLink).isSymLink());
    QByteArray stats = process.readAllStandardOutput();
    QVERIFY2(stats.contains("misses 0") && stats.contains("median"), stats.constData());
}

void TstDevsimCli::terminateRemovesLink()
{
    QTemporaryDir dir;
    const QString strLink = dir.filePath("dev");
    QProcess process;
    QVERIFY(!StartSim(process, {"--link", strLink}).isEmpty());
    QVERIFY(QFileInfo(strLink).isSymLink());
    process.terminate(); // SIGTERM
    QVERIFY(process.waitForFinished(3000));
    // A process killed by an unhandled SIGTERM would report CrashExit, so a normal exit with
    // status 0 shows that the program caught the signal and shut down by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QFileInfo(strLink).isSymLink());
}

void TstDevsimCli::deviceWithSettings()
{
    // The test's own pty stands in for a USB adapter; the PC is its master.
    int nMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(nMaster >= 0);
    // The slave side cannot be opened until the master has been granted and unlocked, so this
    // comes before the simulator starts.
    QVERIFY(::grantpt(nMaster) == 0 && ::unlockpt(nMaster) == 0);
    // ptsname returns a static buffer, which is copied into the QString at once.
    const QString strSlave = QString::fromLocal8Bit(::ptsname(nMaster));
    CPcSide pc;
    // From here the descriptor belongs to pc, whose destructor closes it; closing nMaster here as
    // well would close it twice. As pc is declared before process, the master stays open until the
    // child is gone.
    pc.Adopt(nMaster);
    QProcess process;
    // With --device the first line names the given device itself, not a new pty.
    QCOMPARE(StartSim(process, {"--device", strSlave, "--settings", "9600,e,7,2", "--lf"}), strSlave);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    process.terminate();
    QVERIFY(process.waitForFinished(3000));
    QCOMPARE(process.exitCode(), 0);
}

void TstDevsimCli::everyRateOfThePortIsPlayable()
{
    // A line the program can be set to must be one the simulator can play; the two keep
    // separate rate tables, so walk every rate up to the highest standard one.
    int nStandard = 0;
    for (uint32_t nRate = 1; nRate <= 4000000; ++nRate) {
        // B0 is the answer for a rate that is not in the port's table, so nearly all numbers are
        // skipped here.
        if (StandardSpeed(nRate) == B0)
            continue;
        ++nStandard;
        CLineSettings settings;
        std::string strError;
        // A rate of 9600 is tried as "9600,n,8,1" and has to come back as 9600 in the parsed
        // settings.
        QVERIFY2(ParseLineSettings(std::to_string(nRate) + ",n,8,1", settings, strError),
                 qPrintable(QString::number(nRate) + ": " + QString::fromStdString(strError)));
        QCOMPARE(settings.m_nBaud, static_cast<int>(nRate));
    }
    // Without a lower bound the test would pass even if the loop had skipped every rate.
    QVERIFY(nStandard >= 20);
}

// The guiless main creates a QCoreApplication, enough for QProcess and usable without a display.
QTEST_GUILESS_MAIN(TstDevsimCli)
#include "tst_devsimcli.moc"
