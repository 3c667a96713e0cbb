/*
 * Drives the log file menu command through its open, refuse, close and failure paths without a
 * user. A scripted chooser stands in for the file dialog and a message box hook for the boxes,
 * both fed from queues in the test class, while real files in a temporary folder show what was
 * written. The command opens and closes the file on a CCommLog and reports the window title
 * through a callback, so a test can compare titles, boxes, log path and file contents after each
 * call. init() builds all this anew for each run and cleanup() takes it down in reverse. The last
 * test runs the real Qt file dialog, steered by timers.
 */
#include "app/logfilecommand.h"
#include "app/widgets/messagebox.h"
#include "console/fileiconprovider.h"
#include "platform/logfile.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>

namespace {

// What the scripted chooser hands back at each DoModal.
struct CChoice
{
    int nResult;
    QString strPath;
};

// Lives in the test class and not in the chooser, because the command gets its choosers from a
// factory and their counts and presets have to outlast them.
struct CChooserScript
{
    std::deque<CChoice> choices;
    int nShown = 0;
    QStringList presets; // SetFileName calls
};

class CScriptedChooser : public ILogFileChooser
{
public:
    explicit CScriptedChooser(CChooserScript &script) : m_script(script) {}
    int DoModal() override
    {
        ++m_script.nShown;
        // A queue that has run dry answers Cancel, so a command that keeps asking comes to an end,
        // and nShown tells how often it asked.
        if (m_script.choices.empty())
            return DialogResult::Cancel;
        const CChoice choice = m_script.choices.front();
        m_script.choices.pop_front();
        // The path is set whatever the result is, which lets a test hand over a path together with
        // Cancel.
        m_strPath = choice.strPath;
        return choice.nResult;
    }
    QString GetPathName() const override { return m_strPath; }
    QString GetFileName() const override { return QFileInfo(m_strPath).fileName(); }
    // The preset is recorded and not applied; the path comes from the script alone.
    void SetFileName(const QString &strName) override { m_script.presets << strName; }

private:
    CChooserScript &m_script;
    QString m_strPath;
};

} // namespace

class TstLogFileCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openNewFileSetsTitleAndRules_data();
    void openNewFileSetsTitleAndRules();
    void cancelledChooserOpensNothing();
    void existingFile_data();
    void existingFile();
    void lineDuringPromptReachesScreenOnly();
    void failingOpen();
    void linkIsNotFollowed();
    void fileSwappedAfterQuestion_data();
    void fileSwappedAfterQuestion();
    void closeResetsTitleAndRules();
    void failingWriteClosesAndTellsOnceLater();
    void realChooser();

private:
    // Builds a path inside the temporary folder and creates nothing.
    QString Path(const char *pszName) const { return m_pDir->filePath(QString::fromLatin1(pszName)); }

    std::unique_ptr<QTemporaryDir> m_pDir;
    CManualClock m_clock;
    std::unique_ptr<CCommLog> m_pLog;
    std::unique_ptr<CLogFileCommand> m_pCommand;
    CChooserScript m_script;
    QStringList m_titles;
    std::vector<CMessageBoxRequest> m_boxes;
    // Answers for the message boxes, used from the front; when none is left, a box is answered
    // with OK.
    std::deque<int> m_answers;
    // Runs while a box is "shown", so a test can make something happen between the question and
    // its answer.
    std::function<void()> m_onBox;
};

void TstLogFileCommand::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_pLog = std::make_unique<CCommLog>(m_clock);
    // Turns the screen log on, so that ScreenLog() can be compared in the tests.
    m_pLog->SetLogOnScreen(1);
    m_pCommand = std::make_unique<CLogFileCommand>(*m_pLog, nullptr,
                                                   [this](const QString &strTitle) { m_titles << strTitle; });
    // Each call makes a fresh chooser, but they all draw on the same m_script, so a second showing
    // gets the next choice.
    m_pCommand->SetChooserFactory([this] { return std::make_unique<CScriptedChooser>(m_script); });
    m_script = CChooserScript();
    m_titles.clear();
    m_boxes.clear();
    m_answers.clear();
    m_onBox = nullptr;
    // Takes the place of the real boxes, which would wait for a click. The request is stored
    // first, then m_onBox runs, then the answer is taken, so a callback already finds its box in
    // m_boxes.
    SetMessageBoxHook([this](const CMessageBoxRequest &request) -> int {
        m_boxes.push_back(request);
        if (m_onBox)
            m_onBox();
        if (m_answers.empty())
            return DialogResult::Ok;
        const int nAnswer = m_answers.front();
        m_answers.pop_front();
        return nAnswer;
    });
}

void TstLogFileCommand::cleanup()
{
    // The hook captures this test object, so it goes first. The command follows before the log it
    // was built on, and the folder is removed last.
    SetMessageBoxHook(nullptr);
    m_pCommand.reset();
    m_pLog.reset();
    m_pDir.reset();
}

void TstLogFileCommand::openNewFileSetsTitleAndRules_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QString() << QStringLiteral("new.log");
    // A user's folder often has such a name; the file must get exactly this one.
    QTest::newRow("non-ASCII") << QStringLiteral("J\u00FCrgen \u00C4")
                               << QStringLiteral("Pr\u00FCfung \u00DF.log");
}

void TstLogFileCommand::openNewFileSetsTitleAndRules()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QVERIFY(m_pCommand->CanOpenLogFile());
    QVERIFY(!m_pCommand->CanCloseLogFile());
    if (!folder.isEmpty())
        QVERIFY(QDir(m_pDir->path()).mkdir(folder));
    // With a folder given, the file goes one level down, so non-ASCII letters are tried in the
    // folder as well as in the file name.
    const QString strPath = m_pDir->filePath(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    m_script.choices = {{DialogResult::Ok, strPath}};

    m_pCommand->OnOpenLogFile();

    // The file is new, so nothing is asked and nothing has gone wrong.
    QVERIFY(m_boxes.empty());
    QCOMPARE(m_titles, QStringList{"Tolvane - " + strPath});
    QCOMPARE(QString::fromStdString(m_pLog->LogPath()), strPath);
    QVERIFY(!m_pCommand->CanOpenLogFile());
    QVERIFY(m_pCommand->CanCloseLogFile());
    m_pLog->WriteLog("0000RA:A\r\n", 1);
    // Read back while the log is still open, so a line has to reach the file at once and not on
    // closing.
    QCOMPARE(ReadAll(strPath), QByteArray("0000RA:A\r\n"));
    // The folder must hold exactly one file with exactly this name; a wrongly encoded name would
    // show up here even if writing and reading agreed on it.
    QCOMPARE(QDir(QFileInfo(strPath).path()).entryList(QDir::Files), QStringList{name});

    // A second open while one is open leaves the first alone.
    m_script.choices = {{DialogResult::Ok, Path("other.log")}};
    // Called directly, past the CanOpenLogFile() rule, to show that the command itself refuses
    // too: the path stays and other.log isn't created.
    m_pCommand->OnOpenLogFile();
    QCOMPARE(QString::fromStdString(m_pLog->LogPath()), strPath);
    QVERIFY(!QFile::exists(Path("other.log")));
}

void TstLogFileCommand::cancelledChooserOpensNothing()
{
    // Cancel comes with a usable path, so the test fails if the command looks at the path without
    // checking the result.
    m_script.choices = {{DialogResult::Cancel, Path("new.log")}};
    m_pCommand->OnOpenLogFile();
    QCOMPARE(m_script.nShown, 1);
    QVERIFY(m_pLog->LogPath().empty());
    QVERIFY(m_titles.isEmpty());
    QVERIFY(m_boxes.empty());
    QVERIFY(!QFile::exists(Path("new.log")));
}

void TstLogFileCommand::existingFile_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("secondResult"); // the re-shown chooser; 0 when not shown
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("openedName"); // empty: no file open afterwards
    QTest::addColumn<QByteArray>("oldContents");
    // OK empties the old file, so the expected old contents are empty and the chooser isn't shown
    // again.
    QTest::newRow("ok truncates") << int(DialogResult::Ok) << 0 << QString() << "old.log" << QByteArray();
    // Cancel on the question leads back to the chooser, and Cancel there ends the command with the
    // old file intact.
    QTest::newRow("cancel, chooser cancelled") << int(DialogResult::Cancel) << int(DialogResult::Cancel)
                                               << QString() << QString() << QByteArray("previous run");
    // The second round picks a name that doesn't exist yet, so it opens without another question;
    // one box in total is expected.
    QTest::newRow("cancel, another file") << int(DialogResult::Cancel) << int(DialogResult::Ok) << "fresh.log"
                                          << "fresh.log" << QByteArray("previous run");
}

void TstLogFileCommand::existingFile()
{
    QFETCH(int, answer);
    QFETCH(int, secondResult);
    QFETCH(QString, secondName);
    QFETCH(QString, openedName);
    QFETCH(QByteArray, oldContents);

    const QString strOld = Path("old.log");
    WriteFile(strOld, "previous run");
    m_script.choices = {{DialogResult::Ok, strOld}};
    // A second choice is queued just for the rows that expect the chooser again; 0 marks the
    // others.
    if (secondResult)
        m_script.choices.push_back({secondResult, m_pDir->filePath(secondName)});
    m_answers = {answer};

    m_pCommand->OnOpenLogFile();

    QCOMPARE(m_boxes.size(), size_t(1));
    // The text is Latin-1, where \xFC is the u umlaut. The literal is split there because the
    // following b and e are hex digits and would be read as part of the escape.
    QCOMPARE(m_boxes[0].strText, std::string("Datei old.log existiert bereits !\nSoll die Datei \xFC"
                                             "berschrieben werden ?"));
    // The mask keeps the button type and drops the other bits of nType.
    QCOMPARE(m_boxes[0].nType & MsgBox::TypeMask, unsigned(MsgBox::OkCancel));
    QCOMPARE(m_script.nShown, secondResult ? 2 : 1);
    // Before the chooser comes back its name is reset to the pattern, so the refused name isn't
    // offered again. On the first showing the command presets nothing.
    QCOMPARE(m_script.presets, secondResult ? QStringList{"*.log"} : QStringList{});
    QCOMPARE(ReadAll(strOld), oldContents);
    if (openedName.isEmpty()) {
        QVERIFY(m_pLog->LogPath().empty());
        QVERIFY(m_titles.isEmpty());
    } else {
        const QString strOpened = m_pDir->filePath(openedName);
        QCOMPARE(QString::fromStdString(m_pLog->LogPath()), strOpened);
        QCOMPARE(m_titles, QStringList{"Tolvane - " + strOpened});
        QVERIFY(QFile::exists(strOpened));
    }
}

void TstLogFileCommand::lineDuringPromptReachesScreenOnly()
{
    // A late line while the prompt is up: the path is set, the file not yet open.
    const QString strOld = Path("old.log");
    WriteFile(strOld, "previous run");
    m_script.choices = {{DialogResult::Ok, strOld}};
    m_onBox = [this, strOld] {
        // Runs inside the overwrite question. The log already knows the path here, so a line
        // written now must not open the file or write to it behind the user's back.
        QCOMPARE(QString::fromStdString(m_pLog->LogPath()), strOld);
        m_pLog->WriteLog("0000RA Timeout!\r\n", 1);
    };

    m_pCommand->OnOpenLogFile();

    // No answer is queued, so the question gets OK and the file is truncated: it is empty, without
    // the old text and without the late line, which is found in the screen log alone.
    QCOMPARE(ReadAll(strOld), QByteArray());
    QCOMPARE(m_pLog->ScreenLog(), std::string("0000RA Timeout!\r\n"));
}

void TstLogFileCommand::failingOpen()
{
    // The folder doesn't exist, so the open fails with ENOENT and no question comes first.
    m_script.choices = {{DialogResult::Ok, Path("no/such/folder.log")}};
    m_pCommand->OnOpenLogFile();
    QCOMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].strText, std::string("Failed to open file!"));
    QCOMPARE(m_boxes[0].nType & MsgBox::TypeMask, unsigned(MsgBox::Ok));
    // Where and why, in the box and as an information line of the log.
    const std::string strDetail = Path("no/such/folder.log").toStdString() + ": " + LogFileErrorText(ENOENT);
    QCOMPARE(m_boxes[0].strDetail, strDetail);
    QCOMPARE(m_pLog->ScreenLog(), "0000Failed to open file! " + strDetail + "\r\n");
    // The path is taken back after the failure, so the menu rules allow another try at once.
    QVERIFY(m_pLog->LogPath().empty());
    QVERIFY(m_titles.isEmpty());
    QVERIFY(m_pCommand->CanOpenLogFile());
}

void TstLogFileCommand::linkIsNotFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need a privilege on Windows");
#endif
    // A link in the log file's place is not asked about and not followed: the file it
    // names keeps its contents.
    const QString strVictim = Path("victim.txt");
    WriteFile(strVictim, "keep me");
    QVERIFY(QFile::link(strVictim, Path("run.log")));
    m_script.choices = {{DialogResult::Ok, Path("run.log")}};
    m_pCommand->OnOpenLogFile();
    // One box, and it is the error: the overwrite question would have made it two.
    QCOMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].strText, std::string("Failed to open file!"));
    QCOMPARE(QString::fromStdString(m_boxes[0].strDetail),
             Path("run.log") + ": It is a symbolic link; choose the file it points to");
    QCOMPARE(ReadAll(strVictim), QByteArray("keep me"));
    QVERIFY(m_pLog->LogPath().empty());
    QVERIFY(m_titles.isEmpty());
}

void TstLogFileCommand::fileSwappedAfterQuestion_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("replaced by a link") << true;
    QTest::newRow("replaced by another file") << false;
}

void TstLogFileCommand::fileSwappedAfterQuestion()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need a privilege, and an open file can't be renamed over");
#endif
    // While the overwrite question is shown, someone puts another file in the asked-about
    // file's place; answering OK truncates neither.
    QFETCH(bool, link);
    const QString strLog = Path("run.log");
    const QString strOther = Path("other.txt");
    WriteFile(strLog, "previous run");
    WriteFile(strOther, "someone else's");
    // Made beforehand, so it is another file and not the old one's number used again.
    QVERIFY(QFile::copy(strOther, Path("other-copy.txt")));
    // Called at the overwrite question, after the command has looked at the file and before it
    // opens it, which is the gap this test is about.
    m_onBox = [&] {
        if (link) {
            QVERIFY(QFile::remove(strLog));
            QVERIFY(QFile::link(strOther, strLog));
        } else {
            // On POSIX rename() replaces the target in one step, so the name is never free and a
            // different file simply stands there.
            QCOMPARE(
                ::rename(Path("other-copy.txt").toLocal8Bit().constData(), strLog.toLocal8Bit().constData()),
                0);
        }
        // Keeps the swap from running again at the error box. The assignment destroys the lambda
        // being run, so it has to stay its last statement.
        m_onBox = nullptr;
    };
    m_script.choices = {{DialogResult::Ok, strLog}};
    m_answers = {DialogResult::Ok};
    m_pCommand->OnOpenLogFile();
    // The first box is the question, the second the refusal.
    QCOMPARE(m_boxes.size(), size_t(2));
    QCOMPARE(m_boxes[1].strText, std::string("Failed to open file!"));
    QCOMPARE(QString::fromStdString(m_boxes[1].strDetail),
             strLog + (link ? QStringLiteral(": It is a symbolic link; choose the file it points to")
                            : QStringLiteral(
                                  ": Another file took its place after the question; it was left as it is")));
    QCOMPARE(ReadAll(strOther), QByteArray("someone else's"));
    // Read through the link in one row and from the renamed copy in the other; either way the text
    // has to be untouched.
    QCOMPARE(ReadAll(strLog), QByteArray("someone else's"));
    QVERIFY(m_titles.isEmpty());

    // Unasked, a file that appears meanwhile is not taken over either.
    CLogFile file;
    CFileIdentity none;
    // Nothing is there yet, so the call fails and "none" stands for the absence of a file. Open()
    // compares against it, finds the new file and returns 0 with LOG_FILE_REPLACED.
    QVERIFY(!CLogFile::CanOpenForReading(Path("new.log").toStdString(), &none));
    WriteFile(Path("new.log"), "came later");
    QCOMPARE(file.Open(Path("new.log").toStdString(), &none), 0);
    QCOMPARE(file.GetError(), LOG_FILE_REPLACED);
    QCOMPARE(ReadAll(Path("new.log")), QByteArray("came later"));
}

void TstLogFileCommand::closeResetsTitleAndRules()
{
    const QString strPath = Path("run.log");
    m_script.choices = {{DialogResult::Ok, strPath}};
    m_pCommand->OnOpenLogFile();
    m_pLog->WriteLog("0000RC:X\r\n", 1);

    m_pCommand->OnCloseLogFile();

    // Opening set the title with the path; closing puts back the bare program name.
    QCOMPARE(m_titles.last(), QStringLiteral("Tolvane"));
    QVERIFY(m_pLog->LogPath().empty());
    QVERIFY(m_pCommand->CanOpenLogFile());
    QVERIFY(!m_pCommand->CanCloseLogFile());
    m_pLog->WriteLog("0001RC:Y\r\n", 1);
    // The line written after closing must not reach the file, which still holds the first one
    // alone.
    QCOMPARE(ReadAll(strPath), QByteArray("0000RC:X\r\n"));
}

void TstLogFileCommand::failingWriteClosesAndTellsOnceLater()
{
#ifdef Q_OS_WIN
    QSKIP("needs a file that is always full, as /dev/full is on Linux");
#endif
    // /dev/full exists, so the overwrite prompt comes first; OK opens it.
    m_script.choices = {{DialogResult::Ok, QStringLiteral("/dev/full")}};
    m_pCommand->OnOpenLogFile();
    QCOMPARE(m_titles, QStringList{"Tolvane - /dev/full"});
    // Drops the overwrite question, so that the counts below are about the failure alone.
    m_boxes.clear();

    m_pLog->WriteLog("0000RC:A\r\n", 1);
    // By now the file is closed, so this line causes no second failure and no second message.
    m_pLog->WriteLog("0001RC:B\r\n", 1);

    // Closed at once, told only when the event loop is back.
    QCOMPARE(m_titles.last(), QStringLiteral("Tolvane"));
    QVERIFY(m_pCommand->CanOpenLogFile());
    // WriteLog() must not show a box itself: it would run a nested event loop in the middle of
    // whatever is writing.
    QVERIFY(m_boxes.empty());
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    // Gives a second box time to turn up before the count is compared again.
    QTest::qWait(50);
    QCOMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].strText,
             std::string(
                 "Writing the log file /dev/full failed: No space left on device. The log file was closed."));
    QCOMPARE(m_pLog->ScreenLog(), std::string("0000RC:A\r\n0001RC:B\r\n"));
}

void TstLogFileCommand::realChooser()
{
    const QString strDir = m_pDir->path();
    QString strNameField;
    QStringList filters;
    int nShows = 0;
    // Polls until the dialog is up, then fills it in. It is a std::function because it has to pass
    // itself to the timer; the captures by reference hold while DoModal() runs below.
    std::function<void()> drive = [&] {
        auto *pDialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!pDialog) {
            QTimer::singleShot(20, drive);
            return;
        }
        // The object name of the edit field in Qt's own dialog; a native dialog has no such child.
        auto *pEdit = pDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(pEdit);
        if (++nShows == 1) {
            strNameField = pEdit->text();
            filters = pDialog->nameFilters();
            QVERIFY(pDialog->testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(pDialog->defaultSuffix(), QStringLiteral("log"));
            pDialog->setDirectory(strDir);
            // A typed pattern lists the folder; it is no file name.
            pEdit->setText(QStringLiteral("*.log"));
        } else {
            pEdit->setText(QStringLiteral("typed"));
        }
        // Queued, so the dialog is accepted after this callback has returned. Going through the
        // meta object also reaches accept(), which QFileDialog declares protected.
        QMetaObject::invokeMethod(pDialog, "accept", Qt::QueuedConnection);
        // Comes back for the second showing, which follows because the accepted text was a
        // pattern. After that no further timer is set.
        if (nShows == 1)
            QTimer::singleShot(50, drive);
    };
    // Set up before DoModal(), which blocks until the dialog has been accepted.
    QTimer::singleShot(0, drive);

    CLogFileChooser chooser(nullptr);
    QCOMPARE(chooser.DoModal(), int(DialogResult::Ok));
    QCOMPARE(strNameField, QStringLiteral("*.log"));
    QCOMPARE(filters, (QStringList{"Log Dateien (*.log)", "Alle Dateien (*.*)"}));
    // The pattern brought the dialog up again and the typed name ended it, so two showings make
    // one DoModal().
    QCOMPARE(nShows, 2);
    // "typed" had no ending, so the default suffix makes it typed.log in the folder set during the
    // first showing.
    QCOMPARE(chooser.GetPathName(),
             QDir::toNativeSeparators(QDir(strDir).filePath(QStringLiteral("typed.log"))));
    // Listing a folder reads no file: types and icons come from the names.
    QVERIFY(dynamic_cast<const CNameOnlyIconProvider *>(chooser.Dialog().iconProvider()));
    QCOMPARE(chooser.GetFileName(), QStringLiteral("typed.log"));
}

QTEST_MAIN(TstLogFileCommand)
#include "tst_logfilecommand.moc"
