#include "app/pagesetdlg.h"

#include "app/messagebox.h"
#include "app/settingstarget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr int PORT_ENTRIES = 10;
// A USB adapter may be plugged in while the dialog is open.
constexpr int DEVICE_REFRESH_MS = 1000;

const char *const RANGE_MESSAGE = "Please enter an integer between 8 and 30.";
const char *const NUMBER_MESSAGE = "Please enter an integer.";

} // namespace

CPageSetDlg::CPageSetDlg(CSettingsTarget &target, QWidget *pParent) : QWidget(pParent), m_target(target)
{
    auto *pGroupSize = new QGroupBox(tr("Text size in the device configuration"), this);
    auto *pSizeRow = new QHBoxLayout(pGroupSize);
    m_editLetterSize.setMaxLength(32767);
    m_editLetterSize.setFixedWidth(
        m_editLetterSize.fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    m_spinLetterSize.setFixedWidth(m_spinLetterSize.fontMetrics().horizontalAdvance(QStringLiteral("000")));
    m_spinLetterSize.setFixedHeight(m_editLetterSize.sizeHint().height());
    pSizeRow->addWidget(&m_editLetterSize);
    pSizeRow->addWidget(&m_spinLetterSize);
    pSizeRow->addStretch();

    auto *pGroupPort = new QGroupBox(tr("Com-Port"), this);
    auto *pPortRow = new QHBoxLayout(pGroupPort);
    m_comboPort.setEditable(false);
    m_comboPort.setMaxVisibleItems(PORT_ENTRIES);
    pPortRow->addWidget(&m_comboPort);
    pPortRow->addWidget(&m_labelDevice, 1);
    m_labelDevice.setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_labelDevice.setVisible(m_target.HasDevicePaths());

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(pGroupSize);
    pPage->addWidget(pGroupPort);
    pPage->addStretch();

    setTabOrder(&m_editLetterSize, &m_comboPort);
    m_editLetterSize.installEventFilter(this);
    m_comboPort.installEventFilter(this);
    connect(&m_spinLetterSize, &CUpDownCtrl::deltaPos, this, &CPageSetDlg::OnDeltaposSpin);
    connect(&m_comboPort, &QComboBox::currentIndexChanged, this, &CPageSetDlg::ShowDevice);
    connect(&m_timerDevice, &QTimer::timeout, this, &CPageSetDlg::ShowDevice);
}

void CPageSetDlg::OnInitDialog()
{
    m_nLetterSize = static_cast<unsigned>(m_target.m_nLetterSize);
    m_comboPort.clear();
    for (int i = 1; i <= PORT_ENTRIES; ++i)
        m_comboPort.addItem(QStringLiteral("Com%1").arg(i));
    // A port beyond the list (from the settings file) gets its own entry, so OK keeps it.
    m_nStoredPortIndex = m_target.GetPortIndex();
    m_bExtraPort = m_nStoredPortIndex < 0 || m_nStoredPortIndex >= PORT_ENTRIES;
    if (m_bExtraPort)
        m_comboPort.addItem(QStringLiteral("Com%1").arg(static_cast<qint64>(m_nStoredPortIndex) + 1));
    m_comboPort.setCurrentIndex(m_bExtraPort ? PORT_ENTRIES : m_nStoredPortIndex);
    UpdateData(false);
    ShowDevice();
    if (m_target.HasDevicePaths())
        m_timerDevice.start(DEVICE_REFRESH_MS);
}

bool CPageSetDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_editLetterSize.setText(QString::number(m_nLetterSize));
        return true;
    }
    if (const char *pszRefusal = ReadLetterSize()) {
        Refuse(pszRefusal);
        return false;
    }
    return true;
}

const char *CPageSetDlg::ReadLetterSize()
{
    static const QRegularExpression reUnsigned(QStringLiteral("^\\s*\\+?(\\d+)\\s*$"));
    static const QRegularExpression reNegative(QStringLiteral("^\\s*-\\d+\\s*$"));
    const QString strText = m_editLetterSize.text();
    const QRegularExpressionMatch match = reUnsigned.match(strText);
    if (!match.hasMatch()) {
        // A negative number is a number, just not one in range; the value is kept.
        return reNegative.match(strText).hasMatch() ? RANGE_MESSAGE : NUMBER_MESSAGE;
    }
    bool bOk = false;
    const qulonglong n = match.captured(1).toULongLong(&bOk);
    m_nLetterSize = bOk && n <= UINT_MAX ? static_cast<unsigned>(n) : UINT_MAX;
    if (m_nLetterSize < LETTER_SIZE_MIN || m_nLetterSize > LETTER_SIZE_MAX)
        return RANGE_MESSAGE;
    return nullptr;
}

void CPageSetDlg::Refuse(const char *pszMessage)
{
    m_spinLetterSize.CancelHold();
    AfxMessageBox(pszMessage, MB_OK);
    m_editLetterSize.setFocus(Qt::OtherFocusReason);
    m_editLetterSize.selectAll();
}

void CPageSetDlg::OnOK()
{
    UpdateData(true);
    m_target.m_nLetterSize = static_cast<int>(m_nLetterSize);
    int nIndex = m_comboPort.currentIndex();
    if (m_bExtraPort && nIndex == PORT_ENTRIES)
        nIndex = m_nStoredPortIndex;
    m_target.SetPortIndex(nIndex);
}

void CPageSetDlg::OnDeltaposSpin(int nDelta)
{
    UpdateData(true);
    // Up proposes -1, so subtracting makes the letter size larger. Wide enough for any
    // typed number.
    qint64 nValue = static_cast<qint64>(m_nLetterSize) - nDelta;
    if (nValue > LETTER_SIZE_MAX)
        nValue = LETTER_SIZE_MAX;
    else if (nValue < LETTER_SIZE_MIN)
        nValue = LETTER_SIZE_MIN;
    m_nLetterSize = static_cast<unsigned>(nValue);
    UpdateData(false);
}

void CPageSetDlg::OnKillfocusLetterSize()
{
    // Called while the focus is still moving: the value is taken now, but a refusal is
    // shown once the move is over, so the edit can take the focus back cleanly. The click
    // that moved the focus must not act behind the message.
    const char *pszRefusal = ReadLetterSize();
    if (!pszRefusal)
        return;
    m_bSwallowPress = true;
    QMetaObject::invokeMethod(
        this,
        [this, pszRefusal] {
            m_bSwallowPress = false;
            Refuse(pszRefusal);
        },
        Qt::QueuedConnection);
}

bool CPageSetDlg::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == &m_editLetterSize && pEvent->type() == QEvent::FocusOut) {
        const auto nReason = static_cast<QFocusEvent *>(pEvent)->reason();
        QWidget *pNext = QApplication::focusWidget();
        // Only a move to another control of this page: the arrows, the tabs and OK
        // validate themselves, and a message box or another window taking the focus is
        // no reason to complain.
        if (nReason != Qt::ActiveWindowFocusReason && nReason != Qt::PopupFocusReason && pNext &&
            pNext != &m_spinLetterSize && pNext != &m_editLetterSize && isAncestorOf(pNext))
            OnKillfocusLetterSize();
    } else if (pWatched == &m_comboPort && m_bSwallowPress &&
               (pEvent->type() == QEvent::MouseButtonPress || pEvent->type() == QEvent::MouseButtonRelease ||
                pEvent->type() == QEvent::MouseButtonDblClick)) {
        return true;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CPageSetDlg::ShowDevice()
{
    if (!m_target.HasDevicePaths() || m_comboPort.currentIndex() < 0)
        return;
    const int nIndex = m_bExtraPort && m_comboPort.currentIndex() == PORT_ENTRIES
                           ? m_nStoredPortIndex
                           : m_comboPort.currentIndex();
    const std::string strPath = m_target.DevicePath(nIndex + 1);
    const bool bPresent = m_target.DeviceExists(strPath);
    m_labelDevice.setText(QString::fromLocal8Bit(strPath) +
                          (bPresent ? tr(" - present") : tr(" - not present")));
}
