#pragma once
// The modal "Settings" dialog: a tab per page, OK and Cancel. A page is initialised
// when it is first brought to the front; OK hands the values of every page that was
// shown to the target, in page order, and leaves the others alone. Cancel, Esc and
// the close box change nothing.

#include "app/settingsdialog/pageconfiglog.h"
#include "app/settingsdialog/pageline.h"
#include "app/settingsdialog/pagesetdlg.h"
#include "app/settingsdialog/settingstarget.h"

#include <QDialog>

class QDialogButtonBox;
class QKeyEvent;
class QTabWidget;

class CPropSheetSettings : public QDialog
{
    Q_OBJECT
public:
    explicit CPropSheetSettings(CSettingsTarget &target, QWidget *pParent = nullptr);
    ~CPropSheetSettings() override;

    QTabWidget *TabWidget() const { return m_pTabs; }
    QDialogButtonBox *ButtonBox() const { return m_pButtons; }

    // OK: the active page must accept its values first.
    void accept() override;

protected:
    void showEvent(QShowEvent *pEvent) override;
    void hideEvent(QHideEvent *pEvent) override;
    // The page keys (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown, Ctrl+PageUp) for every control.
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void OnCurrentChanged(int nIndex);
    void InitPage(int nIndex);
    // The page being left (or OK'd) must accept its values; false keeps it in front.
    bool ValidatePage(int nIndex);
    // +1, -1 for a page key, 0 for any other key.
    static int PageStep(const QKeyEvent &event);
    void StepPage(int nStep);

    // Children of the dialog on the heap, so they outlive the pages below.
    QTabWidget *m_pTabs;
    QDialogButtonBox *m_pButtons;

public:
    CPageSetDlg m_pageSet;
    CPageConfigLog m_pageLog;
    CPageLine m_pageLine;

private:
    bool m_abShown[3] = {false, false, false};
    int m_nCurrent = 0;
    bool m_bReverting = false;
};
