/*
 * Runs the settings dialog with its two pages as tabs over one shared settings target. A page is
 * filled when it is first shown, and the configuration page must pass its data check before the
 * user may leave it or press OK. On OK each page that was shown stores its values.
 */
#include "app/propsheetsettings.h"

#include "console/codepagetext.h"
#include "engine/stringtable.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These are the tab indices and also index m_abShown, so they must match the order of the addTab
// calls.
enum
{
    PAGE_SET = 0,
    PAGE_LOG = 1,
};

} // namespace

CPropSheetSettings::CPropSheetSettings(CSettingsTarget &target, QWidget *pParent)
    : QDialog(pParent), m_pTabs(new QTabWidget(this)),
      m_pButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      m_pageSet(target), m_pageLog(target)
{
    setWindowTitle(FromCodePage(LoadString(IDS_SETTINGS)));
    m_pTabs->addTab(&m_pageSet, tr("Configuration"));
    m_pTabs->addTab(&m_pageLog, tr("Log parameter"));
    m_pTabs->setCurrentIndex(PAGE_SET);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs);
    pLayout->addWidget(m_pButtons);

    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CPropSheetSettings::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CPropSheetSettings::reject);
    // Connected after the tabs are added, so that filling the tab widget does not count as a page
    // change.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CPropSheetSettings::OnCurrentChanged);
}

CPropSheetSettings::~CPropSheetSettings()
{
    // The pages leave the tabs before the dialog goes; that is no page change.
    disconnect(m_pTabs, nullptr, this, nullptr);
}

void CPropSheetSettings::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    InitPage(m_nCurrent);
}

void CPropSheetSettings::InitPage(int nIndex)
{
    if (m_abShown[nIndex])
        return;
    m_abShown[nIndex] = true;
    if (nIndex == PAGE_SET)
        m_pageSet.OnInitDialog();
    else
        m_pageLog.OnInitDialog();
}

void CPropSheetSettings::OnCurrentChanged(int nIndex)
{
    // The switches made below emit this signal again and are ignored through m_bReverting; an
    // index below 0 means no tab is left.
    if (m_bReverting || nIndex < 0 || nIndex == m_nCurrent)
        return;
    if (m_nCurrent == PAGE_SET && m_abShown[PAGE_SET]) {
        // Back to the page first, so a refusal is shown over it and the other page is
        // not initialised behind the message.
        m_bReverting = true;
        m_pTabs->setCurrentIndex(PAGE_SET);
        m_bReverting = false;
        if (!m_pageSet.UpdateData(true))
            return;
        m_bReverting = true;
        m_pTabs->setCurrentIndex(nIndex);
        m_bReverting = false;
    }
    m_nCurrent = nIndex;
    InitPage(nIndex);
}

void CPropSheetSettings::accept()
{
    // Only the current page needs the check here, since leaving the configuration page has already
    // made it.
    if (m_nCurrent == PAGE_SET && m_abShown[PAGE_SET] && !m_pageSet.UpdateData(true))
        return;
    if (m_abShown[PAGE_SET])
        m_pageSet.OnOK();
    // A page never shown was never filled, so storing it would overwrite the log settings with
    // unchecked boxes.
    if (m_abShown[PAGE_LOG])
        m_pageLog.OnOK();
    QDialog::accept();
}
