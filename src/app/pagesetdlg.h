#pragma once
// The "Configuration" page: the console's letter size (8..30) and the serial port.

#include "app/updownctrl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

struct CSettingsTarget;

inline constexpr unsigned LETTER_SIZE_MIN = 8;
inline constexpr unsigned LETTER_SIZE_MAX = 30;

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
    // Stores the page's values in the target.
    void OnOK();

    void OnDeltaposSpin(int nDelta);
    void OnKillfocusLetterSize();

    QComboBox m_comboPort;
    QLineEdit m_editLetterSize;
    CUpDownCtrl m_spinLetterSize;
    QLabel m_labelDevice; // which device the chosen entry opens, and whether it is there
    unsigned m_nLetterSize = 18;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void ShowDevice();
    // Takes the edit's text into m_nLetterSize; the refusal message, or nullptr.
    const char *ReadLetterSize();
    // Shows the refusal and gives the edit the focus with its text selected.
    void Refuse(const char *pszMessage);

    CSettingsTarget &m_target;
    QTimer m_timerDevice;
    bool m_bSwallowPress = false; // a refused value: the click that left the edit is dropped
    bool m_bExtraPort = false;    // the stored port lies outside Com1..Com10 and has its own last entry
    int m_nStoredPortIndex = 0;
};
