// The settings file's operations on the platform the tests run on (also under Wine): what
// the file system does, not the INI rules, which tst_profilefile covers on Linux.
#include "platform/profilefileio.h"
#include "settings/profilefile.h"
#include "settings/settings.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
std::string Native(const QString &str)
{
    return str.toStdString();
}
} // namespace

class TstSettingsFileIo : public QObject
{
    Q_OBJECT

private slots:
    void newFileTakesPlatformLineEnd();
    void existingLineEndsAreKept();
    void replaceLeavesNoTemporary();
    void leftoverTemporaryIsReused();
    void readOnlyFileIsLeftAlone();
    void missingFileIsNoFile();
    void settingsBesideWritableProgram();
};

void TstSettingsFileIo::newFileTakesPlatformLineEnd()
{
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("tolvane.ini"));
    QVERIFY(StoreProfileString("COM", "Port", "3", Native(strPath)));
    QVERIFY(StoreProfileString("COM", "Init", "9600,E,7,2", Native(strPath)));
    const QByteArray strEol(NEW_FILE_LINE_END);
#ifdef Q_OS_WIN
    QCOMPARE(strEol, QByteArray("\r\n"));
#else
    QCOMPARE(strEol, QByteArray("\n"));
#endif
    QCOMPARE(ReadFile(strPath), "[COM]" + strEol + "Port=3" + strEol + "Init=9600,E,7,2" + strEol);
    std::string strValue;
    QVERIFY(GetProfileValue("com", "INIT", strValue, Native(strPath)));
    QCOMPARE(strValue, std::string("9600,E,7,2"));
}

void TstSettingsFileIo::existingLineEndsAreKept()
{
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("tolvane.ini"));
    {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("; mine\n[COM]\nPort=1\n");
    }
    QVERIFY(StoreProfileString("COM", "Handshake", "2", Native(strPath)));
    QCOMPARE(ReadFile(strPath), QByteArray("; mine\n[COM]\nPort=1\nHandshake=2\n"));
}

void TstSettingsFileIo::replaceLeavesNoTemporary()
{
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("tolvane.ini"));
    std::string strReason;
    QVERIFY(ReplaceWholeFile(Native(strPath), "[Other]\r\nLettersize=20\r\n", &strReason));
    QVERIFY(ReplaceWholeFile(Native(strPath), "[Other]\r\nLettersize=21\r\n", &strReason));
    QCOMPARE(ReadFile(strPath), QByteArray("[Other]\r\nLettersize=21\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tolvane.ini")});

    // A folder that is not there: a reason, and nothing made.
    const QString strMissing = dir.filePath(QStringLiteral("gone/tolvane.ini"));
    QVERIFY(!ReplaceWholeFile(Native(strMissing), "x", &strReason));
    QVERIFY2(!strReason.empty(), strReason.c_str());
    QVERIFY(!QFile::exists(strMissing));
}

void TstSettingsFileIo::leftoverTemporaryIsReused()
{
    // What a save killed half way leaves beside the file: the next save takes it over.
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("tolvane.ini"));
    QFile leftover(strPath + QStringLiteral(".new"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(4096, 'x'));
    leftover.close();
    std::string strReason;
    QVERIFY2(ReplaceWholeFile(Native(strPath), "[Other]\r\nLettersize=20\r\n", &strReason),
             strReason.c_str());
    QCOMPARE(ReadAll(strPath), QByteArray("[Other]\r\nLettersize=20\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tolvane.ini")});
}

void TstSettingsFileIo::readOnlyFileIsLeftAlone()
{
    // Made read-only by the user (even for root, the mode says so): not replaced, and the
    // save says why.
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("tolvane.ini"));
    QVERIFY(ReplaceWholeFile(Native(strPath), "[Other]\r\nLettersize=20\r\n", nullptr));
    QVERIFY(QFile::setPermissions(strPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    std::string strReason;
    QVERIFY(!ReplaceWholeFile(Native(strPath), "[Other]\r\nLettersize=21\r\n", &strReason));
    QCOMPARE(QString::fromStdString(strReason), "can't write " + strPath + ": the file is read-only");
    QCOMPARE(ReadAll(strPath), QByteArray("[Other]\r\nLettersize=20\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tolvane.ini")});
    QVERIFY(QFile::setPermissions(strPath, QFile::ReadOwner | QFile::WriteOwner));
}

void TstSettingsFileIo::missingFileIsNoFile()
{
    QTemporaryDir dir;
    std::string strText;
    const int nErr = ReadWholeFile(Native(dir.filePath(QStringLiteral("none.ini"))), strText);
    QVERIFY(nErr != 0);
    QVERIFY(IsMissingFileError(nErr));
    std::string strValue;
    QCOMPARE(ReadProfileString("COM", "Port", "1", strValue, 30, Native(dir.filePath("none.ini"))), 1);
    QCOMPARE(strValue, std::string("1"));
}

void TstSettingsFileIo::settingsBesideWritableProgram()
{
    QTemporaryDir dir;
    const std::string strExeDir = Native(dir.path()) + "/";
    // In the platform's own form: the path is shown in the status bar and in messages.
    QCOMPARE(SettingsFilePath(strExeDir),
             Native(QDir::toNativeSeparators(dir.filePath(QStringLiteral("tolvane.ini")))));
    // The write probe leaves nothing behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_APPLESS_MAIN(TstSettingsFileIo)
#include "tst_settingsfileio.moc"
