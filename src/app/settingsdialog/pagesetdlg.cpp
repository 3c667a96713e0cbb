#include "app/settingsdialog/pagesetdlg.h"

#include "app/settingsdialog/devicescanner.h"
#include "app/settingsdialog/settingstarget.h"
#include "app/settingsdialog/unsignedfield.h"
#include "app/widgets/messagebox.h"
#include "platform/devicediagnosis.h"
#include "platform/networkaddress.h"
#include "platform/serialdevice.h"
#include "platform/systemerror.h"
#include "platform/waitnotifier.h"
#include "settings/profilefile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int PORT_ENTRIES = 10;
const QString UNSTORABLE_DEVICE = QStringLiteral("this device name cannot be stored in the settings file");
const QString SYSTEM_CONSOLE = QStringLiteral("system console");
// A USB adapter may be plugged in while the dialog is open.
// Nothing announces that another program took or freed the port, so the state line is
// asked again this often; the device list follows the system's change notices.
constexpr int DEVICE_STATE_REFRESH_MS = 3000;

// The list shows what the system says of each device after its path; choosing an entry
// puts the path alone into the edit.
class CDeviceItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *pOption, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(pOption, index);
        const QString strDescription = index.data(DESCRIPTION_ROLE).toString();
        if (!strDescription.isEmpty())
            pOption->text += QStringLiteral("   ") + strDescription;
    }
};

bool SameDevices(const std::vector<CSerialDeviceInfo> &a, const std::vector<CSerialDeviceInfo> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CSerialDeviceInfo &x, const CSerialDeviceInfo &y) {
                          return x.strPath == y.strPath && x.strDescription == y.strDescription &&
                                 x.bSystemConsole == y.bSystemConsole;
                      });
}

QString StateText(const std::function<DeviceAccess(const std::string &, std::string *)> &probe,
                  const std::string &strPath)
{
    // A network port is only reached when a console opens it.
    if (IsNetworkDevicePath(strPath)) {
        std::string strError;
        switch (ParseNetworkAddress(strPath, &strError).kind) {
        case NetworkKind::Rfc2217:
            return QStringLiteral("network port, line settings sent to the server (RFC 2217, not encrypted)");
        case NetworkKind::RawSocket:
            return QStringLiteral("network port, raw TCP: the server's line settings apply (not encrypted)");
        case NetworkKind::None:
            return QStringLiteral("not a network address: %1").arg(QString::fromStdString(strError));
        }
    }
    std::string strHolder;
    switch (probe(strPath, &strHolder)) {
    case DeviceAccess::Present:
        return QStringLiteral("present");
    case DeviceAccess::Missing:
        return QStringLiteral("not present");
    case DeviceAccess::NoAccess: {
        std::string strWhy =
            DiagnosePortOpenFailure(strPath, PlatformError::FromSystem(SYSERR_ACCESS_DENIED));
        const std::string strPrefix = "permission denied: ";
        if (strWhy.rfind(strPrefix, 0) == 0)
            strWhy.erase(0, strPrefix.size());
        return strWhy.empty() ? QStringLiteral("no access")
                              : QStringLiteral("no access (%1)").arg(QString::fromStdString(strWhy));
    }
    case DeviceAccess::Folder:
        return QString::fromStdString(DescribePortError(PlatformError::FromSystem(SYSERR_IS_FOLDER), "open"));
    case DeviceAccess::NotSerial:
        return QString::fromStdString(
            DescribePortError(PlatformError::FromSystem(SYSERR_NOT_SERIAL), "open"));
    case DeviceAccess::InUse:
        return QStringLiteral("in use by %1")
            .arg(strHolder.empty() ? QStringLiteral("another program") : QString::fromStdString(strHolder));
    }
    return {};
}

// Whatever the state, a console port says so: a user without access may gain it.
QString DeviceStateText(const std::function<DeviceAccess(const std::string &, std::string *)> &probe,
                        const std::function<bool(const std::string &)> &isConsole, const std::string &strPath)
{
    const QString strState = StateText(probe, strPath);
    if (IsNetworkDevicePath(strPath) || !isConsole(strPath))
        return strState;
    return strState + QStringLiteral(", ") + SYSTEM_CONSOLE;
}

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
    auto *pPortBox = new QVBoxLayout(pGroupPort);
    auto *pPortRow = new QHBoxLayout;
    pPortBox->addLayout(pPortRow);
    m_comboPort.setEditable(false);
    m_comboPort.setMaxVisibleItems(PORT_ENTRIES);
    pPortRow->addWidget(&m_comboPort);
    m_comboDevice.setEditable(true);
    m_comboDevice.setInsertPolicy(QComboBox::NoInsert);
    m_comboDevice.setItemDelegate(new CDeviceItemDelegate(&m_comboDevice));
    m_comboDevice.setMinimumContentsLength(24);
    m_comboDevice.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pPortRow->addWidget(&m_comboDevice, 1);
    pPortBox->addWidget(&m_labelDevice);
    m_labelDevice.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path must not widen the dialog: the label is cut to the room there is.
    m_labelDevice.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_comboDevice.setVisible(m_target.HasDevicePaths());
    m_labelDevice.setVisible(m_target.HasDevicePaths());

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(pGroupSize);
    pPage->addWidget(pGroupPort);
    pPage->addStretch();

    setTabOrder(&m_editLetterSize, &m_comboPort);
    setTabOrder(&m_comboPort, &m_comboDevice);
    m_editLetterSize.installEventFilter(this);
    m_comboPort.installEventFilter(this);
    connect(&m_spinLetterSize, &CUpDownCtrl::deltaPos, this, &CPageSetDlg::OnDeltaposSpin);
    connect(&m_comboPort, &QComboBox::currentIndexChanged, this, &CPageSetDlg::OnPortChanged);
    connect(&m_comboDevice, &QComboBox::currentTextChanged, this, &CPageSetDlg::ShowDevice);
    connect(&m_timerDevice, &QTimer::timeout, this, &CPageSetDlg::RefreshDevices);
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
    if (m_target.HasDevicePaths() && !m_pScanner) {
        // The list and the state come from the scanner's thread; until they do, the list
        // holds the default and the state line the path alone.
        // Whether each entry is the console is asked there too: a system with thousands of
        // devices would otherwise hold the window for each list.
        m_pScanner = std::make_unique<CDeviceScanner>(
            [list = m_target.DeviceLister(), isConsole = m_target.SystemConsoleTest()] {
                std::vector<CSerialDeviceInfo> devices = list();
                for (CSerialDeviceInfo &info : devices)
                    info.bSystemConsole = isConsole(info.strPath);
                return devices;
            },
            [probe = m_target.DeviceProber(), isConsole = m_target.SystemConsoleTest()](
                const std::string &strPath) { return DeviceStateText(probe, isConsole, strPath); });
        connect(m_pScanner.get(), &CDeviceScanner::listed, this, &CPageSetDlg::OnDevicesListed);
        connect(m_pScanner.get(), &CDeviceScanner::probed, this, &CPageSetDlg::OnDeviceProbed);
        m_pScanner->RequestList();
        WatchDeviceFolders();
    }
    m_comboPort.setCurrentIndex(m_bExtraPort ? PORT_ENTRIES : m_nStoredPortIndex);
    OnPortChanged();
    UpdateData(false);
    if (m_target.HasDevicePaths())
        m_timerDevice.start(DEVICE_STATE_REFRESH_MS);
}

QString CPageSetDlg::DeviceText() const
{
    // Blanks around a typed path go; any other character counts, so a name that ends in a
    // line break is refused rather than stored as another path.
    const QString str = m_comboDevice.currentText();
    qsizetype nStart = 0;
    qsizetype nEnd = str.size();
    while (nStart < nEnd && str[nStart] == QLatin1Char(' '))
        ++nStart;
    while (nEnd > nStart && str[nEnd - 1] == QLatin1Char(' '))
        --nEnd;
    return str.mid(nStart, nEnd - nStart);
}

bool CPageSetDlg::ValidateDevices()
{
    if (!m_target.HasDevicePaths())
        return true;
    if (m_nDevicePort != 0)
        m_deviceEdits[m_nDevicePort] = DeviceText();
    for (const auto &[nPort, strEdit] : m_deviceEdits) {
        if (IsStorableProfileText(strEdit.toStdString()))
            continue;
        if (nPort != m_nDevicePort)
            m_comboPort.setCurrentIndex(m_bExtraPort && nPort - 1 == m_nStoredPortIndex ? PORT_ENTRIES
                                                                                        : nPort - 1);
        AfxMessageBox(QStringLiteral("Com%1: %2.").arg(nPort).arg(UNSTORABLE_DEVICE).toStdString(),
                      MsgBox::Ok);
        m_comboDevice.setFocus(Qt::OtherFocusReason);
        m_comboDevice.lineEdit()->selectAll();
        return false;
    }
    return true;
}

bool CPageSetDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_editLetterSize.setText(QString::number(m_nLetterSize));
        return true;
    }
    if (const std::string strRefusal = ReadLetterSize(); !strRefusal.empty()) {
        Refuse(strRefusal);
        return false;
    }
    return true;
}

std::string CPageSetDlg::ReadLetterSize()
{
    return ReadUnsignedField(m_editLetterSize.text(), LETTER_SIZE_MIN, LETTER_SIZE_MAX, m_nLetterSize);
}

void CPageSetDlg::Refuse(const std::string &strMessage)
{
    m_spinLetterSize.CancelHold();
    AfxMessageBox(strMessage, MsgBox::Ok);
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

    if (m_nDevicePort != 0)
        m_deviceEdits[m_nDevicePort] = DeviceText();
    if (!m_target.m_fnSetDevicePath)
        return;
    for (const auto &[nPort, strEdit] : m_deviceEdits) {
        std::string strPath = strEdit.toStdString();
        if (strPath == m_deviceAtStart[nPort])
            continue;
        // The default needs no key: the entry then follows the program's default.
        if (strPath == DefaultDevicePath(nPort))
            strPath.clear();
        m_target.m_fnSetDevicePath(nPort, strPath);
    }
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
    std::string strRefusal = ReadLetterSize();
    if (strRefusal.empty())
        return;
    m_bSwallowPress = true;
    QMetaObject::invokeMethod(
        this,
        [this, strRefusal = std::move(strRefusal)] {
            m_bSwallowPress = false;
            Refuse(strRefusal);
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

int CPageSetDlg::ShownPortNumber() const
{
    if (m_comboPort.currentIndex() < 0)
        return 0;
    const int nIndex = m_bExtraPort && m_comboPort.currentIndex() == PORT_ENTRIES
                           ? m_nStoredPortIndex
                           : m_comboPort.currentIndex();
    return nIndex + 1;
}

void CPageSetDlg::OnPortChanged()
{
    if (!m_target.HasDevicePaths())
        return;
    if (m_nDevicePort != 0)
        m_deviceEdits[m_nDevicePort] = DeviceText();
    m_nDevicePort = ShownPortNumber();
    if (m_nDevicePort == 0)
        return;
    if (!m_deviceAtStart.count(m_nDevicePort))
        m_deviceAtStart[m_nDevicePort] = m_target.DevicePath(m_nDevicePort);
    const auto it = m_deviceEdits.find(m_nDevicePort);
    const QString strPath =
        it != m_deviceEdits.end() ? it->second : QString::fromStdString(m_deviceAtStart[m_nDevicePort]);
    FillDeviceList(m_nDevicePort);
    m_comboDevice.setEditText(strPath);
    ShowDevice();
}

void CPageSetDlg::FillDeviceList(int nPortNumber)
{
    const QSignalBlocker blocker(m_comboDevice);
    const QString strText = m_comboDevice.currentText();
    m_comboDevice.clear();
    // The first entry is the port's own default: choosing it removes the mapping.
    const std::string strDefault = DefaultDevicePath(nPortNumber);
    // The kernel's console on a serial port is named: opening it talks to the system.
    const auto describe = [](bool bSystemConsole, QStringList parts) {
        if (bSystemConsole)
            parts << SYSTEM_CONSOLE;
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    };
    m_comboDevice.addItem(QString::fromStdString(strDefault));
    QString strDefaultSays;
    const CSerialDeviceInfo *pDefaultFound = nullptr;
    for (const CSerialDeviceInfo &info : m_devices) {
        // The default found on the system is listed once, saying what it is.
        if (info.strPath == strDefault) {
            strDefaultSays = QString::fromStdString(info.strDescription);
            pDefaultFound = &info;
            continue;
        }
        m_comboDevice.addItem(QString::fromStdString(info.strPath));
        m_comboDevice.setItemData(
            m_comboDevice.count() - 1,
            describe(info.bSystemConsole, {QString::fromStdString(info.strDescription)}), DESCRIPTION_ROLE);
    }
    const bool bDefaultConsole =
        pDefaultFound ? pDefaultFound->bSystemConsole : m_target.IsSystemConsole(strDefault);
    m_comboDevice.setItemData(0, describe(bDefaultConsole, {tr("(default)"), strDefaultSays}),
                              DESCRIPTION_ROLE);
    m_comboDevice.setCurrentIndex(-1);
    m_comboDevice.setEditText(strText);
}

void CPageSetDlg::RefreshDevices()
{
    // The scanner drops a request while the same kind is still waiting, so a slow system
    // gets no pile-up. Without change notices the list is looked at on the timer too.
    if (!m_pWatch)
        m_pScanner->RequestList();
    ShowDevice();
}

void CPageSetDlg::WatchDeviceFolders()
{
    std::unique_ptr<IDeviceWatch> pWatch = CreatePlatformDeviceWatch(m_target.m_strWatchIdFolder);
    const std::string strPath =
        m_target.m_strWatchPath.empty() ? DefaultDevicePath(1) : m_target.m_strWatchPath;
    if (!pWatch || pWatch->Watch(strPath).IsError() || !pWatch->Announces() ||
        pWatch->GetHandle() == IDeviceWatch::NO_HANDLE)
        return;
    m_pWatch = std::move(pWatch);
    m_pWatchNotifier = WatchWaitHandle(static_cast<std::intptr_t>(m_pWatch->GetHandle()), [this] {
        if (!m_pWatch->TakeChanges())
            return;
        m_pScanner->RequestList();
        ShowDevice();
    });
}

void CPageSetDlg::OnDevicesListed(const std::vector<CSerialDeviceInfo> &devices)
{
    // A list that changes under an open popup would move the entry under the pointer: the
    // next one is taken instead.
    if (m_nDevicePort == 0 || m_comboDevice.view()->isVisible() || SameDevices(devices, m_devices))
        return;
    m_devices = devices;
    FillDeviceList(m_nDevicePort);
}

void CPageSetDlg::OnDeviceProbed(const std::string &strPath, const QString &strState)
{
    m_strProbedPath = strPath;
    m_strProbedState = strState;
    if (m_nDevicePort != 0 && DeviceText().toStdString() == strPath)
        m_labelDevice.SetFullText(QString::fromStdString(strPath) + QStringLiteral(" - ") + strState);
}

void CPageSetDlg::ShowDevice()
{
    if (!m_target.HasDevicePaths() || m_nDevicePort == 0)
        return;
    const std::string strPath = DeviceText().toStdString();
    if (!IsStorableProfileText(strPath)) {
        m_labelDevice.SetFullText(QString::fromStdString(strPath) + QStringLiteral(" - ") +
                                  UNSTORABLE_DEVICE);
        return;
    }
    // The last state stays while the same path is asked about again.
    const QString strState = strPath == m_strProbedPath ? m_strProbedState : QStringLiteral("\u2026");
    m_labelDevice.SetFullText(QString::fromStdString(strPath) + QStringLiteral(" - ") + strState);
    if (m_pScanner)
        m_pScanner->RequestProbe(strPath);
}
