#pragma once
// The "Line" page: speed, framing and flow control of the port, the values that the
// settings keys "Init" and "Handshake" hold. They take effect when the port next opens.

#include <QCheckBox>
#include <QComboBox>
#include <QWidget>

#include <string>

struct CSettingsTarget;

class CPageLine : public QWidget
{
    Q_OBJECT
public:
    explicit CPageLine(CSettingsTarget &target, QWidget *pParent = nullptr);

    // Fills the controls from the target; run when the page is first shown.
    void OnInitDialog();
    // Reads the typed baud rate; false when it is refused (the message has been shown
    // and the edit has the focus with its text selected).
    bool UpdateData();
    // Stores the line settings and the handshake code in the target.
    void OnOK();

    QComboBox m_comboBaud; // the usual rates; any rate may be typed
    QComboBox m_comboParity;
    QComboBox m_comboDataBits;
    QComboBox m_comboStopBits;
    QComboBox m_comboHandshake; // position = handshake code 0..3
    QCheckBox m_checkReconnect;

private:
    CSettingsTarget &m_target;
    unsigned m_nBaudRate = 57600;
};
