#pragma once
// The "Configuration" page: the console's letter size (8..30) and the serial port.

#include "app/settingsdialog/devicescanner.h"
#include "app/widgets/elidedlabel.h"
#include "app/widgets/updownctrl.h"
#include "platform/devicewatch.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct CSerialDeviceInfo;

struct CSettingsTarget;

// Where each entry of the device list keeps what the system says of the device.
constexpr int DESCRIPTION_ROLE = Qt::UserRole + 1;

class CPageSetDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CPageSetDlg(CSettingsTarget &target, QWidget *pParent = nullptr);

    // Fills the controls from the target; run when the page is first shown.
    void OnInitDialog();
    // Towards the controls, or from them with validation (false when the letter size
    // is refused; the message has been shown and the edit has the focus).
    bool UpdateData(bool bSaveAndValidate = true);
    // Whether every device typed or chosen can go into the settings file; false after the
    // refusal has been shown with that port's device in front.
    bool ValidateDevices();
    // Stores the page's values in the target.
    void OnOK();

    void OnDeltaposSpin(int nDelta);
    void OnKillfocusLetterSize();

    QComboBox m_comboPort;
    QLineEdit m_editLetterSize;
    CUpDownCtrl m_spinLetterSize;
    QComboBox m_comboDevice;    // the device the chosen entry opens: the devices found, or any path typed
    CElidedLabel m_labelDevice; // whether that device is there and free
    unsigned m_nLetterSize = 18;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void ShowDevice();
    // The device field's text without the blanks around it.
    QString DeviceText() const;
    int ShownPortNumber() const;
    void OnPortChanged();
    void FillDeviceList(int nPortNumber);
    void RefreshDevices();
    void WatchDeviceFolders();
    void OnDevicesListed(const std::vector<CSerialDeviceInfo> &devices);
    void OnDeviceProbed(const std::string &strPath, const QString &strState);
    // Takes the edit's text into m_nLetterSize; the refusal message, or empty.
    std::string ReadLetterSize();
    // Shows the refusal and gives the edit the focus with its text selected.
    void Refuse(const std::string &strMessage);

    CSettingsTarget &m_target;
    QTimer m_timerDevice;
    bool m_bSwallowPress = false; // a refused value: the click that left the edit is dropped
    bool m_bExtraPort = false;    // the stored port lies outside Com1..Com10 and has its own last entry
    int m_nStoredPortIndex = 0;
    int m_nDevicePort = 0;                      // the port number m_comboDevice shows; 0: none yet
    std::map<int, std::string> m_deviceAtStart; // per port number, as the dialog found it
    std::map<int, QString> m_deviceEdits;       // per port number, as the user left it
    std::vector<CSerialDeviceInfo> m_devices;
    std::unique_ptr<CDeviceScanner> m_pScanner;
    std::unique_ptr<IDeviceWatch> m_pWatch; // null: the system announces nothing, the timer lists
    std::unique_ptr<QObject> m_pWatchNotifier;
    std::string m_strProbedPath; // the path the state line's state was last found for
    QString m_strProbedState;
};
