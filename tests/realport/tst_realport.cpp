// The program on a real serial driver: the port named by TOLVANE_REALPORT (a USB adapter or a
// UART) with the device simulator at its other end. Without the variable every case is
// skipped, so the same program checks an adapter a user plugs in as well as the test guest.
//   TOLVANE_REALPORT          the port, e.g. /dev/ttyUSB0
//   TOLVANE_REALPORT_CONTROL  the request folder of the host end (tools/qemu/hostagent.py),
//                             which restarts the simulator, reads the line settings at the far
//                             end and unplugs the adapter; cases that need it are skipped
//                             without it
//   TOLVANE_REALPORT_DEVICES  a file with the device list this system must show, one
//                             "path<TAB>description" a line

#include "eventloop_fixture.h"
#include "logentries_fixture.h"
#include "mainframe_fixture.h"
#include "scripteddevice_fixture.h"
#include "selectedrow_fixture.h"
#include "testfiles.h"

#include "app/logview/logedit.h"
#include "app/settingsdialog/propsheetsettings.h"
#include "app/widgets/elidedlabel.h"
#include "console/chargridview.h"
#include "console/deviceconfigdlg.h"
#include "platform/serialdevicelist.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// Steps wait this long: an emulated machine under load is slow, a hung program is not.
constexpr int STEP_MS = 30000;

std::string Env(const char *pszName)
{
    const char *psz = std::getenv(pszName);
    return psz ? psz : "";
}

std::string RealPath(const std::string &strPath)
{
    char szReal[PATH_MAX];
    return ::realpath(strPath.c_str(), szReal) ? std::string(szReal) : std::string();
}

// Descriptors of this process open on the device node (also one whose node is gone).
int OpenDescriptorsOn(const std::string &strNode)
{
    int n = 0;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QString &strName : dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const std::string strTarget = QFile::symLinkTarget(dir.filePath(strName)).toStdString();
        n += strTarget == strNode || strTarget == strNode + " (deleted)";
    }
    return n;
}

// The host end's agent: a request is a file NAME.req in its folder, the answer NAME.rep.
class CHostControl
{
public:
    explicit CHostControl(std::string strDir) : m_strDir(std::move(strDir)) {}
    bool Available() const { return !m_strDir.empty(); }

    // Hands a request over; its answer is collected with Answer().
    int Post(const std::string &strRequest)
    {
        const int nId = ++m_nLast;
        const QString strBase = Base(nId);
        WriteFile(strBase + ".new", QByteArray::fromStdString(strRequest + "\n"));
        QFile::rename(strBase + ".new", strBase + ".req");
        return nId;
    }
    // The data lines of the answer, or nothing with m_strError saying why.
    std::optional<std::vector<std::string>> Answer(int nId)
    {
        const QString strReply = Base(nId) + ".rep";
        if (!QTest::qWaitFor([&] { return QFile::exists(strReply); }, 60000)) {
            m_strError = "no answer from the host end within 60 s";
            return std::nullopt;
        }
        const QByteArray reply = ReadFile(strReply);
        QFile::remove(strReply);
        std::vector<std::string> lines;
        for (const QByteArray &line : reply.split('\n'))
            lines.push_back(line.toStdString());
        lines.pop_back(); // after the last line end
        if (lines.empty() || lines[0].rfind("ok", 0) != 0) {
            m_strError = lines.empty() ? "empty answer" : lines[0];
            return std::nullopt;
        }
        return lines;
    }
    std::optional<std::vector<std::string>> Ask(const std::string &strRequest)
    {
        return Answer(Post(strRequest));
    }
    std::string m_strError;

private:
    QString Base(int nId) const
    {
        return QString::fromStdString(m_strDir) +
               QStringLiteral("/%1-%2").arg(::getpid()).arg(nId, 4, 10, QChar('0'));
    }
    std::string m_strDir;
    int m_nLast = 0;
};

// The by-id name of the device node, or empty.
std::string ByIdName(const std::string &strNode)
{
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString &strName : byId.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (RealPath(byId.filePath(strName).toStdString()) == strNode)
            return strName.toStdString();
    return {};
}

// The main window with Com1 on the port, a log file and the screen log on.
struct CRealRun
{
    explicit CRealRun(const std::string &strPort, bool bReconnect = false)
        : fx(bReconnect ? "[COM]\r\nPort=1\r\nReconnect=1\r\n[Devices]\r\nCom1=" + strPort + "\r\n"
                        : MappedIni(strPort)),
          strPort(strPort)
    {
        fx.Create();
        Frame().m_log.SetLogOnScreen(1);
        Frame().m_log.SetLogAddInfos(1);
        Frame().m_log.SetLogPath(fx.Dir() + "/run.log");
        bLogOpen = Frame().m_log.OpenLogFile();
    }
    CMainFrame &Frame() { return fx.Frame(); }
    CDeviceConfigDlg *Console() { return Frame().m_pConsoleDlg; }
    bool MenuShown()
    {
        return Console() && Console()->IsRunning() && Console()->windowTitle() == "Main menu";
    }
    bool Waiting()
    {
        return Console() && Console()->IsDeviceAway() &&
               Frame().LinkPane()->FullText().contains(
                   QString::fromStdString("waiting for " + strPort + "\u2026"));
    }
    // The device's screen of that size, live again.
    bool Showing(unsigned nRows)
    {
        return MenuShown() && !Console()->IsDeviceAway() && Console()->Grid().m_nRows == nRows &&
               SelectedRow(Console()) >= 0;
    }
    void Run()
    {
        script.Start();
        Frame().RunConsole(0);
    }
    std::string LogText() { return ReadFile(QString::fromStdString(fx.Dir() + "/run.log")).toStdString(); }
    std::vector<CLogEntry> Log() { return ParseLog(LogText()); }

    CMainFrameFixture fx;
    std::string strPort;
    CTestScript script{STEP_MS};
    bool bLogOpen = false;
};

std::vector<std::string> TextsOf(const std::vector<CLogEntry> &entries,
                                 std::initializer_list<const char *> tags)
{
    std::vector<std::string> texts;
    for (const CLogEntry &entry : entries)
        for (const char *pszTag : tags)
            if (entry.strTag == pszTag)
                texts.push_back(entry.strText);
    return texts;
}

QStringList ComboItems(const QComboBox &combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

} // namespace

class TstRealPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void consoleOverTheDriver();
    void lineSettings_data();
    void lineSettings();
    void unplugDuringConsole();
    void unplugWhileIdle();
    void unplugWithDeviceListShown();
    void unplugDuringBurst();
    void reconnectWhenTheAdapterReturns();
    void otherAdapterIsNotReopened();
    void deviceList();

private:
    // Why the adapter cannot be unplugged here, or empty.
    std::string CannotUnplug();
    // Starts the simulator afresh, where the host end's agent runs it.
    bool StartSimulator(const std::string &strOptions = {});
    // The lines the simulator got (received) or sent since it started.
    std::vector<std::string> SimulatorLines(const char *pszWhich);
    bool PlugBack();
    // Checks what the simulator got since it started: the opening handshake and the exit,
    // never a key pressed while the device was away.
    void CheckResumedRun();
    // A step that unplugs the adapter once the menu shows; nRequest gets the request.
    void ThenUnplug(CRealRun &run, int &nRequest);

    std::string m_strPort = Env("TOLVANE_REALPORT");
    std::string m_strNode; // the device node behind m_strPort
    CHostControl m_control{Env("TOLVANE_REALPORT_CONTROL")};
    bool m_bUnplugged = false;
};

void TstRealPort::init()
{
    if (m_strPort.empty())
        QSKIP("TOLVANE_REALPORT names no port");
    if (m_strNode.empty())
        m_strNode = RealPath(m_strPort);
    QVERIFY2(!m_strNode.empty(), (m_strPort + " is not there").c_str());
}

void TstRealPort::cleanup()
{
    if (m_bUnplugged)
        QVERIFY2(PlugBack(), m_control.m_strError.c_str());
}

std::string TstRealPort::CannotUnplug()
{
    if (!m_control.Available())
        return "unplugging needs the host end's agent (TOLVANE_REALPORT_CONTROL)";
    const auto answer = m_control.Ask("pluggable " + m_strPort);
    if (!answer)
        return m_control.m_strError;
    return (*answer)[0] == "ok 1" ? "" : "this port cannot be unplugged";
}

bool TstRealPort::StartSimulator(const std::string &strOptions)
{
    // Without the agent the user's own simulator is at the other end.
    return !m_control.Available() ||
           m_control.Ask("sim " + m_strPort + (strOptions.empty() ? "" : " " + strOptions));
}

std::vector<std::string> TstRealPort::SimulatorLines(const char *pszWhich)
{
    const auto answer = m_control.Ask(std::string(pszWhich) + " " + m_strPort);
    if (!answer)
        return {"(" + m_control.m_strError + ")"};
    return std::vector<std::string>(answer->begin() + 1, answer->end());
}

bool TstRealPort::PlugBack()
{
    m_bUnplugged = false;
    if (!m_control.Ask("plug " + m_strPort))
        return false;
    // Back with its node and, a little later, the by-id link udev makes.
    const auto back = [&] {
        if (RealPath(m_strPort) != m_strNode)
            return false;
        const QDir byId(QStringLiteral("/dev/serial/by-id"));
        for (const QString &strName : byId.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (RealPath(byId.filePath(strName).toStdString()) == m_strNode)
                return true;
        return false;
    };
    if (!QTest::qWaitFor(back, 60000)) {
        m_control.m_strError = m_strPort + " did not come back with its by-id link";
        return false;
    }
    return true;
}

void TstRealPort::consoleOverTheDriver()
{
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    CRealRun run(m_strPort);
    QVERIFY(run.bLogOpen);
    int nFirstRow = -1;
    run.script.Then(
        "menu shown", [&] { return run.MenuShown() && SelectedRow(run.Console()) >= 0; },
        [&] {
            QVERIFY(run.Console()->GridView()->Text().contains("Brightness"));
            nFirstRow = SelectedRow(run.Console());
            QTest::keyClick(run.Console(), Qt::Key_Down);
        });
    run.script.Then(
        "the selection moved down", [&] { return SelectedRow(run.Console()) == nFirstRow + 1; },
        [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    QCOMPARE(run.Frame().m_port.GetState(), PORT_CLOSED);
    QCOMPARE(OpenDescriptorsOn(m_strNode), 0);

    // Every byte crossed the driver unchanged both ways: the device got what the log says
    // was sent, and sent what it says was received.
    const std::vector<CLogEntry> log = run.Log();
    const std::vector<std::string> sent = TextsOf(log, {"Tx:"});
    QCOMPARE(sent.back(), std::string("QZX"));
    QVERIFY(std::count_if(sent.begin(), sent.end(),
                          [](const std::string &s) { return s.starts_with("QZK"); }) >= 1);
    if (m_control.Available()) {
        QCOMPARE(SimulatorLines("received"), sent);
        QCOMPARE(SimulatorLines("sent"), TextsOf(log, {"RC:", "RA:"}));
    }
}

void TstRealPort::lineSettings_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("handshake");
    QTest::addColumn<int>("speed");
    QTest::newRow("9600 7E2 none") << "9600" << int('E') << 7 << 2 << 0 << int(B9600);
    QTest::newRow("19200 8O1 RTS/CTS") << "19200" << int('O') << 8 << 1 << 2 << int(B19200);
    QTest::newRow("38400 7O2 XON/XOFF") << "38400" << int('O') << 7 << 2 << 1 << int(B38400);
    QTest::newRow("115200 8N1 both") << "115200" << int('N') << 8 << 1 << 3 << int(B115200);
}

void TstRealPort::lineSettings()
{
    QFETCH(QString, rate);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, handshake);
    QFETCH(int, speed);
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    CRealRun run(m_strPort);
    QTimer::singleShot(0, [&] {
        auto *pSheet = qobject_cast<CPropSheetSettings *>(QApplication::activeModalWidget());
        QVERIFY(pSheet);
        pSheet->TabWidget()->setCurrentIndex(2);
        CPageLine &line = pSheet->m_pageLine;
        line.m_comboBaud.setEditText(rate);
        line.m_comboParity.setCurrentIndex(line.m_comboParity.findData(parity));
        line.m_comboDataBits.setCurrentIndex(line.m_comboDataBits.findData(dataBits));
        line.m_comboStopBits.setCurrentIndex(line.m_comboStopBits.findData(stopBits));
        line.m_comboHandshake.setCurrentIndex(handshake);
        pSheet->ButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    run.Frame().OnSettings();

    // Read while the port is open, through a second descriptor: only root gets past the
    // port's exclusive mode.
    termios tio{};
    int nOpenError = -1;
    std::optional<std::vector<std::string>> farEnd;
    run.script.Then(
        "port open", [&] { return run.Frame().m_port.GetState() == PORT_OPEN; },
        [&] {
            const int fd = ::open(m_strPort.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            nOpenError = fd < 0 ? errno : 0;
            if (fd >= 0) {
                tcgetattr(fd, &tio);
                ::close(fd);
            }
            // The far end's line, once QEMU has passed the guest's on: speed and stop bits
            // (a pseudo-terminal keeps eight data bits without parity).
            if (m_control.Available()) {
                const std::string strWant = "ok " + rate.toStdString() + " " + std::to_string(stopBits);
                // A miss shows in the comparison below, with what the far end said.
                (void)QTest::qWaitFor(
                    [&] {
                        farEnd = m_control.Ask("line " + m_strPort);
                        return !farEnd || (*farEnd)[0] == strWant;
                    },
                    STEP_MS);
            }
        });
    run.script.Then(
        "console live", [&] { return run.MenuShown(); }, [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    if (run.script.Done()) {
        QVERIFY(run.fx.m_boxes.empty());
    } else {
        // A UART sends nothing under RTS/CTS while its far end keeps CTS down (a
        // pseudo-terminal has no modem lines): the device never answers.
        QCOMPARE(run.fx.m_boxes.size(), size_t(1));
        QVERIFY2(handshake & 2, (run.fx.m_boxes[0].strText + " " + run.fx.m_boxes[0].strDetail).c_str());
    }
    if (nOpenError == EBUSY)
        QSKIP("reading the line of a port in exclusive use needs root");
    QCOMPARE(nOpenError, 0);
    QCOMPARE(int(cfgetospeed(&tio)), speed);
    QCOMPARE(int(cfgetispeed(&tio)), speed);
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(dataBits == 7 ? CS7 : CS8));
    QCOMPARE(bool(tio.c_cflag & PARENB), parity != 'N');
    QCOMPARE(bool(tio.c_cflag & PARODD), parity == 'O');
    QCOMPARE(bool(tio.c_cflag & CSTOPB), stopBits == 2);
    QCOMPARE(bool(tio.c_cflag & CRTSCTS), (handshake & 2) != 0);
    QCOMPARE(bool(tio.c_iflag & IXON), (handshake & 1) != 0);
    QCOMPARE(bool(tio.c_iflag & IXOFF), (handshake & 1) != 0);
    if (m_control.Available()) {
        QVERIFY2(farEnd, m_control.m_strError.c_str());
        QCOMPARE((*farEnd)[0], "ok " + rate.toStdString() + " " + std::to_string(stopBits));
    }
}

void TstRealPort::unplugDuringConsole()
{
    if (const std::string strWhy = CannotUnplug(); !strWhy.empty())
        QSKIP(strWhy.c_str());
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    CRealRun run(m_strPort);
    int nUnplug = 0;
    run.script.Then(
        "menu shown", [&] { return run.MenuShown(); },
        [&] {
            nUnplug = m_control.Post("unplug " + m_strPort);
            m_bUnplugged = true;
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY2(m_control.Answer(nUnplug), m_control.m_strError.c_str());

    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Communication errors arised !"));
    const std::string strDetail = run.fx.m_boxes[0].strDetail;
    QVERIFY2(strDetail.starts_with("Com1 (" + m_strPort + "): ") &&
                 strDetail.find("unplugged") != std::string::npos,
             strDetail.c_str());
    QCOMPARE(run.Frame().m_port.GetState(), PORT_CLOSED);
    QCOMPARE(OpenDescriptorsOn(m_strNode), 0);
    const std::vector<CLogEntry> log = run.Log();
    QVERIFY(!log.empty());
    QCOMPARE(log.back().strTag + log.back().strText, "Communication errors arised ! " + strDetail);

    // The program holds nothing of the old adapter: the one plugged in again opens as usual.
    QVERIFY2(PlugBack(), m_control.m_strError.c_str());
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    run.fx.m_boxes.clear();
    CTestScript again(STEP_MS);
    again.Then(
        "menu shown after the plug", [&] { return run.MenuShown(); }, [&] { run.Console()->close(); });
    again.Start();
    run.Frame().RunConsole(0);
    QVERIFY2(again.m_strFailure.empty(), again.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
}

void TstRealPort::unplugWhileIdle()
{
    if (const std::string strWhy = CannotUnplug(); !strWhy.empty())
        QSKIP(strWhy.c_str());
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    CRealRun run(m_strPort);
    QVERIFY2(m_control.Ask("unplug " + m_strPort), m_control.m_strError.c_str());
    m_bUnplugged = true;
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(QString::fromStdString(m_strPort)); }, STEP_MS));

    run.Frame().RunConsole(0);
    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Can't open Com1 !"));
    QVERIFY2(run.fx.m_boxes[0].strDetail.find("no such device") != std::string::npos,
             run.fx.m_boxes[0].strDetail.c_str());
    QCOMPARE(run.Frame().m_port.GetState(), PORT_CLOSED);

    QVERIFY2(PlugBack(), m_control.m_strError.c_str());
    run.fx.m_boxes.clear();
    run.script.Then(
        "menu shown after the plug", [&] { return run.MenuShown(); }, [&] { run.Console()->close(); });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
}

void TstRealPort::unplugWithDeviceListShown()
{
    if (const std::string strWhy = CannotUnplug(); !strWhy.empty())
        QSKIP(strWhy.c_str());
    CRealRun run(m_strPort);
    const QString strPort = QString::fromStdString(m_strPort);
    CPropSheetSettings *pSheet = nullptr;
    const auto items = [&] { return ComboItems(pSheet->m_pageSet.m_comboDevice); };
    const auto state = [&] { return pSheet->m_pageSet.m_labelDevice.text(); };
    // A by-id link to this port, as the list shows it.
    const auto link = [&] {
        for (const QString &strItem : items())
            if (strItem.contains(QStringLiteral("/serial/by-id/")) &&
                RealPath(strItem.toStdString()) == m_strNode)
                return strItem;
        return QString();
    };
    QString strLink;
    CGapMonitor gaps;
    int nRequest = 0;
    run.script.Then(
        "the adapter listed",
        [&] {
            pSheet = qobject_cast<CPropSheetSettings *>(QApplication::activeModalWidget());
            return pSheet && items().contains(strPort) && !link().isEmpty() &&
                   state() == strPort + " - present";
        },
        [&] {
            strLink = link();
            QVERIFY(items().indexOf(strLink) < items().indexOf(strPort));
            gaps.Start();
            nRequest = m_control.Post("unplug " + m_strPort);
            m_bUnplugged = true;
        });
    run.script.Then(
        "the adapter gone from the list and the state",
        [&] {
            return !items().contains(strPort) && !items().contains(strLink) &&
                   state() == strPort + " - not present";
        },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            nRequest = m_control.Post("plug " + m_strPort);
        });
    run.script.Then(
        "the adapter back",
        [&] {
            return items().contains(strPort) && items().contains(strLink) &&
                   state() == strPort + " - present";
        },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            m_bUnplugged = false;
            gaps.Stop();
            pSheet->ButtonBox()->button(QDialogButtonBox::Cancel)->click();
        });
    run.script.Start();
    run.Frame().OnSettings();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    // The list is read while the dialog shows; a look at a device that is going away must
    // not hold the window up. The bound is loose: an emulated CPU on a loaded machine stalls
    // for a moment now and then, a dialog stuck on a device for good does not come back.
    QVERIFY2(gaps.m_nMaxGapMs < 10000, std::to_string(gaps.m_nMaxGapMs).c_str());
}

void TstRealPort::unplugDuringBurst()
{
    if (const std::string strWhy = CannotUnplug(); !strWhy.empty())
        QSKIP(strWhy.c_str());
    QVERIFY2(StartSimulator("--burst --rows 99 --cols 99"), m_control.m_strError.c_str());
    CRealRun run(m_strPort);
    CKeyPresser keys([&] { return run.Console(); }, 20, 5);
    int nUnplug = 0;
    std::string strFileAtBox;
    QString strViewAtBox;
    SetMessageBoxHook([&](const CMessageBoxRequest &request) {
        run.fx.m_boxes.push_back(request);
        strFileAtBox = ReadFile(QString::fromStdString(run.fx.Dir() + "/run.log")).toStdString();
        run.Frame().FlushScreenLog();
        strViewAtBox = run.Frame().m_wndLog->toPlainText();
        return DialogResult::Ok;
    });
    size_t nAtMenu = 0;
    run.script.Then(
        "menu shown", [&] { return run.MenuShown(); },
        [&] {
            nAtMenu = TextsOf(run.Log(), {"RC:", "RA:"}).size();
            keys.Start();
        });
    run.script.Then(
        "keys pressed", [&] { return keys.m_nPressed >= 10; },
        [&] {
            nUnplug = m_control.Post("unplug " + m_strPort);
            m_bUnplugged = true;
        });
    run.Run();
    keys.Stop();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY2(m_control.Answer(nUnplug), m_control.m_strError.c_str());

    QCOMPARE(run.fx.m_boxes.size(), size_t(1));
    QCOMPARE(run.fx.m_boxes[0].strText, std::string("Communication errors arised !"));
    QCOMPARE(run.Frame().m_port.GetState(), PORT_CLOSED);
    QCOMPARE(OpenDescriptorsOn(m_strNode), 0);
    // Every line taken in is in the file and the view, unaltered and in order; lines still
    // in the adapter when it went may be lost.
    QCOMPARE(strViewAtBox, CLogEdit::ToViewText(strFileAtBox));
    const std::vector<CLogEntry> log = ParseLog(strFileAtBox);
    const std::vector<std::string> received = TextsOf(log, {"RC:", "RA:"});
    const std::vector<std::string> deviceSent = SimulatorLines("sent");
    QVERIFY2(received.size() > nAtMenu, std::to_string(received.size()).c_str());
    QVERIFY(IsPrefix(received, deviceSent));
    QVERIFY(IsPrefix(SimulatorLines("received"), TextsOf(log, {"Tx:"})));
}

void TstRealPort::CheckResumedRun()
{
    const std::vector<std::string> received = SimulatorLines("received");
    QVERIFY(!received.empty());
    QCOMPARE(received.front(), std::string("\xA5"));
    QCOMPARE(received.back(), std::string("QZX"));
    for (const std::string &strLine : received)
        QVERIFY2(!strLine.starts_with("QZK"), strLine.c_str());
}

void TstRealPort::ThenUnplug(CRealRun &run, int &nRequest)
{
    run.script.Then(
        "menu shown", [&run] { return run.Showing(16); },
        [this, &nRequest] {
            nRequest = m_control.Post("unplug " + m_strPort);
            m_bUnplugged = true;
        });
}

void TstRealPort::reconnectWhenTheAdapterReturns()
{
    if (const std::string strWhy = CannotUnplug(); !strWhy.empty())
        QSKIP(strWhy.c_str());
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    CRealRun run(m_strPort, true);
    int nRequest = 0;
    ThenUnplug(run, nRequest);
    run.script.Then(
        "waiting, the console open and dimmed", [&] { return run.Waiting(); },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            QVERIFY(run.fx.m_boxes.empty());
            QVERIFY(run.Console()->AwayBar()->isVisible());
            QTest::keyClick(run.Console(), Qt::Key_Down); // dropped, never sent
            // The device is back, started afresh with a screen of another size.
            QVERIFY2(StartSimulator("--rows 12"), m_control.m_strError.c_str());
            nRequest = m_control.Post("plug " + m_strPort);
        });
    run.script.Then(
        "its screen, live", [&] { return run.Showing(12); },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            m_bUnplugged = false;
            QVERIFY(!run.Console()->AwayBar()->isVisible());
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    QCOMPARE(run.Frame().m_port.GetState(), PORT_CLOSED);
    QCOMPARE(OpenDescriptorsOn(m_strNode), 0);
    CheckResumedRun();
    const std::string strLog = run.LogText();
    const size_t nLost = strLog.find("Device lost: ");
    const size_t nBack = strLog.find("Device returned: " + m_strPort + " reopened");
    QVERIFY2(nLost != std::string::npos && nBack != std::string::npos && nLost < nBack, strLog.c_str());
}

void TstRealPort::otherAdapterIsNotReopened()
{
    if (const std::string strWhy = CannotUnplug(); !strWhy.empty())
        QSKIP(strWhy.c_str());
    const std::string strIdentity = ByIdName(m_strNode);
    QVERIFY2(!strIdentity.empty(), "the adapter has no by-id name");
    QVERIFY2(StartSimulator(), m_control.m_strError.c_str());
    CRealRun run(m_strPort, true);
    int nRequest = 0;
    ThenUnplug(run, nRequest);
    run.script.Then(
        "waiting", [&] { return run.Waiting(); },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            QVERIFY2(StartSimulator("--rows 12"), m_control.m_strError.c_str());
            // Another adapter takes the same node name.
            nRequest = m_control.Post("plug " + m_strPort + " OTHER1");
        });
    run.script.Then(
        "the other adapter seen and left alone",
        [&] {
            return run.LogText().find("is there, not " + strIdentity + "; not opened") != std::string::npos;
        },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            QVERIFY(run.Waiting());
            QVERIFY(SimulatorLines("received").empty());
            // Now the adapter that went away is the one there.
            nRequest = m_control.Post("plug " + m_strPort);
        });
    run.script.Then(
        "its screen, live", [&] { return run.Showing(12); },
        [&] {
            QVERIFY2(m_control.Answer(nRequest), m_control.m_strError.c_str());
            m_bUnplugged = false;
            run.Console()->close();
        });
    run.Run();
    QVERIFY2(run.script.m_strFailure.empty(), run.script.m_strFailure.c_str());
    QVERIFY(run.fx.m_boxes.empty());
    CheckResumedRun();
}

void TstRealPort::deviceList()
{
    const std::vector<CSerialDeviceInfo> devices = ListSerialDevices();
    const auto at = [&](const std::string &strPath) {
        return std::find_if(devices.begin(), devices.end(),
                            [&](const CSerialDeviceInfo &d) { return d.strPath == strPath; });
    };
    QVERIFY2(at(m_strPort) != devices.end() || at(m_strNode) != devices.end(),
             (m_strPort + " is not listed").c_str());
    // A USB adapter comes with its stable name first, saying which adapter it is.
    const std::string strTty = m_strNode.substr(m_strNode.rfind('/') + 1);
    if (QFileInfo(QString::fromStdString("/sys/class/tty/" + strTty + "/device"))
            .canonicalFilePath()
            .contains("/usb")) {
        const auto link = std::find_if(devices.begin(), devices.end(), [&](const CSerialDeviceInfo &d) {
            return d.strPath.starts_with("/dev/serial/by-id/") && RealPath(d.strPath) == m_strNode;
        });
        QVERIFY2(link != devices.end(), "no by-id link listed");
        QVERIFY(link < at(m_strNode));
        QVERIFY2(link->strDescription.ends_with(", " + m_strNode), link->strDescription.c_str());
        QVERIFY(!at(m_strNode)->strDescription.empty());
    }

    const std::string strExpected = Env("TOLVANE_REALPORT_DEVICES");
    if (strExpected.empty())
        return;
    QStringList expected =
        QString::fromUtf8(ReadFile(QString::fromStdString(strExpected))).split('\n', Qt::SkipEmptyParts);
    QStringList listed;
    for (const CSerialDeviceInfo &info : devices)
        listed << QString::fromStdString(info.strPath + "\t" + info.strDescription);
    QCOMPARE(listed, expected);
}

QTEST_MAIN(TstRealPort)
#include "tst_realport.moc"
