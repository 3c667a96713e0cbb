#pragma once
#include <QDialog>

class QLabel;

// "Info about Tolvane": icon, version line, one line of description, OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *pParent = nullptr);
    QString VersionText() const;

private:
    void OnInitDialog();
    QLabel *m_pVersion = nullptr; // control 1105
};
