#pragma once
// The strip below the console's grid while a script runs in it: the script's name and
// line, the checks that failed, a Stop button; afterwards how the run ended.

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

class CScriptPane : public QWidget
{
    Q_OBJECT
public:
    explicit CScriptPane(QWidget *pParent = nullptr);

    void Start(const QString &strName);
    void ShowLine(int nLine);
    void AddFailure(const std::string &strUtf8);
    void ShowEnd(const std::string &strUtf8, bool bPassed);

    QString StatusText() const;
    QString FailureText() const;
    QPushButton *StopButton() const { return m_pStop; }

signals:
    void stopClicked();

private:
    QString m_strName;
    QLabel *m_pStatus = nullptr;
    QLabel *m_pFailures = nullptr;
    QPushButton *m_pStop = nullptr;
};
