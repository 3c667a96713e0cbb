#pragma once
// The device console: the dialog that mirrors the device's OSD menu. It runs the
// opening handshake before it is shown, hands device lines to its screen, and sends
// the keys pressed in it as keyboard reports, one key at a time.

#include "console/devicescreen.h"
#include "console/keymap.h"
#include "console/keyreport.h"
#include "engine/consolelink.h"
#include "script/scripttarget.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class CCharGridView;
class CCommLog;
class CLinkEngine;
class CReconnector;
class CScriptEngine;
class CScriptPane;
class IClock;
class QKeyEvent;
class QTimer;
class QWidget;

// What the console is handed of the main window.
struct CConsoleContext
{
    CLinkEngine &link;   // transmit queue and send-and-wait
    const IClock &clock; // the process clock, also used for the log's stamps
    int nLetterSize;
    int32_t crBack; // the main window's colours, for cells that carry -1
    int32_t crText;
    // Shows a message box (text, detail) the program's way; null: none is shown.
    std::function<void(const std::string &, const std::string &)> showMessage = nullptr;
    // Waits for a lost device and reopens the port; null: a loss ends the console.
    CReconnector *pReconnect = nullptr;
    CCommLog *pLog = nullptr; // for a script's log lines; needed only with a script
};

inline constexpr const char *DEVICE_AWAY_NOTE = "Device disconnected \u2014 waiting for it to return";

class CDeviceConfigDlg : public QDialog, public IConsoleLink, public IScreenHost, public IScriptTarget
{
    Q_OBJECT
public:
    CDeviceConfigDlg(int nMode, const CConsoleContext &context, QWidget *pParent = nullptr);
    ~CDeviceConfigDlg() override;

    // The handshake, then the modal loop unless the console has already been told to end.
    // Returns DialogResult::Cancel (the console never ends with DialogResult::Ok).
    int DoModal();

    // IConsoleLink
    void OnDeviceCommand(const std::string &strLine, std::string &strReply) override;
    void EndWithError(int nStringId) override;

    // IScreenHost
    std::string GetCaption() const override;
    void SetCaption(const std::string &strBytes) override;
    void EndConsole() override;
    void ScreenShown() override;

    // Keys went out, no screen command came back for DEVICE_SILENCE_MS and the last
    // requests timed out: the console says the device does not answer. Run by a timer
    // while the console is live.
    void CheckDeviceSilence();
    static constexpr long DEVICE_SILENCE_MS = 4000;

    // Key routing and the key-down latch.
    void OnKeyDown(unsigned nVirtualKey);
    void OnKeyUp(unsigned nVirtualKey);
    void SendKeyReport(const uint8_t report[KEY_REPORT_BYTES]);
    // A report is the keyboard's whole state: when the queue refused one, the state it
    // carried goes out as soon as there is room, so no key stays down on the device.
    static constexpr int REFUSED_REPORT_RETRY_MS = 50;
    bool HasRefusedReport() const { return !m_strRefusedReport.empty(); }

    // The device went away: the last screen stays, dimmed, with a note and the two ways
    // out; keys are dropped, never kept for the device that comes back.
    void DeviceLost();
    // The port is open on the returned device: the opening handshake again, then its screen.
    void DeviceReturned();
    // Closes the port, stops waiting and ends the console (the device is told when it is there).
    void ReleasePort();
    QWidget *AwayBar() const { return m_pAwayBar; }

    // A script to run once the console is up (a path); it works the console as the user
    // would, and the user may stop it with Escape or the Stop button.
    void SetScript(const std::string &strPath) { m_strScriptPath = strPath; }
    bool IsScriptRunning() const { return m_pScript != nullptr; }
    void StopScript();
    CScriptPane *ScriptPane() const { return m_pScriptPane; }

    // IScriptTarget
    const CDeviceScreen &Screen() const override { return m_screen; }
    std::string Title() const override { return m_strCaption; }
    CLinkEngine &Link() override { return m_context.link; }
    CCommLog &Log() override { return *m_context.pLog; }
    const IClock &Clock() const override { return m_context.clock; }
    bool QueueKeyReport(const std::string &strText) override { return QueueReport(strText); }
    State ConsoleState(std::string &strReason) const override;
    long LastDeviceLineMs() const override { return m_nLastLineMs; }
    int32_t DefaultTextColor() const override { return m_context.crText; }
    int32_t DefaultBackColor() const override { return m_context.crBack; }
    bool IsDeviceAway() const override { return m_bDeviceAway; }
    int Reconnects() const override { return m_nReturns; }

    CCharGrid &Grid() { return m_screen.m_grid; }
    CCharGridView *GridView() const { return m_pGridView; }
    bool IsRunning() const { return m_bRunning; }

    CKeyReport m_keys;
    int m_nMode;
    int m_nErrorId = 0;
    std::string m_strErrorDetail; // what happened, for the handshake's errors
    bool m_bEnding = false;
    bool m_bKeyDown = false;

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void keyReleaseEvent(QKeyEvent *pEvent) override;

private:
    bool OnInitDialog();
    void OnCancel();
    void OnDestroy();
    bool PreTranslateMessage(QObject *pWatched, QEvent *pEvent);
    unsigned VirtualKey(const QKeyEvent &event) const;
    void PlaceDialog();
    void FitToScreen(unsigned nRows, unsigned nCols);
    void BuildScreen(unsigned nRows, unsigned nCols);
    void ShowAway(bool bAway);
    // Queues a key report; true when taken.
    bool QueueReport(const std::string &strText);
    void RetryRefusedReport();
    void RunScript();

    CConsoleContext m_context;
    CDeviceScreen m_screen;
    CCharGridView *m_pGridView = nullptr;
    std::string m_strCaption; // the caption's bytes as the device sent them
    KeyPlatform m_keyPlatform;
    bool m_bEnded = false;   // OnCancel ran: the dialog must not (or no longer) run
    bool m_bRunning = false; // the modal loop runs
    QTimer *m_pSilenceTimer = nullptr;
    QTimer *m_pRetryTimer = nullptr;
    std::string m_strRefusedReport;     // the newest report the queue refused; empty: none
    std::string m_strLastQueued;        // the newest report the queue took; empty: none yet
    long m_nKeysUnansweredSinceMs = -1; // first key sent after the last screen command; -1: none
    QWidget *m_pAwayBar = nullptr;
    bool m_bDeviceAway = false;
    int m_nLosses = 0;           // a handshake after a return stops when this changes
    bool m_bResuming = false;    // that handshake runs
    bool m_bResumeAgain = false; // the device came back again while it ran
    long m_nLastLineMs = -1;     // the last device line, for a script's idle wait
    bool m_bDeviceLeft = false;  // the device ended the console ("X")
    std::string m_strScriptPath;
    CScriptEngine *m_pScript = nullptr; // while the script runs
    CScriptPane *m_pScriptPane = nullptr;
    int m_nReturns = 0; // the device came back after a loss
};
