/*
 * Builds the program's information box: the constructor makes the widgets as children of the
 * dialog, lays them out in a grid, then has the version number appended to the version label.
 * VersionText reads that label back, so it returns what the user sees.
 */
#include "app/aboutdlg.h"

#include "app/toolbarimages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *pParent) : QDialog(pParent)
{
    setWindowTitle(QStringLiteral("Info about Tolvane"));
    auto *pIcon = new QLabel(this);
    pIcon->setPixmap(ProgramIcon().pixmap(32, 32));
    m_pVersion = new QLabel(QStringLiteral("TOLVANE Version"), this);
    m_pVersion->setObjectName(QStringLiteral("version"));
    auto *pDescription = new QLabel(QStringLiteral("device configuration program"), this);
    auto *pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(pIcon, 0, 0, 2, 1, Qt::AlignTop);
    pLayout->addWidget(m_pVersion, 0, 1);
    pLayout->addWidget(pDescription, 1, 1);
    pLayout->addWidget(pButtons, 0, 2, 2, 1, Qt::AlignTop);
    pLayout->setColumnStretch(1, 1);
    pLayout->setHorizontalSpacing(16);
    OnInitDialog();
}

void CAboutDlg::OnInitDialog()
{
    // Extends the text already in the label, so it must run once per dialog. TOLVANE_VERSION has
    // to be a string literal for the join.
    m_pVersion->setText(m_pVersion->text() + QStringLiteral(" V" TOLVANE_VERSION));
}

QString CAboutDlg::VersionText() const
{
    return m_pVersion->text();
}
