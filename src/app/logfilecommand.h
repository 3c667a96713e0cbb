#pragma once
// The commands "&Open Log File" and "&Close Log File" with their enable rules. The main
// window owns one, routes the two commands to it and gives it a way to set its title.

#include "engine/commlog.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CNameOnlyIconProvider;
class QFileDialog;
class QWidget;

// The file chooser of the open command; tests script one.
class ILogFileChooser
{
public:
    virtual ~ILogFileChooser() = default;
    // DialogResult::Ok when the user chose a file.
    virtual int DoModal() = 0;
    virtual QString GetPathName() const = 0; // full path
    virtual QString GetFileName() const = 0; // name and extension, no folder
    // Presets the name field for the next DoModal.
    virtual void SetFileName(const QString &strName) = 0;
};

// The toolkit's chooser. Not the native one: only Qt's own shows a pattern such as
// "*.log" in its name field and leaves the overwrite question to us.
class CLogFileChooser : public ILogFileChooser
{
public:
    explicit CLogFileChooser(QWidget *pOwner);
    ~CLogFileChooser() override;
    int DoModal() override;
    QString GetPathName() const override;
    QString GetFileName() const override;
    void SetFileName(const QString &strName) override;

    const QFileDialog &Dialog() const { return *m_pDialog; }

private:
    std::unique_ptr<CNameOnlyIconProvider> m_pIcons; // outlives the dialog that uses it
    std::unique_ptr<QFileDialog> m_pDialog;
};

class CLogFileCommand : public QObject, private ILogFileObserver
{
    Q_OBJECT

public:
    using TitleSetter = std::function<void(const QString &)>;
    using ChooserFactory = std::function<std::unique_ptr<ILogFileChooser>()>;

    // pOwner owns the chooser; setTitle sets the main window's title.
    CLogFileCommand(CCommLog &log, QWidget *pOwner, TitleSetter setTitle, QObject *pParent = nullptr);
    ~CLogFileCommand() override;

    void OnOpenLogFile();
    void OnCloseLogFile();
    bool CanOpenLogFile() const { return m_log.LogPath().empty(); }
    bool CanCloseLogFile() const { return !m_log.LogPath().empty(); }

    void SetChooserFactory(ChooserFactory factory) { m_chooserFactory = std::move(factory); }
    // Shows the message about a failed write. By default a box once the event loop is
    // back; the main window holds it while a console runs.
    using MessageShower = std::function<void(const std::string &strText, unsigned nType)>;
    void SetMessageShower(MessageShower shower) { m_showMessage = std::move(shower); }

    // "Datei %s existiert bereits !\nSoll die Datei \xFCberschrieben werden ?" with the name.
    static std::string OverwritePrompt(const QString &strFileName);

private:
    void OnLogFileFailed(const std::string &strPath, const std::string &strReason) override;

    CCommLog &m_log;
    QWidget *m_pOwner;
    TitleSetter m_setTitle;
    ChooserFactory m_chooserFactory;
    MessageShower m_showMessage;
};
