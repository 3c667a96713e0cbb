#include "app/settingsdialog/propsheetsettings.h"

#include "console/codepagetext.h"
#include "engine/stringtable.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

enum
{
    PAGE_SET = 0,
    PAGE_LOG = 1,
    PAGE_LINE = 2,
};

} // namespace

CPropSheetSettings::CPropSheetSettings(CSettingsTarget &target, QWidget *pParent)
    : QDialog(pParent), m_pTabs(new QTabWidget(this)),
      m_pButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      m_pageSet(target), m_pageLog(target), m_pageLine(target)
{
    setWindowTitle(FromCodePage(LoadText(IDS_SETTINGS)));
    m_pTabs->addTab(&m_pageSet, tr("Configuration"));
    m_pTabs->addTab(&m_pageLog, tr("Log parameter"));
    m_pTabs->addTab(&m_pageLine, tr("Line"));
    m_pTabs->setCurrentIndex(PAGE_SET);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs);
    pLayout->addWidget(m_pButtons);

    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CPropSheetSettings::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CPropSheetSettings::reject);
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
    // As a property sheet opens: the focus in the first control, its text selected, so
    // a typed number replaces it.
    if (m_nCurrent == PAGE_SET) {
        m_pageSet.m_editLetterSize.setFocus(Qt::TabFocusReason);
        m_pageSet.m_editLetterSize.selectAll();
    }
}

void CPropSheetSettings::InitPage(int nIndex)
{
    if (m_abShown[nIndex])
        return;
    m_abShown[nIndex] = true;
    if (nIndex == PAGE_SET)
        m_pageSet.OnInitDialog();
    else if (nIndex == PAGE_LOG)
        m_pageLog.OnInitDialog();
    else
        m_pageLine.OnInitDialog();
}

bool CPropSheetSettings::ValidatePage(int nIndex)
{
    if (!m_abShown[nIndex])
        return true;
    if (nIndex == PAGE_SET)
        return m_pageSet.UpdateData(true) && m_pageSet.ValidateDevices();
    if (nIndex == PAGE_LINE)
        return m_pageLine.UpdateData();
    return true;
}

void CPropSheetSettings::OnCurrentChanged(int nIndex)
{
    if (m_bReverting || nIndex < 0 || nIndex == m_nCurrent)
        return;
    if (m_nCurrent != PAGE_LOG && m_abShown[m_nCurrent]) {
        // Back to the page first, so a refusal is shown over it and the other page is
        // not initialised behind the message.
        m_bReverting = true;
        m_pTabs->setCurrentIndex(m_nCurrent);
        m_bReverting = false;
        if (!ValidatePage(m_nCurrent))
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
    if (!ValidatePage(m_nCurrent))
        return;
    if (m_abShown[PAGE_SET])
        m_pageSet.OnOK();
    if (m_abShown[PAGE_LOG])
        m_pageLog.OnOK();
    if (m_abShown[PAGE_LINE])
        m_pageLine.OnOK();
    QDialog::accept();
}
