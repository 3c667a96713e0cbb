/*
 * Shows the progress and outcome of a script run in a status line, with failures listed in red
 * beneath it. Start opens a run and empties the failure list, ShowLine and AddFailure feed it, and
 * ShowEnd replaces the status with the result. The pane doesn't stop anything itself: a click on
 * the button only emits stopClicked, which its owner must act on.
 */
#include "console/scriptpane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CScriptPane::CScriptPane(QWidget *pParent) : QWidget(pParent)
{
    m_pStatus = new QLabel(this);
    // Plain text keeps a name or message containing markup from being rendered as rich text.
    m_pStatus->setTextFormat(Qt::PlainText);
    m_pFailures = new QLabel(this);
    m_pFailures->setTextFormat(Qt::PlainText);
    m_pFailures->setWordWrap(true);
    m_pFailures->setStyleSheet(QStringLiteral("color: #b00000"));
    m_pFailures->hide();
    m_pStop = new QPushButton(tr("Stop"), this);
    // Keys go to the device, not to the button; it is clicked or Escape is pressed.
    m_pStop->setFocusPolicy(Qt::NoFocus);
    connect(m_pStop, &QPushButton::clicked, this, &CScriptPane::stopClicked);
    auto *pTop = new QHBoxLayout;
    pTop->addWidget(m_pStatus, 1);
    pTop->addWidget(m_pStop);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 4, 6, 4);
    pLayout->addLayout(pTop);
    pLayout->addWidget(m_pFailures);
}

void CScriptPane::Start(const QString &strName)
{
    m_strName = strName;
    m_pFailures->clear();
    m_pFailures->hide();
    m_pStop->show();
    m_pStatus->setText(tr("%1: starting (Escape stops it)").arg(m_strName));
    show();
}

void CScriptPane::ShowLine(int nLine)
{
    m_pStatus->setText(tr("%1: line %2 (Escape stops it)").arg(m_strName).arg(nLine));
}

void CScriptPane::AddFailure(const std::string &strUtf8)
{
    const QString str = QString::fromStdString(strUtf8);
    // Failures gather one per line until the next Start.
    m_pFailures->setText(m_pFailures->text().isEmpty() ? str : m_pFailures->text() + '\n' + str);
    m_pFailures->show();
}

void CScriptPane::ShowEnd(const std::string &strUtf8, bool bPassed)
{
    // The failures stay readable after the end; only the button goes.
    m_pStop->hide();
    m_pStatus->setText(QString::fromStdString(strUtf8));
    m_pStatus->setStyleSheet(bPassed ? QString() : QStringLiteral("color: #b00000"));
}

QString CScriptPane::StatusText() const
{
    return m_pStatus->text();
}

QString CScriptPane::FailureText() const
{
    return m_pFailures->text();
}
