/*
 * Runs one Lua script against the device and turns the outcome into an exit status. Control goes
 * through Prepare, OpenPort, the console's handshake, the script engine and Finish, which closes
 * the port and writes the report. Received data is announced by the notifier through m_host and
 * read by m_link. With reconnection on, a lost port goes to m_reconnect, which calls back through
 * IReconnectHost to close and reopen it before the console resumes. Reconnection must stop before
 * the console closes, and loss details must be read before the port closes.
 */
#include "app/headlessrun.h"

#include "app/eventlooplinkhost.h"
#include "app/failuredetail.h"
#include "app/portreopen.h"
#include "app/qttimersource.h"
#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "engine/protocol.h"
#include "engine/reconnector.h"
#include "engine/stringtable.h"
#include "link/receivenotifier.h"
#include "link/serialport.h"
#include "platform/devicewatch.h"
#include "platform/pathdevicewatch.h"
#include "platform/settingslocation.h"
#include "platform/systemconsole.h"
#include "platform/waitnotifier.h"
#include "script/junitreport.h"
#include "script/scriptconsole.h"
#include "script/scriptengine.h"
#include "settings/settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Owns all the parts of one run and wires them together with callbacks that capture this, so the
// object must stay where it was built.
class CHeadlessRun : public IReconnectHost
{
public:
    CHeadlessRun(const CRunOptions &options, std::FILE *pErr,
                 std::function<bool(const std::string &)> fnIsConsole)
        : m_options(options), m_pErr(pErr), m_fnIsConsole(std::move(fnIsConsole)), m_log(m_clock),
          m_host(m_clock, m_timers), m_link(m_port, m_log, m_host), m_console(m_link, m_log, m_clock),
          m_reconnect(*this, m_log, std::make_unique<CPathDeviceWatch>(CreatePlatformDeviceWatch()))
    {
        m_host.SetHandlers([this] { m_link.OnReplyTimer(); }, [this] { m_link.OnSerialRx(); });
        m_timerRetry.setSingleShot(true);
        QObject::connect(&m_timerRetry, &QTimer::timeout, [this] { m_reconnect.OnRetryTimer(); });
        m_reopen.m_fnOpened = [this] { PrepareOpenedPort(); };
        // The device that came back is the system console: nobody is there to ask, so the
        // run ends as it would have at its start.
        m_reopen.m_fnRefusal = [this](const std::string &strPath) {
            const std::string strText = SystemConsoleRefusal(strPath);
            if (strText.empty())
                return std::string();
            m_log.WriteInfo(strText);
            m_console.Fail(strText);
            return std::string("it is the system console");
        };
        // With reconnection on, a lost port waits for the device instead of ending the run.
        m_link.SetPortLostHandler([this] {
            if (!m_reconnect.m_bEnabled)
                return false;
            // A loss reported while the device is already away skips DeviceLost, so the wait is
            // not started twice. If DeviceLost declines, false is returned and the loss is handled
            // as without reconnection.
            if (!m_reconnect.IsAway() &&
                !m_reconnect.DeviceLost(LinkErrorDetail(LINK_FAULT_PORT, m_port.GetLastError())))
                return false;
            m_console.DeviceLost();
            return true;
        });
    }
    // Also covers the runs that Prepare ended early, which never reach Finish. After Finish the
    // port is closed a second time here, and the log only if it is still open.
    ~CHeadlessRun() override
    {
        StopReconnecting();
        // The notifier uses the port: it goes first.
        m_notifier.SignalStop();
        m_notifier.Join();
        m_port.Close();
        if (m_log.IsLogFileOpen())
            m_log.CloseLogFile();
    }

    int Run(const std::string &strProgramPath);

    // IReconnectHost
    int ReopenPort(std::string &strReason) override;
    void CancelReopen() override { m_reopen.Cancel(); }
    void ClosePort() override;
    void DeviceReturned() override;
    void ReconnectChanged() override {} // the reconnector's log lines say it all
    void WatchHandle(IDeviceWatch::Handle hWatch) override;
    void SetRetryTimer(int nMs) override { m_timerRetry.start(nMs); }
    void KillRetryTimer() override { m_timerRetry.stop(); }

private:
    void Say(const std::string &strLine) { std::fprintf(m_pErr, "%s\n", strLine.c_str()); }
    // Why the device at strPath is not opened, or empty: it may be.
    std::string SystemConsoleRefusal(const std::string &strPath) const;
    int Prepare(const std::string &strProgramPath);
    int OpenPort();
    void PrepareOpenedPort();
    void StopReconnecting();
    int Finish(int nStatus);

    // Held by reference: the caller's options must outlive the run.
    const CRunOptions &m_options;
    std::FILE *m_pErr;
    std::function<bool(const std::string &)> m_fnIsConsole;
    // From here the order of the members matters, as they are constructed in this order: the log
    // needs the clock, the host needs clock and timers, the link needs port, log and host, and the
    // console needs the link. Destruction goes the other way round.
    CSteadyClock m_clock;
    CQtTimerSource m_timers;
    CSerialPort m_port;
    CCommLog m_log;
    CEventLoopLinkHost m_host;
    CLinkEngine m_link;
    CReceiveNotifier m_notifier;
    CScriptConsole m_console;
    std::string m_strIniPath;
    CJUnitRun m_report;
    CReconnector m_reconnect;
    QTimer m_timerRetry;
    std::unique_ptr<QObject> m_pWatchNotifier;
    CPortReopen m_reopen{m_port, m_reconnect, &m_host};
};

// Sets up the port and the log without opening the port. The order gives the command line the last
// word: settings are loaded first, then the port number and device options are laid over them. A
// missing settings file named with --ini ends the run, while a default one is not checked here.
int CHeadlessRun::Prepare(const std::string &strProgramPath)
{
    const std::string &strScript = m_options.strScript;
    if (!m_options.strIni.empty() && !QFileInfo(QString::fromStdString(m_options.strIni)).isFile()) {
        Say(strScript + ": the settings file " + m_options.strIni + " does not exist");
        return RUN_EXIT_SCRIPT_ERROR;
    }
    m_strIniPath =
        m_options.strIni.empty() ? SettingsFilePath(GetExeDirectory(strProgramPath)) : m_options.strIni;

    DCB dcb = m_port.GetDcb();
    // Set before LoadSettings, so that the file's line settings can replace it.
    dcb.BaudRate = 57600;
    m_port.SetDcb(dcb);
    int nLetterSize = 18;
    int bLogAddInfos = m_log.LogAddInfos();
    int bLogOnScreen = m_log.LogOnScreen();
    const int bLoaded = LoadSettings(m_strIniPath, m_port, bLogAddInfos, bLogOnScreen, nLetterSize);
    m_log.SetLogAddInfos(bLogAddInfos);
    // A bad settings file only earns a message; the run goes on with what was set up so far.
    if (!bLoaded) {
        char szText[256];
        std::snprintf(szText, sizeof szText, LoadText(IDS_INVALID_CONFIG).c_str(), m_strIniPath.c_str());
        Say(strScript + ": " + szText + " (the rest of it is not used)");
    }
    m_log.SetLogOnScreen(0); // there is no log view to fill
    // The option counts from 1 and the port index from 0: --port 3 selects index 2. Zero means no
    // option, which keeps the port from the settings.
    if (m_options.nPort)
        m_port.SetPortIndex(m_options.nPort - 1);
    const std::string strIni = m_strIniPath;
    const std::string strDevice = m_options.strDevice;
    // The resolver holds its own copies of both strings. A device given on the command line is
    // returned for whatever port number is asked.
    m_port.SetDeviceResolver([strIni, strDevice](int nPortNumber) {
        return strDevice.empty() ? ResolveDevicePath(strIni, nPortNumber) : strDevice;
    });

    if (!m_options.strLog.empty()) {
        m_log.SetLogPath(m_options.strLog);
        if (!m_log.OpenLogFile()) {
            Say(strScript + ": the log file " + m_options.strLog +
                " could not be opened: " + m_log.LogFileErrorReason());
            m_log.SetLogPath({});
            return RUN_EXIT_SCRIPT_ERROR;
        }
    }
    return RUN_EXIT_PASSED;
}

std::string CHeadlessRun::SystemConsoleRefusal(const std::string &strPath) const
{
    // With --system-console the check is not even made. Otherwise the function given by the
    // caller, if there is one, takes the place of the system's check.
    if (m_options.bSystemConsole || !(m_fnIsConsole ? m_fnIsConsole(strPath) : IsSystemConsole(strPath)))
        return {};
    return PortLabel(m_port.GetPortIndex() + 1, strPath) +
           " is the system console; not opened (--system-console opens it anyway)";
}

// Installs the reader and starts the notifier, then checks the device and opens it. Both failures
// go to the log, the error stream and the report with the same reason, and the caller still has to
// call Finish.
int CHeadlessRun::OpenPort()
{
    m_port.SetOwnerReader(CreateHandleWatch, [this] { m_link.OnSerialRx(); });
    m_notifier.Start(m_port, [this] { m_host.PostSerialRx(); });
    const int nPortNumber = m_port.GetPortIndex() + 1;
    // The requests meant for the device would go to the system, and no window can ask.
    if (const std::string strRefusal = SystemConsoleRefusal(m_port.GetDevicePath()); !strRefusal.empty()) {
        m_log.WriteInfo(strRefusal);
        Say(m_options.strScript + ": " + strRefusal);
        m_report.result = {ScriptEnd::LinkFailed, strRefusal};
        return RUN_EXIT_LINK_FAILED;
    }
    if (!m_port.Open()) {
        char szText[64];
        std::snprintf(szText, sizeof szText, LoadText(IDS_CANT_OPEN_COM).c_str(), nPortNumber);
        const std::string strDetail = PortOpenFailureDetail(m_port.GetLastError());
        m_log.WriteInfo(std::string(szText) + " " + strDetail);
        Say(m_options.strScript + ": " + szText + " " + strDetail);
        m_report.result = {ScriptEnd::LinkFailed, std::string(szText) + " " + strDetail};
        return RUN_EXIT_LINK_FAILED;
    }
    PrepareOpenedPort();
    return RUN_EXIT_PASSED;
}

// Runs after the first open and, through m_reopen, after each later one, so both begin alike:
// input is signalled at a line feed, old bytes are purged, the link is reset, and the reconnector
// learns which device path is now open.
void CHeadlessRun::PrepareOpenedPort()
{
    m_port.SetEventMask(EventMask::RxFlag, '\n');
    m_port.Purge();
    m_link.ResetLink();
    m_link.SetReplyTimeouts(0);
    m_reconnect.PortOpened(m_port.GetDevicePath());
}

int CHeadlessRun::ReopenPort(std::string &strReason)
{
    return m_reopen.Reopen(strReason);
}

void CHeadlessRun::ClosePort()
{
    // What the device sent before it went belongs in the log.
    m_link.OnSerialRx();
    m_port.Close();
    // Nothing meant for the device that went reaches the one that comes back.
    m_link.ResetTxQueue();
    m_host.KillReplyTimer();
}

void CHeadlessRun::DeviceReturned()
{
    // From the event loop: the handshake waits in loops of its own.
    QTimer::singleShot(0, &m_host, [this] {
        if (m_console.Resume())
            m_reconnect.Resumed();
    });
}

void CHeadlessRun::WatchHandle(IDeviceWatch::Handle hWatch)
{
    // The old notifier goes before a new handle is watched, so at most one exists. NO_HANDLE
    // therefore just ends the watching.
    m_pWatchNotifier.reset();
    if (hWatch != IDeviceWatch::NO_HANDLE)
        m_pWatchNotifier = WatchWaitHandle(hWatch, [this] { m_reconnect.OnWatchReady(); });
}

// Called by Run before the closing sequence and again by the destructor, so it must stay harmless
// when repeated.
void CHeadlessRun::StopReconnecting()
{
    m_reconnect.Stop();
    // The closing sequence and the end of the run take a loss as the end.
    m_reconnect.m_bEnabled = false;
    m_pWatchNotifier.reset();
}

int CHeadlessRun::Run(const std::string &strProgramPath)
{
    m_report.strSuite = m_options.strScript;
    m_report.strHostname = QSysInfo::machineHostName().toStdString();
    m_report.strTimestamp = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    m_report.nStartMs = m_clock.NowMs();

    int nStatus = Prepare(strProgramPath);
    if (nStatus != RUN_EXIT_PASSED)
        return nStatus; // nothing ran: no report
    nStatus = OpenPort();
    if (nStatus != RUN_EXIT_PASSED)
        return Finish(nStatus);

    const std::string strPortLabel = PortLabel(m_port.GetPortIndex() + 1, m_port.GetDevicePath());
    // Lives until Run returns, so the console stays attached through the closing sequence and also
    // while Finish closes the port.
    CConsoleAttachment attachment(m_link, m_console);
    const CHandshakeResult handshake = m_console.Open(Protocol::CONSOLE_MODE_MENU);
    // Two kinds of failure meet here. If the link ended the handshake, the detail comes from the
    // link fault and the port's last error; otherwise the handshake brings its own. An error
    // number missing from the result is taken from the console.
    if (handshake.bEnded || handshake.nErrorId) {
        const int nErrorId = handshake.nErrorId ? handshake.nErrorId : m_console.ErrorId();
        const std::string strDetail =
            strPortLabel + ": " +
            (handshake.bEnded ? LinkErrorDetail(m_link.LinkFault(), m_port.GetLastError())
                              : handshake.strDetail);
        const std::string strText = LoadText(nErrorId) + " " + strDetail;
        m_log.WriteInfo(strText);
        Say(m_options.strScript + ": " + strText);
        m_report.result = {ScriptEnd::LinkFailed, strText};
        m_link.OnSerialRx();
        return Finish(RUN_EXIT_LINK_FAILED);
    }

    // Only a console that opened waits for its device: a loss in the first handshake ends the run.
    m_reconnect.m_bEnabled = m_options.bReconnect || LoadReconnectSetting(m_strIniPath) != 0;

    CScriptEngine engine(m_console);
    // Zero or less sets no deadline. The seconds may have a fraction: 1.5 becomes 1500 ms, added
    // to the present clock value.
    if (m_options.dTimeoutSeconds > 0)
        engine.SetDeadline(m_clock.NowMs() + std::lround(m_options.dTimeoutSeconds * 1000));
    // Failed checks are printed as they happen, so the messages keep their order even if the
    // script is cut short later.
    engine.m_onCheck = [this](const CScriptCheck &check) {
        if (!check.bPassed)
            Say(check.strWhere + ": " + check.strMessage);
    };
    CScriptResult result = engine.Run(m_options.strScript, m_options.strScript);
    m_report.vecChecks = engine.Checks();

    // Read before the port closes: closing a failed port may record another error.
    if (result.end == ScriptEnd::LinkFailed && m_console.ErrorId() == IDS_COMM_ERRORS) {
        result.strMessage +=
            ": " + strPortLabel + ": " + LinkErrorDetail(m_link.LinkFault(), m_port.GetLastError());
        m_log.WriteInfo(result.strMessage);
    }
    StopReconnecting();
    m_report.result = result;
    // Taken before the closing sequence starts, and only for runs that broke off; a failed check
    // does not count as one.
    if (result.end != ScriptEnd::Finished && result.end != ScriptEnd::CheckFailed)
        m_report.strErrorScreen = engine.ScreenText();
    m_console.Close();
    // What the device sent until now belongs in the log; closing drops it.
    m_link.OnSerialRx();

    switch (result.end) {
    case ScriptEnd::Finished:
        // A script can reach its end with failed checks behind it, so Finished alone does not mean
        // passed.
        nStatus = engine.FailedChecks() ? RUN_EXIT_CHECK_FAILED : RUN_EXIT_PASSED;
        break;
    case ScriptEnd::CheckFailed: // its line is out already
        nStatus = RUN_EXIT_CHECK_FAILED;
        break;
    case ScriptEnd::LinkFailed:
    case ScriptEnd::Stopped:
        Say(result.strMessage);
        nStatus = RUN_EXIT_LINK_FAILED;
        break;
    case ScriptEnd::ScriptError:
        Say(result.strMessage);
        nStatus = RUN_EXIT_SCRIPT_ERROR;
        break;
    }
    return Finish(nStatus);
}

// Common end of the runs that got as far as OpenPort. Port and log are closed first, then the
// report is written if one was asked for.
int CHeadlessRun::Finish(int nStatus)
{
    m_port.Close();
    if (m_log.IsLogFileOpen())
        m_log.CloseLogFile();
    if (m_options.strJUnit.empty())
        return nStatus;
    m_report.dSeconds = (m_clock.NowMs() - m_report.nStartMs) / 1000.0;
    std::string strError;
    if (!WriteJUnitReport(m_options.strJUnit, m_report, strError)) {
        Say(m_options.strScript + ": " + strError);
        // A report that cannot be written turns only a passed run into status 3. A run that
        // already failed, say with 1, keeps its own status.
        if (nStatus == RUN_EXIT_PASSED)
            nStatus = RUN_EXIT_SCRIPT_ERROR;
    }
    return nStatus;
}

} // namespace

int RunScriptWithoutWindow(const CRunOptions &options, const std::string &strProgramPath, std::FILE *pErr,
                           std::function<bool(const std::string &)> fnIsSystemConsole)
{
    // The run lives only for this call, so its reference to options stays valid and its destructor
    // has closed port and log before the status reaches the caller.
    CHeadlessRun run(options, pErr, std::move(fnIsSystemConsole));
    return run.Run(strProgramPath);
}
