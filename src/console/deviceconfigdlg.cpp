#include "console/deviceconfigdlg.h"

#include "console/chargridview.h"
#include "console/codepagetext.h"
#include "console/dialogresult.h"
#include "console/openinghandshake.h"
#include "console/pressonlyrepeats.h"
#include "console/scriptpane.h"
#include "engine/linkengine.h"
#include "engine/protocol.h"
#include "engine/reconnector.h"
#include "engine/stringtable.h"
#include "script/scriptengine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool IsKeyEvent(const QEvent *pEvent)
{
    return pEvent->type() == QEvent::KeyPress || pEvent->type() == QEvent::KeyRelease ||
           pEvent->type() == QEvent::ShortcutOverride;
}

// Keys with Alt held and F10 keep their platform meaning (menus, window commands).
bool IsSystemKey(const QKeyEvent &event)
{
    return (event.modifiers() & Qt::AltModifier) || event.key() == Qt::Key_F10 ||
           event.key() == Qt::Key_Alt || event.key() == Qt::Key_AltGr;
}

} // namespace

CDeviceConfigDlg::CDeviceConfigDlg(int nMode, const CConsoleContext &context, QWidget *pParent)
    : QDialog(pParent), m_keys(context.clock), m_nMode(nMode), m_context(context),
      m_screen(context.nLetterSize, *this),
      m_keyPlatform(KeyPlatformFromName(QGuiApplication::platformName()))
{
    setWindowTitle(QStringLiteral("Device Configuration"));
    setWindowModality(Qt::ApplicationModal);
    // Caption, system menu and close box only: the size is the grid's.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    m_strCaption = "Device Configuration";
    m_pGridView = new CCharGridView(m_screen.m_grid, this);
    m_pGridView->SetDefaultColors(context.crText, context.crBack);
    m_pGridView->m_showMessage = context.showMessage;
    // Focus rests on the grid, so assistive technology reads the screen; keys still go
    // to the device through the dialog's filter.
    m_pGridView->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_pGridView);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    pLayout->addWidget(m_pGridView);
    m_pAwayBar = new QWidget(this);
    auto *pAwayLayout = new QHBoxLayout(m_pAwayBar);
    auto *pReconnect = new QPushButton(tr("Reconnect now"), m_pAwayBar);
    auto *pRelease = new QPushButton(tr("Release port"), m_pAwayBar);
    // Clicked only: the keyboard belongs to the device.
    for (QPushButton *pButton : {pReconnect, pRelease}) {
        pButton->setFocusPolicy(Qt::NoFocus);
        pButton->setAutoDefault(false);
    }
    pAwayLayout->addStretch();
    pAwayLayout->addWidget(pReconnect);
    pAwayLayout->addWidget(pRelease);
    connect(pReconnect, &QPushButton::clicked, this, [this] {
        if (m_context.pReconnect)
            m_context.pReconnect->ReconnectNow();
    });
    connect(pRelease, &QPushButton::clicked, this, &CDeviceConfigDlg::ReleasePort);
    m_pAwayBar->hide();
    pLayout->addWidget(m_pAwayBar);
    m_pScriptPane = new CScriptPane(this);
    m_pScriptPane->hide();
    pLayout->addWidget(m_pScriptPane);
    connect(m_pScriptPane, &CScriptPane::stopClicked, this, &CDeviceConfigDlg::StopScript);
    setFocusPolicy(Qt::StrongFocus);
    m_keys.Reset();
    m_pSilenceTimer = new QTimer(this);
    m_pSilenceTimer->setInterval(500);
    connect(m_pSilenceTimer, &QTimer::timeout, this, &CDeviceConfigDlg::CheckDeviceSilence);
    m_pRetryTimer = new QTimer(this);
    m_pRetryTimer->setInterval(REFUSED_REPORT_RETRY_MS);
    connect(m_pRetryTimer, &QTimer::timeout, this, &CDeviceConfigDlg::RetryRefusedReport);
}

CDeviceConfigDlg::~CDeviceConfigDlg()
{
    qApp->removeEventFilter(this);
}

int CDeviceConfigDlg::DoModal()
{
    // The main window stays blocked from the first request of the handshake on.
    QWidget *pOwner = parentWidget();
    if (pOwner)
        pOwner->setEnabled(false);
    qApp->installEventFilter(this);
    OnInitDialog();
    if (pOwner)
        pOwner->setEnabled(true);
    if (!m_bEnded) {
        const CPressOnlyRepeats pressOnlyRepeats;
        m_bRunning = true;
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
        m_pSilenceTimer->start();
        if (!m_strScriptPath.empty())
            QTimer::singleShot(0, this, &CDeviceConfigDlg::RunScript);
        exec();
        m_pSilenceTimer->stop();
        m_pRetryTimer->stop();
        m_bRunning = false;
    }
    qApp->removeEventFilter(this);
    OnDestroy();
    return DialogResult::Cancel;
}

bool CDeviceConfigDlg::OnInitDialog()
{
    m_bEnding = false;
    m_nErrorId = 0;
    const CHandshakeResult handshake =
        RunOpeningHandshake(m_context.link, m_nMode, [this] { return m_bEnded; });
    if (handshake.bEnded)
        return true;
    if (handshake.nErrorId) {
        m_strErrorDetail = handshake.strDetail;
        EndWithError(handshake.nErrorId);
        return true;
    }
    BuildScreen(static_cast<unsigned>(handshake.nRows), static_cast<unsigned>(handshake.nCols));
    return true;
}

void CDeviceConfigDlg::BuildScreen(unsigned nRows, unsigned nCols)
{
    m_screen.m_grid.Destroy();
    FitToScreen(nRows, nCols);
    m_screen.m_grid.Create(m_pGridView, nRows, nCols);
    PlaceDialog();
    m_keys.Reset();
    m_screen.InitColors(m_context.crBack);
    m_screen.ResetAreas();
    m_bKeyDown = false;
    m_strLastQueued.clear();
}

void CDeviceConfigDlg::DeviceLost()
{
    ++m_nLosses;
    if (m_bDeviceAway)
        return;
    m_bDeviceAway = true;
    // A key that could not go out now would reach the returned device unasked.
    m_strRefusedReport.clear();
    m_strLastQueued.clear();
    m_pRetryTimer->stop();
    m_pSilenceTimer->stop();
    m_nKeysUnansweredSinceMs = -1;
    m_keys.Reset();
    m_bKeyDown = false;
    ShowAway(true);
}

void CDeviceConfigDlg::ShowAway(bool bAway)
{
    m_pGridView->SetDimmed(bAway);
    m_pGridView->SetNotice(bAway ? QString::fromUtf8(DEVICE_AWAY_NOTE) : QString());
    m_pAwayBar->setVisible(bAway);
}

void CDeviceConfigDlg::DeviceReturned()
{
    if (m_bEnded)
        return;
    // A return while the last one's handshake waits (nested in its loop) runs after it.
    if (m_bResuming) {
        m_bResumeAgain = true;
        return;
    }
    m_bResuming = true;
    do {
        m_bResumeAgain = false;
        const int nLosses = m_nLosses;
        const CHandshakeResult handshake = RunOpeningHandshake(
            m_context.link, m_nMode, [this, nLosses] { return m_bEnded || m_nLosses != nLosses; });
        if (m_bEnded || m_nLosses != nLosses)
            continue;
        if (handshake.nErrorId) {
            m_strErrorDetail = handshake.strDetail;
            EndWithError(handshake.nErrorId);
            break;
        }
        BuildScreen(static_cast<unsigned>(handshake.nRows), static_cast<unsigned>(handshake.nCols));
        m_bDeviceAway = false;
        ++m_nReturns;
        ShowAway(false);
        if (m_context.pReconnect)
            m_context.pReconnect->Resumed();
    } while (m_bResumeAgain && !m_bEnded);
    m_bResuming = false;
}

void CDeviceConfigDlg::ReleasePort()
{
    // Closing tells a present device first; then the port goes and the waiting ends.
    close();
    if (m_context.pReconnect)
        m_context.pReconnect->Release();
}

void CDeviceConfigDlg::FitToScreen(unsigned nRows, unsigned nCols)
{
    // A grid larger than the screen would cut off the device's bottom lines: this run
    // takes the largest letter size that fits. The fixed size of the console stays.
    const QWidget *pOwner = parentWidget();
    const QScreen *pScreen = pOwner && pOwner->screen() ? pOwner->screen() : QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect rcAvailable = pScreen->availableGeometry();
    m_screen.m_grid.SetLetterSize(CCharGrid::FitLetterSize(m_context.nLetterSize, nRows, nCols,
                                                           rcAvailable.width(), rcAvailable.height()));
}

void CDeviceConfigDlg::PlaceDialog()
{
    m_pGridView->setFixedSize(m_pGridView->ClientSize());
    adjustSize();
    QWidget *pOwner = parentWidget();
    const QRect rcMain =
        pOwner ? pOwner->frameGeometry()
               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                   : QRect(0, 0, 0, 0));
    // move() places the frame, which the window system adds only once the dialog is
    // mapped: the grid's estimate of the outer size (its caption included) is centred.
    const GridPoint offset = m_screen.m_grid.DialogPosition(rcMain.width(), rcMain.height());
    move(rcMain.topLeft() + QPoint(offset.x, offset.y));
    show();
    raise();
}

void CDeviceConfigDlg::EndWithError(int nStringId)
{
    if (m_bEnding)
        return;
    m_bEnding = true;
    m_nErrorId = nStringId;
    OnCancel();
}

void CDeviceConfigDlg::OnCancel()
{
    m_bEnded = true;
    if (m_bRunning)
        reject();
    else
        setResult(QDialog::Rejected);
}

void CDeviceConfigDlg::EndConsole()
{
    m_bDeviceLeft = true;
    OnCancel();
}

void CDeviceConfigDlg::OnDestroy()
{
    m_screen.m_grid.Destroy();
}

void CDeviceConfigDlg::OnDeviceCommand(const std::string &strLine, std::string &strReply)
{
    m_nKeysUnansweredSinceMs = -1;
    m_nLastLineMs = m_context.clock.NowMs();
    m_pGridView->SetNotice(QString());
    m_screen.OnDeviceCommand(strLine, strReply);
}

void CDeviceConfigDlg::ScreenShown()
{
    m_pGridView->ScreenShown(m_screen.m_rcSelect);
}

void CDeviceConfigDlg::CheckDeviceSilence()
{
    // A reply line resets the time-outs: the device is there, only its screen is quiet.
    // Only a key still waiting for the screen keeps the timer going: a quiet console
    // costs no wake-ups. The next key starts it again.
    if (m_nKeysUnansweredSinceMs < 0)
        m_pSilenceTimer->stop();
    const bool bSilent = m_nKeysUnansweredSinceMs >= 0 && m_context.link.ReplyTimeouts() > 0 &&
                         m_context.clock.NowMs() - m_nKeysUnansweredSinceMs >= DEVICE_SILENCE_MS;
    m_pGridView->SetNotice(bSilent ? QStringLiteral("the device does not answer") : QString());
}

std::string CDeviceConfigDlg::GetCaption() const
{
    return m_strCaption;
}

void CDeviceConfigDlg::SetCaption(const std::string &strBytes)
{
    m_strCaption = strBytes;
    // Qt reads "[*]" in a title as the modified-marker placeholder; "[*][*]" is how
    // it shows one literally.
    QString str = FromCodePage(strBytes);
    str.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // For an empty title Qt shows the program's name; one blank shows an empty caption.
    setWindowTitle(str.isEmpty() ? QStringLiteral(" ") : str);
}

void CDeviceConfigDlg::closeEvent(QCloseEvent *pEvent)
{
    // OnClose: the user closes the console; the device is told first. (Qt refuses a
    // second close while this one waits.)
    if (m_bEnded) {
        pEvent->accept();
        return;
    }
    std::string strReply;
    if (!m_bDeviceAway)
        m_context.link.SendAndWait(Protocol::ExitCommand(), strReply);
    pEvent->accept();
    OnCancel();
}

bool CDeviceConfigDlg::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (IsKeyEvent(pEvent) && PreTranslateMessage(pWatched, pEvent))
        return true;
    return QDialog::eventFilter(pWatched, pEvent);
}

bool CDeviceConfigDlg::PreTranslateMessage(QObject *pWatched, QEvent *pEvent)
{
    // Key events for any widget of this dialog go to the encoder and nowhere else, so
    // Tab, Return, Escape and the arrows never act on the dialog itself.
    auto *pWidget = qobject_cast<QWidget *>(pWatched);
    if (!pWidget || pWidget->window() != this)
        return false;
    auto *pKey = static_cast<QKeyEvent *>(pEvent);
    if (IsSystemKey(*pKey)) {
        if (pEvent->type() == QEvent::KeyPress && pKey->key() == Qt::Key_F4 &&
            (pKey->modifiers() & Qt::AltModifier)) {
            close();
            return true;
        }
        return false;
    }
    if (pEvent->type() == QEvent::ShortcutOverride) {
        pEvent->accept(); // the key stays a key event; no shortcut takes it
        return true;
    }
    // A held key repeats as extra press/release pairs: not reported.
    if (pKey->isAutoRepeat())
        return true;
    if (!m_bRunning)
        return true;
    // While a script works the device, the user's keys would get in its way: Escape stops it.
    if (m_pScript) {
        if (pEvent->type() == QEvent::KeyPress && pKey->key() == Qt::Key_Escape)
            StopScript();
        return true;
    }
    if (m_bDeviceAway)
        return true;
    if (pEvent->type() == QEvent::KeyPress)
        OnKeyDown(VirtualKey(*pKey));
    else
        OnKeyUp(VirtualKey(*pKey));
    return true;
}

void CDeviceConfigDlg::keyPressEvent(QKeyEvent *pEvent)
{
    pEvent->accept();
}

void CDeviceConfigDlg::keyReleaseEvent(QKeyEvent *pEvent)
{
    pEvent->accept();
}

unsigned CDeviceConfigDlg::VirtualKey(const QKeyEvent &event) const
{
    return static_cast<unsigned>(VirtualKeyFromEvent(event.key(), event.modifiers(), event.nativeScanCode(),
                                                     event.nativeVirtualKey(), m_keyPlatform));
}

void CDeviceConfigDlg::OnKeyDown(unsigned nVirtualKey)
{
    if (m_bKeyDown)
        return;
    m_bKeyDown = true;
    m_keys.KeyEvent(KeyMessage::Down, nVirtualKey);
    uint8_t report[KEY_REPORT_BYTES];
    if (m_keys.BuildReport(report))
        SendKeyReport(report);
}

void CDeviceConfigDlg::OnKeyUp(unsigned nVirtualKey)
{
    m_keys.KeyEvent(KeyMessage::Up, nVirtualKey);
    m_bKeyDown = false;
    uint8_t report[KEY_REPORT_BYTES];
    if (m_keys.BuildReport(report))
        SendKeyReport(report);
}

void CDeviceConfigDlg::SendKeyReport(const uint8_t report[KEY_REPORT_BYTES])
{
    if (m_nKeysUnansweredSinceMs < 0) {
        m_nKeysUnansweredSinceMs = m_context.clock.NowMs();
        if (m_bRunning && !m_pSilenceTimer->isActive())
            m_pSilenceTimer->start();
    }
    const std::string strText = CKeyReport::WireText(report);
    if (QueueReport(strText))
        return;
    // Refused (the queue is full). The state the last queued report carries is what the
    // device ends with, so a refused copy of it needs no retry (it would cost a reply wait).
    if (strText == m_strLastQueued) {
        m_strRefusedReport.clear();
        m_pRetryTimer->stop();
        return;
    }
    // Otherwise the state would be lost, and a lost release leaves the key down on the
    // device, repeating.
    m_strRefusedReport = strText;
    if (m_bRunning)
        m_pRetryTimer->start();
}

bool CDeviceConfigDlg::QueueReport(const std::string &strText)
{
    if (!m_context.link.EnqueueTx(strText, TX_KIND_AWAIT_REPLY, KEY_REPORT_TIMEOUT_MS, 0, nullptr))
        return false;
    m_strLastQueued = strText;
    // This state has gone out, so a refused older one is history.
    m_strRefusedReport.clear();
    m_pRetryTimer->stop();
    return true;
}

void CDeviceConfigDlg::RetryRefusedReport()
{
    if (m_strRefusedReport.empty() || !m_bRunning) {
        m_pRetryTimer->stop();
        return;
    }
    // Asked only when there is room, so a slow device does not fill the log with refusals.
    if (!m_context.link.IsTxQueueFull())
        QueueReport(m_strRefusedReport);
}

IScriptTarget::State CDeviceConfigDlg::ConsoleState(std::string &strReason) const
{
    if (!m_bEnded)
        return State::Open;
    if (m_bDeviceLeft) {
        strReason = "the device left the console";
        return State::DeviceLeft;
    }
    strReason = m_nErrorId ? LoadText(m_nErrorId) : "the console was closed";
    return State::Failed;
}

void CDeviceConfigDlg::StopScript()
{
    if (m_pScript)
        m_pScript->Stop();
}

void CDeviceConfigDlg::RunScript()
{
    if (m_strScriptPath.empty() || m_bEnded || !m_context.pLog)
        return;
    const std::string strName = QFileInfo(QString::fromStdString(m_strScriptPath)).fileName().toStdString();
    CScriptEngine engine(*this);
    m_pScript = &engine;
    m_pScriptPane->Start(QString::fromStdString(strName));
    // The line is shown a few times a second, not at every line a loop runs through.
    int nLine = 0;
    engine.m_onLine = [&nLine](int n) { nLine = n; };
    QTimer lineTimer;
    connect(&lineTimer, &QTimer::timeout, this, [this, &nLine] { m_pScriptPane->ShowLine(nLine); });
    lineTimer.start(100);
    engine.m_onCheck = [this](const CScriptCheck &check) {
        if (!check.bPassed)
            m_pScriptPane->AddFailure(check.strWhere + ": " + check.strMessage);
    };
    const CScriptResult result = engine.Run(m_strScriptPath, strName);
    lineTimer.stop();
    m_pScript = nullptr;

    const int nChecks = static_cast<int>(engine.Checks().size());
    const int nFailed = engine.FailedChecks();
    std::string strEnd;
    if (result.end == ScriptEnd::Finished)
        strEnd = strName + ": done, " +
                 (nFailed ? std::to_string(nFailed) + " of " + std::to_string(nChecks) + " checks failed"
                          : std::to_string(nChecks) + " checks passed");
    else
        strEnd = result.strMessage;
    m_pScriptPane->ShowEnd(strEnd, result.end == ScriptEnd::Finished && nFailed == 0);
    m_context.pLog->WriteInfo("Script " + strEnd);
}
