#include "app/mainframe.h"

#include "app/aboutdlg.h"
#include "app/commandstrings.h"
#include "app/failuredetail.h"
#include "app/linkstatetext.h"
#include "app/lockindicators.h"
#include "app/logfilecommand.h"
#include "app/logview/logedit.h"
#include "app/portopener.h"
#include "app/settingsdialog/propsheetsettings.h"
#include "app/toolbarimages.h"
#include "app/widgets/elidedlabel.h"
#include "app/widgets/messagebox.h"
#include "console/codepagetext.h"
#include "console/deviceconfigdlg.h"
#include "console/fileiconprovider.h"
#include "engine/protocol.h"
#include "engine/stringtable.h"
#include "platform/networkaddress.h"
#include "platform/pathdevicewatch.h"
#include "platform/serialdevice.h"
#include "platform/systemconsole.h"
#include "platform/waitnotifier.h"
#include "settings/settings.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

COLORREF ToColorRef(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

CMainFrame::CMainFrame(const IClock &clock, ITimerSource &timers, bool bTestMenu,
                       const std::string &strProgramPath, QWidget *pParent)
    : QMainWindow(pParent), m_log(clock), m_link(m_port, m_log, *this),
      m_reconnect(*this, m_log, std::make_unique<CPathDeviceWatch>(CreatePlatformDeviceWatch())),
      m_bTestMenu(bTestMenu), m_clock(clock), m_strProgramPath(strProgramPath),
      m_timerReply(clock, timers, [this] { OnTimer(TIMER_REPLY); })
{
    SetMessageBoxOwner(this);
    setWindowTitle(FromCodePage(LoadText(IDR_MAINFRAME)));
    setWindowIcon(ProgramIcon());
    // A coarse timer may fire up to 5 % early: the flush keeps its period.
    m_timerLogFlush.setTimerType(Qt::PreciseTimer);
    connect(&m_timerLogFlush, &QTimer::timeout, this, [this] { OnTimer(TIMER_LOGFLUSH); });
    m_timerRetry.setSingleShot(true);
    connect(&m_timerRetry, &QTimer::timeout, this, [this] { m_reconnect.OnRetryTimer(); });
    m_reopen.m_fnOpened = [this] { PrepareOpenedPort(); };
    m_reopen.m_fnRefusal = [this](const std::string &strPath) {
        return ConfirmSystemConsole(strPath) ? std::string()
                                             : "it is the system console, and opening it was not confirmed";
    };
    // A lost port waits for the device instead of ending a running console, when set.
    m_link.SetPortLostHandler([this] {
        if (!m_pConsoleDlg || !m_pConsoleDlg->IsRunning() || !m_reconnect.m_bEnabled)
            return false;
        if (!m_reconnect.IsAway() &&
            !m_reconnect.DeviceLost(LinkErrorDetail(LINK_FAULT_PORT, m_port.GetLastError())))
            return false;
        m_pConsoleDlg->DeviceLost();
        return true;
    });
}

CMainFrame::~CMainFrame()
{
    m_pWatchNotifier.reset();
    m_reconnect.Stop();
    // The notifier uses the port and posts to this window: it must be gone first.
    m_notifier.SignalStop();
    m_notifier.Join();
}

void CMainFrame::OnCreate()
{
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    DCB dcb = m_port.GetDcb();
    dcb.BaudRate = BAUD_RATE_DEFAULT;
    m_port.SetDcb(dcb);

    // This thread reads the device when it is readable; the notifier's thread watches it
    // for a hang-up, finishes background writes, and reads the ports that offer no handle.
    m_port.SetOwnerReader(CreateHandleWatch, [this] { OnSerialRx(); });
    m_notifier.Start(m_port, [this] { PostSerialRx(); });

    m_wndLog = new CLogEdit(this);
    setCentralWidget(m_wndLog);
    m_pLogFileCommand = std::make_unique<CLogFileCommand>(
        m_log, this, [this](const QString &strTitle) { setWindowTitle(strTitle); });
    m_pLogFileCommand->SetMessageShower(
        [this](const std::string &strText, unsigned nType) { ShowMessageLater(strText, nType); });

    const QPalette pal = QApplication::palette();
    m_crBack = ToColorRef(pal.color(QPalette::Button));
    m_crText = ToColorRef(pal.color(QPalette::WindowText));

    m_strExeDir = GetExeDirectory(m_strProgramPath);
    m_strIniPath = SettingsFilePath(m_strExeDir);
    m_port.SetDeviceResolver([this](int nPortNumber) { return DevicePath(nPortNumber); });
    if (!LoadSettings()) {
        char szText[128];
        std::snprintf(szText, sizeof szText, LoadText(IDS_INVALID_CONFIG).c_str(), SETTINGS_FILE_NAME);
        AfxMessageBox(szText, MsgBox::Ok);
    }
    m_settingsAtStart =
        SettingsAtStart(m_strIniPath, m_port, m_log.LogAddInfos(), m_log.LogOnScreen(), m_nLetterSize);
    if (!m_strLineNote.empty()) {
        m_strLineAtNote = m_port.GetLineSettings();
        m_log.WriteInfo(m_strLineNote);
    }
    m_bReconnect = m_bReconnectAtStart = LoadReconnectSetting(m_strIniPath);
    UpdateLinkPane();

    qApp->installEventFilter(this);
    // The flush timer runs only while lines come: a silent link costs no wake-ups.
    m_timerLogFlush.setInterval(500);
    m_log.SetFlushDueHook([this] {
        if (!m_timerLogFlush.isActive())
            m_timerLogFlush.start();
    });
    if (m_bTestMenu)
        AddTestMenuItem();
    UpdateCommandUI();
}

QAction *CMainFrame::AddAction(int nCommand, const QString &strMenuText)
{
    auto *pAction = new QAction(strMenuText, this);
    pAction->setStatusTip(FromCodePage(CommandPrompt(nCommand)));
    pAction->setToolTip(FromCodePage(CommandToolTip(nCommand)));
    pAction->setData(nCommand);
    m_actions[nCommand] = pAction;
    return pAction;
}

QAction *CMainFrame::Action(int nCommand) const
{
    const auto it = m_actions.find(nCommand);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions()
{
    connect(AddAction(ID_SETTINGS, tr("&Settings")), &QAction::triggered, this, &CMainFrame::OnSettings);
    connect(AddAction(ID_CLEAR_SCREEN, tr("&Clear Screen")), &QAction::triggered, this,
            &CMainFrame::OnClearScreen);
    connect(AddAction(ID_FILE_OPENLOG, tr("&Open Log File")), &QAction::triggered, this,
            &CMainFrame::OnOpenLogFile);
    connect(AddAction(ID_FILE_CLOSELOG, tr("&Close Log File")), &QAction::triggered, this,
            &CMainFrame::OnCloseLogFile);
    connect(AddAction(ID_APP_EXIT, tr("E&xit")), &QAction::triggered, this, &QWidget::close);
    connect(AddAction(ID_DEVICE_CONFIGURATION, tr("&Configuration")), &QAction::triggered, this,
            &CMainFrame::OnDeviceConfiguration);
    connect(AddAction(ID_APP_ABOUT, tr("&About Tolvane")), &QAction::triggered, this,
            &CMainFrame::OnAppAbout);
    connect(AddAction(ID_DEVICE_RECONNECT, tr("&Reconnect now")), &QAction::triggered, this,
            &CMainFrame::OnReconnectNow);
    connect(AddAction(ID_DEVICE_RELEASE, tr("Re&lease port")), &QAction::triggered, this,
            &CMainFrame::OnReleasePort);
    connect(AddAction(ID_DEVICE_RUNSCRIPT, tr("Run &Script\u2026")), &QAction::triggered, this,
            &CMainFrame::OnRunScript);

    QAction *pToolbar = AddAction(ID_VIEW_TOOLBAR, tr("&Toolbar"));
    pToolbar->setCheckable(true);
    pToolbar->setChecked(true);
    connect(pToolbar, &QAction::toggled, this, [this](bool bOn) { m_wndToolBar->setVisible(bOn); });
    QAction *pStatus = AddAction(ID_VIEW_STATUS_BAR, tr("&Status Bar"));
    pStatus->setCheckable(true);
    pStatus->setChecked(true);
    connect(pStatus, &QAction::toggled, this, [this](bool bOn) { statusBar()->setVisible(bOn); });

    Action(ID_APP_EXIT)->setIcon(ToolBarIcon(ToolImage::Exit));
    Action(ID_SETTINGS)->setIcon(ToolBarIcon(ToolImage::Settings));
    Action(ID_CLEAR_SCREEN)->setIcon(ToolBarIcon(ToolImage::ClearScreen));
    Action(ID_DEVICE_CONFIGURATION)->setIcon(ToolBarIcon(ToolImage::DeviceConfiguration));
    Action(ID_APP_ABOUT)->setIcon(ToolBarIcon(ToolImage::About));
    // Menu items show no pictures; the tool bar has them.
    for (auto &[nId, pAction] : m_actions)
        pAction->setIconVisibleInMenu(false);
}

void CMainFrame::CreateMenus()
{
    QMenu *pFile = menuBar()->addMenu(tr("&File"));
    for (int nId : {ID_SETTINGS, ID_CLEAR_SCREEN, ID_FILE_OPENLOG, ID_FILE_CLOSELOG, ID_APP_EXIT})
        pFile->addAction(Action(nId));
    QMenu *pDevice = menuBar()->addMenu(tr("&Device"));
    pDevice->addAction(Action(ID_DEVICE_CONFIGURATION));
    // Shown only with the reconnect setting on; without it the menu is as it always was.
    pDevice->addAction(Action(ID_DEVICE_RECONNECT));
    pDevice->addAction(Action(ID_DEVICE_RELEASE));
    pDevice->addAction(Action(ID_DEVICE_RUNSCRIPT));
    QMenu *pView = menuBar()->addMenu(tr("&View"));
    pView->addAction(Action(ID_VIEW_TOOLBAR));
    pView->addAction(Action(ID_VIEW_STATUS_BAR));
    QMenu *pHelp = menuBar()->addMenu(tr("&?"));
    pHelp->addAction(Action(ID_APP_ABOUT));
    for (QMenu *pMenu : {pFile, pDevice, pView, pHelp})
        connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

void CMainFrame::AddTestMenuItem()
{
    // From the last pop-up to the first: the one whose first item is Configuration.
    const QList<QAction *> menus = menuBar()->actions();
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
        QMenu *pMenu = (*it)->menu();
        if (!pMenu || pMenu->actions().isEmpty())
            continue;
        if (pMenu->actions().first()->data().toInt() != ID_DEVICE_CONFIGURATION)
            continue;
        QAction *pTest = AddAction(ID_TESTMENU, FromCodePage(LoadText(IDS_TESTMENU)));
        pTest->setIconVisibleInMenu(false);
        connect(pTest, &QAction::triggered, this, &CMainFrame::OnTestmenu);
        // Right after Configuration: the reconnect items (shown only when set) follow.
        const QList<QAction *> items = pMenu->actions();
        pMenu->insertAction(items.size() > 1 ? items[1] : nullptr, pTest);
        return;
    }
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(tr("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setIconSize(QSize(23, 16));
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->addAction(Action(ID_APP_EXIT));
    m_wndToolBar->addAction(Action(ID_SETTINGS));
    m_wndToolBar->addAction(Action(ID_CLEAR_SCREEN));
    m_wndToolBar->addSeparator();
    m_wndToolBar->addAction(Action(ID_DEVICE_CONFIGURATION));
    m_wndToolBar->addSeparator();
    m_wndToolBar->addAction(Action(ID_APP_ABOUT));
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    // Hiding by the bar's own close/context menu keeps the View item's check mark true.
    connect(m_wndToolBar, &QToolBar::visibilityChanged, this, [this](bool bVisible) {
        if (!isHidden())
            Action(ID_VIEW_TOOLBAR)->setChecked(bVisible);
    });
}

void CMainFrame::CreateStatusBar()
{
    // Prompts are temporary messages over the idle text; the lock indicators follow.
    m_pReady = new QLabel(FromCodePage(LoadText(AFX_IDS_IDLEMESSAGE)), this);
    statusBar()->addWidget(m_pReady, 1);
    // It names the device path from the settings file, which may be long.
    m_pLinkPane = new CElidedLabel(this);
    m_pLinkPane->setObjectName(QStringLiteral("linkPane"));
    m_pLinkPane->setFrameShape(QFrame::Panel);
    m_pLinkPane->setFrameShadow(QFrame::Sunken);
    statusBar()->addPermanentWidget(m_pLinkPane);
    for (int nId : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        auto *pIndicator = new QLabel(FromCodePage(LoadCommandString(nId)), this);
        pIndicator->setObjectName(FromCodePage(LoadCommandString(nId)));
        pIndicator->setFrameShape(QFrame::Panel);
        pIndicator->setFrameShadow(QFrame::Sunken);
        pIndicator->setAlignment(Qt::AlignCenter);
        pIndicator->setMinimumWidth(pIndicator->sizeHint().width() + 8);
        // Shown greyed while the platform can't tell the lock state.
        pIndicator->setEnabled(false);
        statusBar()->addPermanentWidget(pIndicator);
        m_lockIndicators.push_back(pIndicator);
    }
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators()
{
    CLockStates states;
    const bool bKnown = ReadLockStates(states);
    const bool abOn[] = {states.bCaps, states.bNum, states.bScroll};
    for (size_t i = 0; i < m_lockIndicators.size() && i < std::size(abOn); ++i)
        m_lockIndicators[i]->setEnabled(bKnown && abOn[i]);
}

void CMainFrame::EndConnecting()
{
    if (!m_bConnecting)
        return;
    m_bConnecting = false;
    QApplication::restoreOverrideCursor();
    statusBar()->clearMessage();
    UpdateLinkPane();
}

bool CMainFrame::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // The console shows itself when its handshake is over.
    if (m_bConnecting && pEvent->type() == QEvent::Show && pWatched == m_pConsoleDlg)
        EndConnecting();
    // A lock key may have changed its state; asked after the key, not on a timer.
    if (pEvent->type() == QEvent::KeyRelease) {
        const int nKey = static_cast<QKeyEvent *>(pEvent)->key();
        if (nKey == Qt::Key_CapsLock || nKey == Qt::Key_NumLock || nKey == Qt::Key_ScrollLock)
            UpdateLockIndicators();
    }
    return QMainWindow::eventFilter(pWatched, pEvent);
}

void CMainFrame::UpdateCommandUI()
{
    if (m_actions.empty())
        return;
    const bool bAway = m_reconnect.IsAway();
    const bool bPortClosed = m_port.GetState() == PORT_CLOSED;
    const unsigned nState = (bPortClosed && !bAway ? 1u : 0u) | (m_bReconnect != 0 ? 2u : 0u) |
                            (bAway ? 4u : 0u) | (m_pConsoleDlg != nullptr || !bPortClosed ? 8u : 0u) |
                            (m_pLogFileCommand && m_pLogFileCommand->CanOpenLogFile() ? 16u : 0u) |
                            (m_pLogFileCommand && m_pLogFileCommand->CanCloseLogFile() ? 32u : 0u);
    // Asked after every received line: the actions are touched only when a rule's answer moved.
    if (nState == m_nCommandState)
        return;
    m_nCommandState = nState;
    Action(ID_SETTINGS)->setEnabled(nState & 1u);
    for (int nId : {ID_DEVICE_RECONNECT, ID_DEVICE_RELEASE}) {
        if (QAction *pAction = Action(nId))
            pAction->setVisible(nState & 2u);
    }
    if (QAction *pAction = Action(ID_DEVICE_RECONNECT))
        pAction->setEnabled(nState & 4u);
    if (QAction *pAction = Action(ID_DEVICE_RELEASE))
        pAction->setEnabled(nState & 8u);
    if (m_pLogFileCommand) {
        Action(ID_FILE_OPENLOG)->setEnabled(nState & 16u);
        Action(ID_FILE_CLOSELOG)->setEnabled(nState & 32u);
    }
}

void CMainFrame::SetReplyTimer(int nMs)
{
    m_timerReply.Start(nMs);
}

void CMainFrame::OnTimer(int nIDEvent)
{
    if (nIDEvent == TIMER_LOGFLUSH) {
        FlushScreenLog();
        return;
    }
    if (nIDEvent != TIMER_REPLY)
        return;
    m_link.OnReplyTimer();
    UpdateCommandUI();
}

void CMainFrame::KillReplyTimer()
{
    m_timerReply.Stop();
}

void CMainFrame::PumpOneMessage()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void CMainFrame::PostSerialRx()
{
    m_rxWakeup.Post();
}

void CMainFrame::changeEvent(QEvent *pEvent)
{
    QMainWindow::changeEvent(pEvent);
    // The log view has the focus whenever the main window is active.
    if (pEvent->type() == QEvent::ActivationChange && isActiveWindow() && m_wndLog) {
        m_wndLog->setFocus(Qt::ActiveWindowFocusReason);
        UpdateLockIndicators(); // the locks may have changed in another window
    }
}

void CMainFrame::OnSerialRx()
{
    m_link.OnSerialRx();
    TakeDeviceNotes();
    UpdateCommandUI();
}

void CMainFrame::FlushScreenLog()
{
    // A tick with no line since the last one stops the timer; the next line starts it.
    if (!m_log.TakeFlushDue() && m_log.ScreenLog().empty()) {
        m_timerLogFlush.stop();
        return;
    }
    m_log.CheckLogFile();
    if (m_wndLog)
        m_log.FlushScreenLog(*m_wndLog);
}

void CMainFrame::OnClearScreen()
{
    m_wndLog->setPlainText(QString());
}

void CMainFrame::OnOpenLogFile()
{
    m_pLogFileCommand->OnOpenLogFile();
    UpdateCommandUI();
}

void CMainFrame::OnCloseLogFile()
{
    m_pLogFileCommand->OnCloseLogFile();
    UpdateCommandUI();
}

void CMainFrame::OnAppAbout()
{
    CAboutDlg dlg(this);
    dlg.exec();
}

void CMainFrame::OnSettings()
{
    if (m_port.GetState() != PORT_CLOSED)
        return;
    // The dialog edits copies; the log takes them when it closes.
    int bLogAddInfos = m_log.LogAddInfos();
    int bLogOnScreen = m_log.LogOnScreen();
    CSettingsTarget target{m_nLetterSize,
                           bLogAddInfos,
                           bLogOnScreen,
                           [this] { return m_port.GetPortIndex(); },
                           [this](int nIndex) { m_port.SetPortIndex(nIndex); },
                           [this](int nPortNumber) { return DevicePath(nPortNumber); }};
    target.m_fnSetDevicePath = [this](int nPortNumber, const std::string &strPath) {
        m_deviceChoices[nPortNumber] = strPath;
    };
    target.m_fnGetLineSettings = [this] { return m_port.GetLineSettings(); };
    target.m_fnSetLineSettings = [this](const std::string &strLine) { m_port.SetLineSettings(strLine); };
    target.m_fnGetHandshake = [this] { return m_port.GetHandshake(); };
    target.m_fnSetHandshake = [this](int nCode) { m_port.SetHandshake(nCode); };
    target.m_fnGetReconnect = [this] { return m_bReconnect; };
    target.m_fnSetReconnect = [this](int bOn) { m_bReconnect = bOn; };
    target.m_fnIsSystemConsole = m_fnIsSystemConsole;
    CPropSheetSettings sheet(target, this);
    sheet.exec();
    m_log.SetLogAddInfos(bLogAddInfos);
    m_log.SetLogOnScreen(bLogOnScreen);
    UpdateLinkPane();
    UpdateCommandUI();
}

std::string CMainFrame::DevicePath(int nPortNumber) const
{
    // A choice made in the dialog counts at once; the file gets it at exit.
    const auto it = m_deviceChoices.find(nPortNumber);
    if (it == m_deviceChoices.end())
        return ResolveDevicePath(m_strIniPath, nPortNumber);
    return it->second.empty() ? DefaultDevicePath(nPortNumber) : it->second;
}

void CMainFrame::UpdateLinkPane()
{
    if (!m_pLinkPane)
        return;
    const int nPortNumber = m_port.GetPortIndex() + 1;
    const std::string strLine = m_port.GetLineSettings();
    QString strText = QString::fromUtf8(
        LinkStateText(nPortNumber, DevicePath(nPortNumber), strLine, m_port.GetHandshake()));
    if (!m_strLineNote.empty() && strLine == m_strLineAtNote)
        strText += QStringLiteral(" \u00B7 ") + QString::fromStdString(m_strLineNote);
    if (!m_strDriverNote.empty() &&
        strLine + "/" + std::to_string(m_port.GetHandshake()) == m_strLineAtDriverNote)
        strText += QStringLiteral(" \u00B7 ") + QString::fromStdString(m_strDriverNote);
    if (!m_strDeviceNote.empty())
        strText += QStringLiteral(" \u00B7 ") + QString::fromStdString(m_strDeviceNote);
    if (m_reconnect.IsAway()) {
        strText += QStringLiteral(" \u00B7 ") + QString::fromUtf8(m_reconnect.StatusText());
    } else if (m_pConsoleDlg) {
        strText += QStringLiteral(" \u00B7 console open");
        // The console may have taken a smaller letter size to fit the screen.
        const int nUsed = m_pConsoleDlg->Grid().m_nCellWidth;
        if (nUsed != m_nLetterSize)
            strText += QStringLiteral(", letter size %1 to fit the screen").arg(nUsed);
    }
    m_pLinkPane->SetFullText(strText);
    // The whole text, then the settings file it came from. A tool tip that looks like
    // markup is shown as markup; such a text is escaped.
    const QString strIni = QString::fromUtf8(m_strIniPath);
    m_pLinkPane->setToolTip(Qt::mightBeRichText(strText) || Qt::mightBeRichText(strIni)
                                ? QStringLiteral("<p style='white-space:pre'>%1<br>%2</p>")
                                      .arg(strText.toHtmlEscaped(), strIni.toHtmlEscaped())
                                : strText + QLatin1Char('\n') + strIni);
}

int CMainFrame::LoadSettings()
{
    int bLogAddInfos = m_log.LogAddInfos();
    int bLogOnScreen = m_log.LogOnScreen();
    const int bLoaded =
        ::LoadSettings(m_strIniPath, m_port, bLogAddInfos, bLogOnScreen, m_nLetterSize, &m_strLineNote);
    m_log.SetLogAddInfos(bLogAddInfos);
    m_log.SetLogOnScreen(bLogOnScreen);
    return bLoaded;
}

void CMainFrame::SaveSettings()
{
    std::string strReason;
    const std::vector<CProfileEdit> extra = ReconnectSettingEdit(m_bReconnect, m_bReconnectAtStart);
    if (::SaveSettings(m_strIniPath, m_port, m_log.LogAddInfos(), m_log.LogOnScreen(), m_nLetterSize,
                       &strReason, &m_settingsAtStart, &m_deviceChoices, &extra))
        return;
    // Otherwise the run's settings would be lost without a word.
    const auto toText = [](const std::string &str) { return ToCodePage(QString::fromStdString(str)); };
    AfxMessageBox("The settings could not be saved to " + toText(m_strIniPath) + ".", MsgBox::Ok,
                  toText(strReason));
}

void CMainFrame::OnDeviceConfiguration()
{
    RunConsole(Protocol::CONSOLE_MODE_MENU);
}

void CMainFrame::OnTestmenu()
{
    RunConsole(Protocol::CONSOLE_MODE_TEST);
}

void CMainFrame::PrepareOpenedPort()
{
    m_port.SetEventMask(EventMask::RxFlag, m_chEventChar);
    m_port.Purge();
    m_link.ResetLink();
    TakeDeviceNotes();
    // The settings stay the user's; what the driver took instead is told once a run.
    m_strLineAtDriverNote = m_port.GetLineSettings() + "/" + std::to_string(m_port.GetHandshake());
    m_strDriverNote = DriverTakenText(m_port.GetLineSettings(), m_port.GetHandshake(),
                                      m_port.GetTakenLineSettings(), m_port.GetTakenHandshake());
    if (!m_strDriverNote.empty())
        m_log.WriteInfo(ToCodePage(QString::fromStdString(m_strDriverNote))); // the log is 8-bit text
    m_reconnect.PortOpened(m_port.GetDevicePath());
}

void CMainFrame::OnRunScript()
{
    CNameOnlyIconProvider icons;
    QFileDialog dlg(this, tr("Run Script"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setIconProvider(&icons);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters({tr("Lua scripts (*.lua)"), tr("All files (*)")});
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    RunConsole(Protocol::CONSOLE_MODE_MENU, dlg.selectedFiles().first().toStdString());
}

int CMainFrame::OpenConsolePort()
{
    m_strDeviceNote.clear();
    // A network port may take seconds to answer: opened off the window thread, cancellable.
    const std::string strPath = m_port.GetDevicePath();
    if (!ConfirmSystemConsole(strPath)) {
        m_log.WriteInfo(PortLabel(m_port.GetPortIndex() + 1, strPath) + ": the system console; not opened");
        return 0;
    }
    const COpenResult opened = IsNetworkDevicePath(strPath) ? OpenPortWithCancel(m_port, strPath, this)
                                                            : COpenResult{m_port.Open(), false};
    if (opened.bCancelled) {
        // Cancelled just as it succeeded: the user still wanted out.
        m_port.Close();
        m_log.WriteInfo(PortLabel(m_port.GetPortIndex() + 1, strPath) + ": connecting cancelled");
        return 0;
    }
    if (!opened.nResult) {
        char szText[64];
        std::snprintf(szText, sizeof szText, LoadText(IDS_CANT_OPEN_COM).c_str(), m_port.GetPortIndex() + 1);
        const std::string strDetail = PortOpenFailureDetail(m_port.GetLastError());
        m_log.WriteInfo(std::string(szText) + " " + strDetail);
        AfxMessageBox(szText, MsgBox::Ok, strDetail);
        return 0;
    }
    PrepareOpenedPort();
    return 1;
}

bool CMainFrame::ConfirmSystemConsole(const std::string &strPath)
{
    if (IsNetworkDevicePath(strPath) || strPath == m_strConsoleAllowed)
        return true;
    if (strPath == m_strConsoleRefused || m_bAskingConsole)
        return false;
    if (!(m_fnIsSystemConsole ? m_fnIsSystemConsole(strPath) : IsSystemConsole(strPath)))
        return true;
    m_bAskingConsole = true;
    char szText[96];
    std::snprintf(szText, sizeof szText, "Com%d is the system console. Open it anyway?",
                  m_port.GetPortIndex() + 1);
    const int nAnswer =
        AfxMessageBox(szText, MsgBox::YesNo | MsgBox::IconQuestion,
                      PortLabel(m_port.GetPortIndex() + 1, strPath) +
                          ": the system writes its console here; the requests meant for the device "
                          "would go to the system.");
    m_bAskingConsole = false;
    (nAnswer == DialogResult::Yes ? m_strConsoleAllowed : m_strConsoleRefused) = strPath;
    return nAnswer == DialogResult::Yes;
}

void CMainFrame::TakeDeviceNotes()
{
    const std::vector<std::string> notes = m_port.TakeNotes();
    if (notes.empty())
        return;
    const std::string strLabel = PortLabel(m_port.GetPortIndex() + 1, m_port.GetDevicePath());
    for (const std::string &strNote : notes) {
        m_log.WriteInfo(strLabel + ": " + strNote);
        m_strDeviceNote = strNote;
    }
    UpdateLinkPane();
}

int CMainFrame::CloseConsolePort()
{
    return m_port.Close();
}

void CMainFrame::RunConsole(int nMode, const std::string &strScript)
{
    m_link.SetReplyTimeouts(0);
    m_strConsoleAllowed.clear();
    m_strConsoleRefused.clear();
    if (!OpenConsolePort()) {
        UpdateCommandUI();
        return;
    }
    UpdateCommandUI();
    m_reconnect.m_bEnabled = m_bReconnect != 0;
    CConsoleContext context{m_link, m_clock, m_nLetterSize, m_crBack, m_crText};
    if (m_reconnect.m_bEnabled)
        context.pReconnect = &m_reconnect;
    context.pLog = &m_log;
    context.showMessage = [this](const std::string &strText, const std::string &strDetail) {
        m_log.WriteInfo(strText + " " + strDetail);
        AfxMessageBox(strText, MsgBox::Ok, strDetail);
    };
    auto pConsole = std::make_unique<CDeviceConfigDlg>(nMode, context, this);
    pConsole->SetScript(strScript);
    std::optional<CConsoleAttachment> attachment(std::in_place, m_link, *pConsole);
    m_pConsoleDlg = pConsole.get();
    // The handshake can take seconds with a silent device: say what the window waits for.
    statusBar()->showMessage(QStringLiteral("Connecting to Com%1 \u2026").arg(m_port.GetPortIndex() + 1));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bConnecting = true;
    const int nResult = pConsole->DoModal();
    EndConnecting();
    const int nErrorId = pConsole->m_nErrorId;
    // Read before the port is closed: closing a failed port may record another error.
    const std::string strDetail =
        PortLabel(m_port.GetPortIndex() + 1, m_port.GetDevicePath()) + ": " +
        (nErrorId == IDS_COMM_ERRORS ? LinkErrorDetail(m_link.LinkFault(), m_port.GetLastError())
                                     : pConsole->m_strErrorDetail);
    // No port is opened for this run any more.
    m_reconnect.Stop();
    attachment.reset();
    m_pConsoleDlg = nullptr;
    pConsole.reset();
    // What the device sent until now has been received and belongs in the log (an answer
    // to a key report that came just after the device's "X", say); closing drops it.
    m_link.OnSerialRx();
    CloseConsolePort();
    UpdateCommandUI();
    UpdateLinkPane();
    if (nResult != DialogResult::Ok && nErrorId != 0) {
        m_log.WriteInfo(LoadText(nErrorId) + " " + strDetail);
        AfxMessageBox(LoadText(nErrorId), MsgBox::Ok, strDetail);
    }
    ShowLaterMessages();
}

void CMainFrame::OnReconnectNow()
{
    // The user asks for the port: a console refused before is asked about again.
    m_strConsoleRefused.clear();
    m_reconnect.ReconnectNow();
}

void CMainFrame::OnReleasePort()
{
    if (m_pConsoleDlg)
        m_pConsoleDlg->ReleasePort();
    else
        m_reconnect.Release();
    UpdateCommandUI();
}

int CMainFrame::ReopenPort(std::string &strReason)
{
    m_link.SetReplyTimeouts(0);
    return m_reopen.Reopen(strReason);
}

void CMainFrame::CancelReopen()
{
    m_reopen.Cancel();
}

void CMainFrame::ClosePort()
{
    // What the device sent before it went belongs in the log.
    m_link.OnSerialRx();
    m_port.Close();
    // Nothing meant for the device that went reaches the one that comes back.
    m_link.ResetTxQueue();
    KillReplyTimer();
    UpdateCommandUI();
}

void CMainFrame::DeviceReturned()
{
    // From the event loop: the handshake waits in loops of its own.
    QTimer::singleShot(0, this, [this] {
        if (m_pConsoleDlg)
            m_pConsoleDlg->DeviceReturned();
        else
            m_reconnect.Resumed();
    });
}

void CMainFrame::ReconnectChanged()
{
    UpdateLinkPane();
    UpdateCommandUI();
}

void CMainFrame::WatchHandle(IDeviceWatch::Handle hWatch)
{
    m_pWatchNotifier.reset();
    if (hWatch == IDeviceWatch::NO_HANDLE)
        return;
    m_pWatchNotifier =
        WatchWaitHandle(static_cast<std::intptr_t>(hWatch), [this] { m_reconnect.OnWatchReady(); });
}

void CMainFrame::SetRetryTimer(int nMs)
{
    m_timerRetry.start(nMs);
}

void CMainFrame::KillRetryTimer()
{
    m_timerRetry.stop();
}

void CMainFrame::ShowMessageLater(const std::string &strText, unsigned nType)
{
    m_laterMessages.emplace_back(strText, nType);
    QTimer::singleShot(0, this, &CMainFrame::ShowLaterMessages);
}

void CMainFrame::ShowLaterMessages()
{
    // During a console run (its handshake included) RunConsole shows them at its end.
    while (!m_pConsoleDlg && !m_laterMessages.empty()) {
        const auto message = m_laterMessages.front();
        m_laterMessages.erase(m_laterMessages.begin());
        AfxMessageBox(message.first, message.second);
    }
}

void CMainFrame::closeEvent(QCloseEvent *pEvent)
{
    // While a console runs (its handshake included, when no modal dialog is shown yet)
    // the window stays: the console's own loops still work on it.
    if (m_pConsoleDlg) {
        pEvent->ignore();
        return;
    }
    if (m_bClosed) {
        pEvent->accept();
        return;
    }
    m_bClosed = true;
    m_notifier.SignalStop();
    m_port.Close();
    m_timerLogFlush.stop();
    if (!m_log.LogPath().empty())
        OnCloseLogFile();
    DestroyWindow();
    pEvent->accept();
}

void CMainFrame::DestroyWindow()
{
    SaveSettings();
}
