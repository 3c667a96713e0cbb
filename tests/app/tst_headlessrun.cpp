// A scripted run in this process, for what the real program cannot be shown without the
// host's own console: a folder standing in for /sys names the simulator's pty as the
// kernel's console. The host's ttys are never opened.

#include "app/headlessrun.h"
#include "app/runoptions.h"
#include "devicesim.h"
#include "platform/systemconsole.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// A /sys whose only active console is ttyT7, with the device numbers of strDevice.
class CFakeConsole
{
public:
    // The dev file of ttyT7 is not written here, so until Is() runs the folder names a console
    // without device numbers.
    CFakeConsole()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("class/tty/console")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("class/tty/ttyT7")));
        WriteFile(m_dir.filePath(QStringLiteral("class/tty/console/active")), "ttyT7\n");
    }
    // Makes strDevice the console by writing its numbers as "major:minor": a terminal with major
    // 136 and minor 5 gives "136:5". st_rdev is the device the node stands for; st_dev would be
    // the file system holding the node.
    void Is(const std::string &strDevice)
    {
        struct stat st
        {
        };
        QVERIFY(::stat(strDevice.c_str(), &st) == 0);
        WriteFile(m_dir.filePath(QStringLiteral("class/tty/ttyT7/dev")),
                  QByteArray::number(major(st.st_rdev)) + ":" + QByteArray::number(minor(st.st_rdev)) + "\n");
    }
    // The returned function keeps its own copy of the root path, but the folder goes with this
    // object, which must outlive the run. Since only the path is captured, a later Is() still
    // counts for a check already handed out.
    std::function<bool(const std::string &)> Check() const
    {
        return [strRoot = m_dir.path().toStdString()](const std::string &strPath) {
            return IsSystemConsole(strPath, strRoot);
        };
    }

private:
    QString Script(const QString &strName, const QByteArray &text);
    QString Ini();
    QString LogPath() const { return m_dir.filePath(QStringLiteral("run.log")); }
    QTemporaryDir m_dir;
};

// nExit stays -1 when the options do not parse; strErr then holds the parser's message instead of
// the run's output.
struct CRunOutput
{
    int nExit = -1;
    QString strErr;
};

CRunOutput Run(const QStringList &args, const std::function<bool(const std::string &)> &fnIsConsole)
{
    std::vector<std::string> argv{"tolvane"};
    for (const QString &str : args)
        argv.push_back(str.toStdString());
    CRunOptions options;
    std::string strError;
    CRunOutput out;
    if (!ParseRunOptions(argv, options, strError)) {
        out.strErr = QString::fromStdString(strError);
        return out;
    }
    // The run writes its messages to this temporary file, which is rewound and read back once the
    // run has ended.
    std::FILE *pErr = std::tmpfile();
    out.nExit = RunScriptWithoutWindow(options, argv[0], pErr, fnIsConsole);
    std::rewind(pErr);
    char szLine[1024];
    while (std::fgets(szLine, sizeof szLine, pErr))
        out.strErr += QString::fromUtf8(szLine);
    std::fclose(pErr);
    return out;
}

} // namespace

class TstHeadlessRun : public QObject
{
    Q_OBJECT
private slots:
    void systemConsoleAtStart_data();
    void systemConsoleAtStart();
    void systemConsoleAtReturn_data();
    void systemConsoleAtReturn();

private:
    QString Script(const QString &strName, const QByteArray &text);
    QString Ini();
    QString LogPath() const { return m_dir.filePath(QStringLiteral("run.log")); }
    // One folder serves every test and row of this object, so files left by an earlier row are
    // still there for the next.
    QTemporaryDir m_dir;
};

void TstHeadlessRun::systemConsoleAtStart_data()
{
    QTest::addColumn<bool>("deviceIsConsole"); // else another tty is
    QTest::addColumn<QStringList>("extraArgs");
    QTest::addColumn<int>("exit");
    QTest::newRow("refused") << true << QStringList{} << int(RUN_EXIT_LINK_FAILED);
    QTest::newRow("asked for") << true << QStringList{"--system-console"} << int(RUN_EXIT_PASSED);
    QTest::newRow("another tty is the console") << false << QStringList{} << int(RUN_EXIT_PASSED);
}

void TstHeadlessRun::systemConsoleAtStart()
{
    QFETCH(bool, deviceIsConsole);
    QFETCH(QStringList, extraArgs);
    QFETCH(int, exit);
    CDeviceSim sim{CDeviceOptions{}}, other{CDeviceOptions{}};
    // The second simulator is opened but not started: it only lends its device numbers to the row
    // where another tty is the console.
    QVERIFY(sim.OpenPty() && sim.Start() && other.OpenPty());
    CFakeConsole console;
    console.Is(deviceIsConsole ? sim.SlavePath() : other.SlavePath());
    const QString strDevice = QString::fromStdString(sim.SlavePath());
    const CRunOutput out = Run(QStringList{"--run", Script("menu.lua", "device.wait_text('Brightness')\n"),
                                           "--device", strDevice, "--ini", Ini(), "--log", LogPath()} +
                                   extraArgs,
                               console.Check());
    QCOMPARE(out.nExit, exit);
    if (exit == RUN_EXIT_PASSED) {
        QCOMPARE(out.strErr, QString());
        return;
    }
    // The message names the script without a line number, as the port is refused at the start. In
    // systemConsoleAtReturn the refusal comes mid-script and carries a line.
    QCOMPARE(out.strErr, m_dir.filePath("menu.lua") + ": Com1 (" + strDevice +
                             ") is the system console; not opened (--system-console opens it anyway)\n");
    QVERIFY(ReadFile(LogPath()).contains("is the system console"));
    // Not a byte went to the system.
    QVERIFY(sim.ReceivedLines().empty());
}

void TstHeadlessRun::systemConsoleAtReturn_data()
{
    QTest::addColumn<QStringList>("extraArgs");
    QTest::addColumn<int>("exit");
    QTest::newRow("refused") << QStringList{} << int(RUN_EXIT_LINK_FAILED);
    QTest::newRow("asked for") << QStringList{"--system-console"} << int(RUN_EXIT_PASSED);
}

void TstHeadlessRun::systemConsoleAtReturn()
{
    QFETCH(QStringList, extraArgs);
    QFETCH(int, exit);
    // The port is a link; the device behind it goes, and what comes back is the console.
    const std::string strLink = m_dir.filePath(QStringLiteral("ttyUSB0")).toStdString();
    ::unlink(strLink.c_str());
    // Links and marker files from the previous row are removed first: symlink fails on an existing
    // name, and an old ready file would start the swap too early.
    auto pSim = std::make_unique<CDeviceSim>(CDeviceOptions{});
    QVERIFY(pSim->OpenPty() && pSim->Start());
    QVERIFY(::symlink(pSim->SlavePath().c_str(), strLink.c_str()) == 0);
    // Is() is not called yet, so the first open through the link meets a device that is not the
    // console.
    CFakeConsole console;
    const QString strReady = m_dir.filePath(QStringLiteral("ready"));
    QFile::remove(strReady);
    // The script creates the ready file once the first screen is there, then waits up to 600 times
    // 100 ms, about 60 s, for the reconnect. That stays below the 120 s given as --timeout.
    const QString strScript = Script("reset.lua", "device.wait_text('Brightness')\n"
                                                  "io.open('" +
                                                      strReady.toUtf8() +
                                                      "', 'w'):close()\n"
                                                      "local n = 0\n"
                                                      "while device.reconnects() == 0 and n < 600 do\n"
                                                      "  sleep(100) n = n + 1\n"
                                                      "end\n"
                                                      "check(device.reconnects() == 1, 'came back')\n");

    // The run holds this thread: the device is swapped from another.
    std::unique_ptr<CDeviceSim> pBack;
    std::atomic<bool> bSwapped{false};
    std::atomic<bool> bEnd{false};
    std::thread swapper([&] {
        // bEnd lets the thread leave when the run ends before the ready file appears; otherwise
        // join would wait forever.
        while (!bEnd && !QFileInfo::exists(strReady))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (bEnd)
            return;
        // The link first: the old pty's number may be another program's once the run lets go.
        ::unlink(strLink.c_str());
        pSim.reset();
        pBack = std::make_unique<CDeviceSim>(CDeviceOptions{});
        if (pBack->OpenPty() && pBack->Start()) {
            // The console numbers are written before the link is made, because the run may open
            // the new device as soon as the link exists.
            console.Is(pBack->SlavePath());
            bSwapped = ::symlink(pBack->SlavePath().c_str(), strLink.c_str()) == 0;
        }
    });
    const CRunOutput out =
        Run(QStringList{"--run", strScript, "--device", QString::fromStdString(strLink), "--ini", Ini(),
                        "--log", LogPath(), "--reconnect", "--timeout", "120"} +
                extraArgs,
            console.Check());
    // No check may stand between starting the thread and joining it: a failing one returns from
    // the test, and destroying a joinable std::thread ends the program.
    bEnd = true;
    swapper.join();
    // This comes before any use of pBack, which is still null if the swap never took place.
    QVERIFY(bSwapped);
    QCOMPARE(out.nExit, exit);
    if (exit == RUN_EXIT_PASSED) {
        QCOMPARE(out.strErr, QString());
        return;
    }
    QCOMPARE(out.strErr, strScript + ":5: Com1 (" + QString::fromStdString(strLink) +
                             ") is the system console; not opened (--system-console opens it anyway)\n");
    QVERIFY(pBack->ReceivedLines().empty());
}

QString TstHeadlessRun::Script(const QString &strName, const QByteArray &text)
{
    const QString strPath = m_dir.filePath(strName);
    WriteFile(strPath, text);
    return strPath;
}

QString TstHeadlessRun::Ini()
{
    const QString strPath = m_dir.filePath(QStringLiteral("station.ini"));
    WriteFile(strPath, "[COM]\r\nPort=1\r\n");
    return strPath;
}

// Only a QCoreApplication is created, so the test needs no display.
QTEST_GUILESS_MAIN(TstHeadlessRun)
#include "tst_headlessrun.moc"
