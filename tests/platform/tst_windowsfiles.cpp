// The file calls at paths beyond Windows' 260-character limit: the log file, the settings
// file and its folders, at 300 characters (under Wine; on Windows without long paths
// switched on only the \\?\ form reaches them).
#include "platform/logfile.h"
#include "platform/profilefileio.h"
#include "platform/settingslocation.h"
#include "platform/windows/widetext.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

// A path of exactly nLength characters below strDir, in folders of 50 characters.
std::string LongPath(const QString &strDir, size_t nLength, const char *pszName)
{
    // Each round adds a backslash and up to 49 letters, the last round only what is missing. With
    // a 30-character folder and "\comm.log" (9), five full rounds reach 280, then a backslash and
    // 10 letters make 291, and the name ends it at 300. The loop condition keeps the subtraction
    // from going below zero; a folder already too long gives a longer path.
    std::string str = QDir::toNativeSeparators(strDir).toStdString();
    const std::string strName = std::string("\\") + pszName;
    while (str.size() + strName.size() < nLength)
        str += '\\' + std::string(std::min<size_t>(49, nLength - strName.size() - str.size() - 1), 'd');
    return str + strName;
}

} // namespace

// The tests share one temporary folder, but their file names differ in length, so LongPath gives
// each its own last folder.
class TstWindowsFiles : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void widePaths_data();
    void widePaths();
    void logFileAt300Characters();
    void settingsFileAt300Characters();
};

void TstWindowsFiles::widePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("wide");

    // With "C:\" and "\a.log" around it the path has 3 + 250 + 6 = 259 characters, and the prefix
    // is already expected there.
    const QString strLong = QString(250, 'x');
    QTest::newRow("short path as it is") << "C:/Tools/tolvane.log"
                                         << "C:/Tools/tolvane.log";
    QTest::newRow("long drive path") << "C:\\" + strLong + "\\a.log"
                                     << "\\\\?\\C:\\" + strLong + "\\a.log";
    // Windows does not resolve slashes or dots behind \\?\, so that must happen before the prefix
    // goes on.
    QTest::newRow("long, forward slashes and dots") << "C:/" + strLong + "/sub/../b.log"
                                                    << "\\\\?\\C:\\" + strLong + "\\b.log";
    QTest::newRow("long network path") << "\\\\server\\share\\" + strLong + "\\c.log"
                                       << "\\\\?\\UNC\\server\\share\\" + strLong + "\\c.log";
    QTest::newRow("already in the long form") << "\\\\?\\C:\\" + strLong + "\\d.log"
                                              << "\\\\?\\C:\\" + strLong + "\\d.log";
}

void TstWindowsFiles::widePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, wide);
    QCOMPARE(QString::fromStdWString(WidePathFromUtf8(path.toStdString())), wide);
}

void TstWindowsFiles::logFileAt300Characters()
{
    const std::string strPath = LongPath(m_dir.path(), 300, "comm.log");
    QCOMPARE(strPath.size(), size_t(300));
    // Its outcome is not checked here; a folder that is missing shows up as a failed Open.
    CreateParentFolders(strPath);

    CLogFile log;
    QVERIFY2(log.Open(strPath), qPrintable(QString::number(log.GetError())));
    QVERIFY(log.Write("0123 Tx:QZX\r\n"));
    QVERIFY(log.IsStillThere());
    QVERIFY(log.Close());
    QVERIFY(CLogFile::CanOpenForReading(strPath));
    std::string strText;
    QCOMPARE(ReadWholeFile(strPath, strText), 0);
    QCOMPARE(strText, std::string("0123 Tx:QZX\r\n"));
}

void TstWindowsFiles::settingsFileAt300Characters()
{
    const std::string strPath = LongPath(m_dir.path(), 300, "tolvane.ini");
    CreateParentFolders(strPath);
    std::string strReason;
    QVERIFY2(ReplaceWholeFile(strPath, "[COM]\r\nPort=1\r\n", &strReason), strReason.c_str());
    // The first call creates the file, this one has to replace an existing file; Port=2 read back
    // proves it did.
    QVERIFY2(ReplaceWholeFile(strPath, "[COM]\r\nPort=2\r\n", &strReason), strReason.c_str());
    std::string strText;
    QCOMPARE(ReadWholeFile(strPath, strText), 0);
    QCOMPARE(strText, std::string("[COM]\r\nPort=2\r\n"));
    // The replacement leaves no temporary file beside it.
    const std::string strDir = strPath.substr(0, strPath.rfind('\\'));
    QCOMPARE(QDir(QString::fromStdString(strDir)).entryList(QDir::Files), QStringList{"tolvane.ini"});
}

QTEST_APPLESS_MAIN(TstWindowsFiles)
#include "tst_windowsfiles.moc"
