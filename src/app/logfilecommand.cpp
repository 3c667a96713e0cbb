#include "app/logfilecommand.h"

#include "app/widgets/messagebox.h"
#include "console/codepagetext.h"
#include "console/fileiconprovider.h"
#include "engine/stringtable.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString INITIAL_NAME = QStringLiteral("*.log");

bool IsPattern(const QString &strName)
{
    return strName.contains(QLatin1Char('*')) || strName.contains(QLatin1Char('?'));
}

} // namespace

CLogFileChooser::CLogFileChooser(QWidget *pOwner)
    : m_pIcons(std::make_unique<CNameOnlyIconProvider>()), m_pDialog(std::make_unique<QFileDialog>(pOwner))
{
    QFileDialog &dlg = *m_pDialog;
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setIconProvider(m_pIcons.get());
    // Our own prompt asks about an existing file, with the program's words.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // A name that doesn't exist yet may be typed.
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // It is the command that opens the log, whatever mode lets a new name be typed.
    dlg.setWindowTitle(QFileDialog::tr("Open"));
    dlg.setLabelText(QFileDialog::Accept, QFileDialog::tr("&Open"));
    dlg.setNameFilters({QStringLiteral("Log Dateien (*.log)"), QStringLiteral("Alle Dateien (*.*)")});
    dlg.setDefaultSuffix(QStringLiteral("log"));
    dlg.selectFile(INITIAL_NAME);
}

CLogFileChooser::~CLogFileChooser() = default;

int CLogFileChooser::DoModal()
{
    for (;;) {
        if (m_pDialog->exec() != QDialog::Accepted)
            return DialogResult::Cancel;
        const QString strName = GetFileName();
        if (!IsPattern(strName))
            return DialogResult::Ok;
        // Qt takes a typed pattern for a file name; make it list the folder instead,
        // as the name field's patterns do elsewhere.
        m_pDialog->setDirectory(QFileInfo(GetPathName()).absolutePath());
        m_pDialog->selectNameFilter(strName == QLatin1String("*.*") ? m_pDialog->nameFilters().value(1)
                                                                    : m_pDialog->nameFilters().value(0));
        m_pDialog->selectFile(strName);
    }
}

QString CLogFileChooser::GetPathName() const
{
    // Shown in the title and in messages, so in the platform's own form (C:\Logs\a.log).
    return QDir::toNativeSeparators(m_pDialog->selectedFiles().value(0));
}

QString CLogFileChooser::GetFileName() const
{
    return QFileInfo(GetPathName()).fileName();
}

void CLogFileChooser::SetFileName(const QString &strName)
{
    m_pDialog->selectFile(strName);
}

CLogFileCommand::CLogFileCommand(CCommLog &log, QWidget *pOwner, TitleSetter setTitle, QObject *pParent)
    : QObject(pParent), m_log(log), m_pOwner(pOwner), m_setTitle(std::move(setTitle)),
      m_chooserFactory([this] { return std::make_unique<CLogFileChooser>(m_pOwner); })
{
    m_log.SetLogFileObserver(this);
}

CLogFileCommand::~CLogFileCommand()
{
    m_log.SetLogFileObserver(nullptr);
}

void CLogFileCommand::OnOpenLogFile()
{
    // The enable rule keeps this from running while a file is open; a stray call must
    // not drop the open file's path.
    if (!CanOpenLogFile())
        return;
    const std::unique_ptr<ILogFileChooser> pChooser = m_chooserFactory();
    if (pChooser->DoModal() != DialogResult::Ok) {
        m_log.SetLogPath({});
        return;
    }
    // The file the question is about is the one truncated, or none is.
    CFileIdentity askedAbout;
    for (;;) {
        const QString strPath = pChooser->GetPathName();
        m_log.SetLogPath(strPath.toStdString());
        if (!CLogFile::CanOpenForReading(m_log.LogPath(), &askedAbout))
            break;
        if (AfxMessageBox(OverwritePrompt(pChooser->GetFileName()), MsgBox::OkCancel) == DialogResult::Ok)
            break;
        pChooser->SetFileName(INITIAL_NAME);
        if (pChooser->DoModal() != DialogResult::Ok) {
            m_log.SetLogPath({});
            return;
        }
    }
    if (!m_log.OpenLogFile(&askedAbout)) {
        const std::string strDetail =
            ToCodePage(QString::fromStdString(m_log.LogPath())) + ": " + m_log.LogFileErrorReason();
        m_log.SetLogPath({});
        m_log.WriteInfo(LoadText(IDS_OPEN_FAILED) + " " + strDetail);
        AfxMessageBox(LoadText(IDS_OPEN_FAILED), MsgBox::Ok, strDetail);
        return;
    }
    m_setTitle(FromCodePage(LoadText(IDS_APP_TITLE)) + QStringLiteral(" - ") +
               QString::fromStdString(m_log.LogPath()));
}

void CLogFileCommand::OnCloseLogFile()
{
    m_log.CloseLogFile();
    m_setTitle(FromCodePage(LoadText(IDS_APP_TITLE)));
}

void CLogFileCommand::OnLogFileFailed(const std::string &strPath, const std::string &strReason)
{
    // The log has closed the file already; what is left is what closing does here.
    m_setTitle(FromCodePage(LoadText(IDS_APP_TITLE)));
    const std::string strText = "Writing the log file " + ToCodePage(QString::fromStdString(strPath)) +
                                " failed: " + strReason + ". The log file was closed.";
    if (m_showMessage) {
        m_showMessage(strText, MsgBox::Ok | MsgBox::IconWarning);
        return;
    }
    // The failing write may sit deep in a dispatch; the box waits until the event loop is back.
    QTimer::singleShot(0, this, [strText] { AfxMessageBox(strText, MsgBox::Ok | MsgBox::IconWarning); });
}

std::string CLogFileCommand::OverwritePrompt(const QString &strFileName)
{
    // u-umlaut as byte 0xFC; the split literal ends the escape before the "b".
    return "Datei " + ToCodePage(strFileName) +
           " existiert bereits !\nSoll die Datei \xFC"
           "berschrieben werden ?";
}
