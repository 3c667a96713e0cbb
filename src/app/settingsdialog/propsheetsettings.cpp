#include "app/settingsdialog/propsheetsettings.h"

#include "console/codepagetext.h"
#include "engine/stringtable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QTabBar>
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
    qApp->removeEventFilter(this);
    // The pages leave the tabs before the dialog goes; that is no page change.
    disconnect(m_pTabs, nullptr, this, nullptr);
}

void CPropSheetSettings::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    qApp->installEventFilter(this);
    InitPage(m_nCurrent);
    // As a property sheet opens: the focus in the first control, its text selected, so
    // a typed number replaces it.
    if (m_nCurrent == PAGE_SET) {
        m_pageSet.m_editLetterSize.setFocus(Qt::TabFocusReason);
        m_pageSet.m_editLetterSize.selectAll();
    }
}

void CPropSheetSettings::hideEvent(QHideEvent *pEvent)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(pEvent);
}

int CPropSheetSettings::PageStep(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && (event.key() == Qt::Key_Tab || event.key() == Qt::Key_PageDown))
        return 1;
    if (mods == Qt::ControlModifier && event.key() == Qt::Key_PageUp)
        return -1;
    // Ctrl+Shift+Tab comes as Backtab from the window system, as Tab with Shift from others.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
        (event.key() == Qt::Key_Backtab || event.key() == Qt::Key_Tab))
        return -1;
    return 0;
}

bool CPropSheetSettings::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // The page keys are the sheet's before any control sees them: a list that cannot be
    // typed into takes Ctrl+Tab's tab character for its type-ahead, a combo box takes
    // PageDown whatever the modifiers, and the buttons are outside the tabs. A message
    // box or an open list is a window of its own and keeps its keys.
    const QEvent::Type type = pEvent->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QDialog::eventFilter(pWatched, pEvent);
    auto *pWidget = qobject_cast<QWidget *>(pWatched);
    const int nStep = PageStep(*static_cast<QKeyEvent *>(pEvent));
    if (!nStep || !pWidget || pWidget->window() != this)
        return QDialog::eventFilter(pWatched, pEvent);
    if (type == QEvent::ShortcutOverride) {
        pEvent->accept(); // no shortcut takes it; the key press follows
        return true;
    }
    StepPage(nStep);
    return true;
}

void CPropSheetSettings::StepPage(int nStep)
{
    const int nCount = m_pTabs->count();
    QWidget *pFocus = QApplication::focusWidget();
    const bool bFocusOnPage = pFocus && m_pTabs->currentWidget()->isAncestorOf(pFocus);
    const int nOld = m_nCurrent;
    m_pTabs->setCurrentIndex((m_nCurrent + nStep + nCount) % nCount);
    // A refused page change leaves everything as it was; otherwise a control of the old
    // page hands the focus to the new page's first one, as a tabbed dialog does.
    if (m_nCurrent == nOld || !bFocusOnPage)
        return;
    QWidget *pPage = m_pTabs->currentWidget();
    for (QWidget *p = pPage->nextInFocusChain(); p && p != pPage; p = p->nextInFocusChain()) {
        if (pPage->isAncestorOf(p) && p->isVisibleTo(pPage) && p->isEnabled() &&
            (p->focusPolicy() & Qt::TabFocus)) {
            p->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    m_pTabs->tabBar()->setFocus(Qt::TabFocusReason);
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
