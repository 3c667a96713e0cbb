#pragma once
// The "Log parameter" page: the two switches of the communication log.

#include <QCheckBox>
#include <QWidget>

struct CSettingsTarget;

class CPageConfigLog : public QWidget
{
    Q_OBJECT
public:
    explicit CPageConfigLog(CSettingsTarget &target, QWidget *pParent = nullptr);

    // Ticks the boxes from the target; run when the page is first shown.
    void OnInitDialog();
    // Stores the boxes' states (0 or 1) in the target.
    void OnOK();

    QCheckBox m_checkLogOnScreen;
    QCheckBox m_checkLogAddInfos;

protected:
    void changeEvent(QEvent *pEvent) override;

private:
    void SetTabOrder();

    CSettingsTarget &m_target;
};
