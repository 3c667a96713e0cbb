/*
 * Edits a port's line settings, held as one text such as "57600,N,8,1", together with a handshake
 * code and a reconnect switch. OnInitDialog() splits the text from m_target into the controls;
 * OnOK() joins it again and passes it to the target's setters. OnInitDialog() has to run before
 * OnOK(): until then the combos stand on their first entries, which would be stored as
 * "1200,N,7,1".
 */
#include "app/settingsdialog/pageline.h"

#include "app/settingsdialog/settingstarget.h"
#include "app/settingsdialog/unsignedfield.h"
#include "app/widgets/messagebox.h"
#include "settings/settings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const int BAUD_RATES[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Selects the entry whose data is nValue; a value the list lacks (from the settings file)
// gets an entry of its own, so OK keeps it.
void SelectValue(QComboBox &combo, int nValue, const QString &strText)
{
    int nIndex = combo.findData(nValue);
    if (nIndex < 0) {
        // With "9600,N,5,1" the 5 data bits are not found (-1), so they are appended at index 2,
        // after 7 and 8.
        combo.addItem(strText, nValue);
        nIndex = combo.count() - 1;
    }
    combo.setCurrentIndex(nIndex);
}

} // namespace

CPageLine::CPageLine(CSettingsTarget &target, QWidget *pParent) : QWidget(pParent), m_target(target)
{
    m_comboBaud.setEditable(true);
    m_comboBaud.setInsertPolicy(QComboBox::NoInsert);
    for (int nRate : BAUD_RATES)
        m_comboBaud.addItem(QString::number(nRate));
    // The item data is the letter's character code, which OnOK() prints with %c, so the translated
    // text never reaches the settings.
    m_comboParity.addItem(tr("N (none)"), int('N'));
    m_comboParity.addItem(tr("E (even)"), int('E'));
    m_comboParity.addItem(tr("O (odd)"), int('O'));
    m_comboDataBits.addItem(QStringLiteral("7"), 7);
    m_comboDataBits.addItem(QStringLiteral("8"), 8);
    m_comboStopBits.addItem(QStringLiteral("1"), 1);
    m_comboStopBits.addItem(QStringLiteral("2"), 2);
    m_comboHandshake.addItem(tr("none"));
    m_comboHandshake.addItem(tr("XON/XOFF"));
    m_comboHandshake.addItem(tr("RTS/CTS"));
    m_comboHandshake.addItem(tr("XON/XOFF and RTS/CTS"));

    // The layouts make the member controls children of this page's widgets. Members are destroyed
    // before QWidget's destructor deletes the children, and each leaves its parent then, so none
    // is deleted twice.
    auto *pGroup = new QGroupBox(tr("Serial line"), this);
    auto *pForm = new QFormLayout(pGroup);
    pForm->addRow(tr("&Baud rate:"), &m_comboBaud);
    pForm->addRow(tr("&Parity:"), &m_comboParity);
    pForm->addRow(tr("&Data bits:"), &m_comboDataBits);
    pForm->addRow(tr("&Stop bits:"), &m_comboStopBits);
    pForm->addRow(tr("&Handshake:"), &m_comboHandshake);
    m_checkReconnect.setText(tr("&Reconnect when the device returns"));
    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(pGroup);
    pPage->addWidget(&m_checkReconnect);
    pPage->addStretch();
}

void CPageLine::OnInitDialog()
{
    // The port formats its settings as "%u,%c,%d,%d"; anything else leaves the defaults.
    unsigned nBaud = 57600;
    char chParity = 'N';
    int nDataBits = 8;
    int nStopBits = 1;
    // sscanf() stops at the first field that does not match and keeps those before it: "9600,E"
    // gives 9600 and E, with 8 and 1 left.
    std::sscanf(m_target.GetLineSettings().c_str(), "%u,%c,%d,%d", &nBaud, &chParity, &nDataBits, &nStopBits);
    m_nBaudRate = nBaud;
    m_comboBaud.setEditText(QString::number(nBaud));
    SelectValue(m_comboParity, chParity, QString(QChar(chParity)));
    SelectValue(m_comboDataBits, nDataBits, QString::number(nDataBits));
    SelectValue(m_comboStopBits, nStopBits, QString::number(nStopBits));
    const int nHandshake = m_target.GetHandshake();
    m_comboHandshake.setCurrentIndex(nHandshake >= 0 && nHandshake <= 3 ? nHandshake : 0);
    m_checkReconnect.setChecked(m_target.m_fnGetReconnect && m_target.m_fnGetReconnect());
}

bool CPageLine::UpdateData()
{
    const std::string strRefusal =
        ReadUnsignedField(m_comboBaud.currentText(), BAUD_RATE_MIN, BAUD_RATE_MAX, m_nBaudRate);
    if (strRefusal.empty())
        return true;
    AfxMessageBox(strRefusal, MsgBox::Ok);
    m_comboBaud.setFocus(Qt::OtherFocusReason);
    m_comboBaud.lineEdit()->selectAll();
    return false;
}

void CPageLine::OnOK()
{
    // The result can be dropped here: the sheet validates this page when its tab is left or, if it
    // is in front, before OK stores anything.
    UpdateData();
    char szLine[64];
    // The longest text is 10 + 1 + 11 + 11 characters and three commas, 36 in all, so it fits.
    std::snprintf(szLine, sizeof szLine, "%u,%c,%d,%d", m_nBaudRate, m_comboParity.currentData().toInt(),
                  m_comboDataBits.currentData().toInt(), m_comboStopBits.currentData().toInt());
    if (m_target.m_fnSetLineSettings)
        m_target.m_fnSetLineSettings(szLine);
    if (m_target.m_fnSetHandshake)
        m_target.m_fnSetHandshake(m_comboHandshake.currentIndex());
    if (m_target.m_fnSetReconnect)
        m_target.m_fnSetReconnect(m_checkReconnect.isChecked() ? 1 : 0);
}
