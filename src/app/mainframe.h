#pragma once
// The main window: menu, tool bar, status bar and the log view; owner of the port,
// the receive notifier, the link engine, the log and the settings values for the
// whole run. Protocol work lives in the engine objects; this class wires them to Qt.

#include "app/portreopen.h"
#include "app/receivewakeup.h"
#include "engine/clock.h"
#include "engine/clockedtimer.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "engine/linkhost.h"
#include "engine/reconnector.h"
#include "link/receivenotifier.h"
#include "link/serialport.h"
#include "settings/settings.h"

#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLogEdit;
class CLogFileCommand;
class CDeviceConfigDlg;
class QAction;
class CElidedLabel;
class QLabel;
class QToolBar;

using COLORREF = int32_t;

class CMainFrame : public QMainWindow, public ILinkHost, public IReconnectHost
{
    Q_OBJECT
public:
    // strProgramPath decides where tolvane.ini lives (the program's folder). The reply
    // time-out runs on timers, both read and made by the hosting code, so tests can move time.
    CMainFrame(const IClock &clock, ITimerSource &timers, bool bTestMenu, const std::string &strProgramPath,
               QWidget *pParent = nullptr);
    ~CMainFrame() override;

    // Window creation; nothing in it can fail. Shows the settings error message if reading fails.
    void OnCreate();

    // ILinkHost
    void SetReplyTimer(int nMs) override;
    void KillReplyTimer() override;
    void PumpOneMessage() override;
    void PostSerialRx() override;

    // IReconnectHost
    int ReopenPort(std::string &strReason) override;
    void ClosePort() override;
    void DeviceReturned() override;
    void CancelReopen() override;
    void ReconnectChanged() override;
    void WatchHandle(IDeviceWatch::Handle hWatch) override;
    void SetRetryTimer(int nMs) override;
    void KillRetryTimer() override;

    // Commands
    void OnSettings();
    void OnClearScreen();
    void OnOpenLogFile();
    void OnCloseLogFile();
    void OnDeviceConfiguration();
    void OnTestmenu();
    void OnReconnectNow();
    void OnReleasePort();
    void OnRunScript();
    void OnAppAbout();
    // Re-evaluates every enable rule (menus drop down, state changes).
    void UpdateCommandUI();

    // strScript: a script to run in the console once it is up (empty: none).
    void RunConsole(int nMode, const std::string &strScript = {});
    int OpenConsolePort();
    // What every open of the port for a console run is followed by (the reopen too).
    void PrepareOpenedPort();
    int CloseConsolePort();
    // Logs what the device reported beside its bytes and shows the latest in the link pane.
    void TakeDeviceNotes();
    void OnSerialRx();
    // TIMER_REPLY to the reply time-out, TIMER_LOGFLUSH to FlushScreenLog.
    void OnTimer(int nIDEvent);
    void FlushScreenLog();
    // A message from deep inside a dispatch: shown once the event loop is back and no
    // console runs, so that no box holds a send-and-wait (and the link with it).
    void ShowMessageLater(const std::string &strText, unsigned nType);

    int LoadSettings();
    void SaveSettings();
    // The device port number N opens: the dialog's choice of this run, else the settings file's.
    std::string DevicePath(int nPortNumber) const;
    // The status bar's link pane: port, device, line settings, and the console's state.
    void UpdateLinkPane();
    CElidedLabel *LinkPane() const { return m_pLinkPane; }

    QAction *Action(int nCommand) const;
    QToolBar *ToolBar() const { return m_wndToolBar; }

    // Members used by the other parts of the program.
    CSerialPort m_port;
    CCommLog m_log;
    CLinkEngine m_link;
    CReconnector m_reconnect;
    int m_bReconnect = 0; // the setting; m_reconnect follows it when a console opens
    char m_chEventChar = '\n';
    COLORREF m_crBack = 0;
    COLORREF m_crText = 0;
    int m_nLetterSize = 18;
    bool m_bTestMenu = false;
    std::string m_strExeDir;
    std::string m_strIniPath;
    CDeviceConfigDlg *m_pConsoleDlg = nullptr;
    CLogEdit *m_wndLog = nullptr;
    // Devices chosen in the settings dialog, by port number (empty: the default); written
    // to the settings file's [Devices] at exit.
    std::map<int, std::string> m_deviceChoices;
    CSettingsAtStart m_settingsAtStart; // for keeping what was edited in the file during the run
    // Why the file's line settings were not used as they stood; shown in the link pane
    // until the line settings change.
    std::string m_strLineNote;
    std::string m_strLineAtNote;
    // What the driver took instead of the settings at the last open, shown while the
    // settings ("line/handshake") are still those.
    std::string m_strDriverNote;
    std::string m_strLineAtDriverNote;
    // Whether a device path is the kernel's console; tests hand in a pseudo-terminal's path
    // instead of the system's check (default when empty).
    std::function<bool(const std::string &)> m_fnIsSystemConsole;

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    void changeEvent(QEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void AddTestMenuItem();
    void UpdateLockIndicators();
    void DestroyWindow();
    void ShowLaterMessages();
    void EndConnecting();
    // Asks before a port that is the system console is opened; true: open it. Once per
    // path and console run, so a reopen after a loss asks only about a new answer.
    bool ConfirmSystemConsole(const std::string &strPath);
    QAction *AddAction(int nCommand, const QString &strMenuText);

    const IClock &m_clock;
    std::string m_strProgramPath;
    CReceiveWakeup m_rxWakeup{[this] { OnSerialRx(); }};
    CReceiveNotifier m_notifier;
    CClockedTimer m_timerReply;
    QTimer m_timerLogFlush;
    std::unique_ptr<CLogFileCommand> m_pLogFileCommand;
    std::map<int, QAction *> m_actions;
    QToolBar *m_wndToolBar = nullptr;
    QLabel *m_pReady = nullptr;
    CElidedLabel *m_pLinkPane = nullptr;
    std::vector<QLabel *> m_lockIndicators; // CAP, NUM, SCRL
    bool m_bClosed = false;
    unsigned m_nCommandState = ~0u; // the enable rules' answers UpdateCommandUI last applied
    int m_bReconnectAtStart = 0;
    QTimer m_timerRetry;
    CPortReopen m_reopen{m_port, m_reconnect, this};
    std::unique_ptr<QObject> m_pWatchNotifier; // on the device watch's handle while waiting
    std::vector<std::pair<std::string, unsigned>> m_laterMessages; // text, box type
    bool m_bConnecting = false;      // a console's handshake runs: busy cursor, "Connecting to ..."
    std::string m_strDeviceNote;     // the device's latest note in this console run (link pane)
    std::string m_strConsoleAllowed; // the system console path the user let open in this run
    std::string m_strConsoleRefused; // and the one refused, not asked about again
    bool m_bAskingConsole = false;   // the question is open: a retry in its event loop does not ask again
};
