// The settings file reader beside Windows' own profile functions, on the same files: what
// Windows reads from a file, the program must read too (run under Wine).
#include "settings/profilefile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

// The same file goes to both readers and their answers are compared, so the rows hold no expected
// value; Windows supplies it while the test runs.
class TstProfileWindows : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts up with each row and gives case1.ini, case2.ini and so on, so no name comes twice in
    // a run.
    int m_nFile = 0;

private slots:
    void sameAsWindows_data();
    void sameAsWindows();
    void writtenUtf16ReadByWindows();
};

void TstProfileWindows::sameAsWindows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");

    const QByteArray com = "COM", port = "Port", init = "Init";
    QTest::newRow("single quotes") << QByteArray("[COM]\r\nPort='5'\r\n") << com << port;
    QTest::newRow("single-quoted line settings")
        << QByteArray("[COM]\r\nInit='9600,E,7,2'\r\n") << com << init;
    QTest::newRow("single quotes, blanks inside") << QByteArray("[COM]\r\nInit=' 9600 '\r\n") << com << init;
    QTest::newRow("double quotes") << QByteArray("[COM]\r\nInit=\" 9600,e \"\r\n") << com << init;
    QTest::newRow("mixed quotes") << QByteArray("[COM]\nInit='9600\"\n") << com << init;
    // A pair of quotes with nothing between them, and in the next row a lone quote: is the pair
    // taken off, and does a single mark pass for one?
    QTest::newRow("empty quotes") << QByteArray("[COM]\nPort=''\n") << com << port;
    QTest::newRow("one quote") << QByteArray("[COM]\nPort='\n") << com << port;
    QTest::newRow("cr only") << QByteArray("[COM]\rPort=5\rInit=x\r") << com << port;
    QTest::newRow("cr only, second section") << QByteArray("[Other]\rPort=1\r[COM]\rPort=6\r") << com << port;
    QTest::newRow("cr only, key in the next section")
        << QByteArray("[COM]\rA=1\r[Other]\rPort=6\r") << com << port;
    // The extra CR could be taken for an empty line or for part of the value; the program has to
    // decide as Windows does.
    QTest::newRow("cr cr lf") << QByteArray("[COM]\r\r\nPort=9\r\r\n") << com << port;
    QTest::newRow("lf only") << QByteArray("[COM]\nPort=4\n") << com << port;
    QTest::newRow("utf-16 le") << Utf16Le("[COM]\r\nPort=7\r\nInit=9600,N,8,1\r\n") << com << init;
    QTest::newRow("utf-16 be") << Utf16Be("[COM]\r\nPort=7\r\n") << com << port;
    QTest::newRow("utf-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[COM]\r\nPort=8\r\n") << com << port;
    QTest::newRow("blanks and letter case") << QByteArray("  [ com ]  \n Port \t=  3 5 \t\n") << com << port;
    QTest::newRow("empty value") << QByteArray("[COM]\nPort=\n") << com << port;
    QTest::newRow("missing key") << QByteArray("[COM]\nInit=x\n") << com << port;
    QTest::newRow("missing section") << QByteArray("[Other]\nPort=2\n") << com << port;
}

void TstProfileWindows::sameAsWindows()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    // A file of its own for each case: Windows keeps the last file it read in memory.
    const QString strPath =
        QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("case%1.ini").arg(++m_nFile)));
    WriteFile(strPath, content);
    const std::string strFile = strPath.toStdString();

    char szWindows[256] = {};
    // The default starts with the control character 1, which occurs in none of the files. It marks
    // a missing key; with an empty default, a missing key would look the same as the empty value
    // in Port=.
    const DWORD nWindows = ::GetPrivateProfileStringA(section.constData(), key.constData(), "\x01missing",
                                                      szWindows, sizeof szWindows, strFile.c_str());
    std::string strOurs;
    const bool bFound = GetProfileValue(section.toStdString(), key.toStdString(), strOurs, strFile) != 0;

    // A key the program doesn't find is turned into the same marker, so both sides must agree on
    // missing and empty as well as on the text. The count from Windows leaves out the terminating
    // NUL and gives the length to compare.
    QCOMPARE(bFound ? QByteArray::fromStdString(strOurs) : QByteArray("\x01missing"),
             QByteArray(szWindows, static_cast<int>(nWindows)));
}

void TstProfileWindows::writtenUtf16ReadByWindows()
{
    // Notepad's "Unicode" file: after the program has saved its settings into it, Windows
    // reads the saved values, not the old ones.
    const QString strPath = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("notepad.ini")));
    WriteFile(strPath, Utf16Le("[COM]\r\nPort=1\r\n"));
    const std::string strFile = strPath.toStdString();
    std::string strReason;
    // One call replaces a value in a section that exists and adds a section that doesn't.
    QCOMPARE(WritePrivateProfileStrings({{"COM", "Port", "2"}, {"Other", "Lettersize", "20"}}, strFile,
                                        &strReason),
             1);

    char szValue[32] = {};
    ::GetPrivateProfileStringA("COM", "Port", "", szValue, sizeof szValue, strFile.c_str());
    // The default passed above is empty, so a value that Windows can't find fails here as an empty
    // text.
    QCOMPARE(QByteArray(szValue), QByteArray("2"));
    ::GetPrivateProfileStringA("Other", "Lettersize", "", szValue, sizeof szValue, strFile.c_str());
    QCOMPARE(QByteArray(szValue), QByteArray("20"));
    // The whole file is compared too, because the added section must be UTF-16 like the lines
    // before it, with no 8-bit text at the end.
    QCOMPARE(ReadFile(strPath), Utf16Le("[COM]\r\nPort=2\r\n[Other]\r\nLettersize=20\r\n"));
}

QTEST_APPLESS_MAIN(TstProfileWindows)
#include "tst_profilewindows.moc"
