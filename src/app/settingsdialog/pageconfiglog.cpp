/*
 * Shows the two logging switches as check boxes and carries them between the screen and the
 * settings target. OnInitDialog copies the target into the boxes and OnOK copies them back, so the
 * first must have run before the second. Until OnOK the target is unchanged, which lets the dialog
 * be cancelled.
 */
#include "app/settingsdialog/pageconfiglog.h"

#include "app/settingsdialog/settingstarget.h"

#include <QEvent>
#include <QGroupBox>
#include <QVBoxLayout>

CPageConfigLog::CPageConfigLog(CSettingsTarget &target, QWidget *pParent) : QWidget(pParent), m_target(target)
{
    m_checkLogOnScreen.setText(tr("log on screen"));
    m_checkLogAddInfos.setText(tr("also log information and errors"));

    auto *pGroup = new QGroupBox(tr("Logging"), this);
    auto *pBoxes = new QVBoxLayout(pGroup);
    pBoxes->addWidget(&m_checkLogOnScreen);
    pBoxes->addWidget(&m_checkLogAddInfos);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(pGroup);
    pPage->addStretch();
    SetTabOrder();
}

void CPageConfigLog::SetTabOrder()
{
    // "log on screen" sits above but comes second when tabbing.
    setTabOrder(&m_checkLogAddInfos, &m_checkLogOnScreen);
}

void CPageConfigLog::changeEvent(QEvent *pEvent)
{
    // Moving the page into the dialog rebuilds its focus chain in child order.
    if (pEvent->type() == QEvent::ParentChange)
        SetTabOrder();
    QWidget::changeEvent(pEvent);
}

void CPageConfigLog::OnInitDialog()
{
    // Any value other than 0 counts as on; OnOK stores it back as 1, so a loaded 5 becomes 1.
    m_checkLogAddInfos.setChecked(m_target.m_bLogAddInfos != 0);
    m_checkLogOnScreen.setChecked(m_target.m_bLogOnScreen != 0);
}

void CPageConfigLog::OnOK()
{
    m_target.m_bLogAddInfos = m_checkLogAddInfos.isChecked() ? 1 : 0;
    m_target.m_bLogOnScreen = m_checkLogOnScreen.isChecked() ? 1 : 0;
}
