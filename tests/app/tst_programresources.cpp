// What Windows learns from tolvane.exe itself before it runs: the manifest (long paths,
// per-monitor DPI awareness, the systems it is made for) and the version resource, whose
// version must be the one the program prints.
#include <QTest>

#include <windows.h>

namespace {

std::wstring ExePath()
{
    // The path macro is a narrow string, read here as UTF-8; the W functions below need it wide.
    return QString::fromUtf8(TOLVANE_EXE).toStdWString();
}

} // namespace

class TstProgramResources : public QObject
{
    Q_OBJECT

private slots:
    void manifest_data();
    void manifest();
    void version_data();
    void version();
};

void TstProgramResources::manifest_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::newRow("long paths") << QByteArray("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                                              "WindowsSettings\">true</longPathAware>");
    // Rows are matched as exact bytes. This one runs from the end of the opening tag to the
    // closing tag, so PerMonitorV2 must be the element's whole text.
    QTest::newRow("per-monitor v2") << QByteArray(">PerMonitorV2</dpiAwareness>");
    QTest::newRow("Windows 10 and 11")
        << QByteArray("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>");
    QTest::newRow("no elevation") << QByteArray("<requestedExecutionLevel level=\"asInvoker\"");
}

void TstProgramResources::manifest()
{
    QFETCH(QByteArray, setting);
    // Mapped as data: no code of the program runs and none of its imports are loaded.
    const HMODULE hExe = ::LoadLibraryExW(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    QVERIFY(hExe);
    const HRSRC hRes = ::FindResourceW(hExe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    QVERIFY(hRes);
    const HGLOBAL hData = ::LoadResource(hExe, hRes);
    // The constructor copies the bytes, so they outlive FreeLibrary and can still be printed if
    // the row's setting is not found.
    const QByteArray manifest(static_cast<const char *>(::LockResource(hData)),
                              static_cast<int>(::SizeofResource(hExe, hRes)));
    ::FreeLibrary(hExe);
    QVERIFY2(manifest.contains(setting), manifest.constData());
}

void TstProgramResources::version_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("product version") << "ProductVersion" << TOLVANE_VERSION;
    QTest::newRow("file version") << "FileVersion" << TOLVANE_VERSION;
    QTest::newRow("product name") << "ProductName"
                                  << "Tolvane";
    QTest::newRow("file name") << "OriginalFilename"
                               << "tolvane.exe";
}

void TstProgramResources::version()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeW(ExePath().c_str(), &nHandle);
    QVERIFY(nSize > 0);
    std::vector<char> info(nSize);
    QVERIFY(::GetFileVersionInfoW(ExePath().c_str(), 0, nSize, info.data()));
    // String values sit in a table named by language and code page in hex; the query fails if the
    // program keeps its strings under another one.
    const std::wstring wstrQuery = L"\\StringFileInfo\\040904B0\\" + name.toStdWString();
    wchar_t *pValue = nullptr;
    UINT nLength = 0;
    // The pointer returned leads into info, which must stay alive while the value is read.
    QVERIFY(::VerQueryValueW(info.data(), wstrQuery.c_str(), reinterpret_cast<void **>(&pValue), &nLength));
    // The length counts the closing null: "Tolvane" gives 8, and 7 characters are compared. A
    // length of 0 gives an empty string instead of -1, which would mean "up to the null".
    QCOMPARE(QString::fromWCharArray(pValue, nLength > 0 ? static_cast<int>(nLength) - 1 : 0), value);

    // The numeric version Windows shows in the file's properties.
    VS_FIXEDFILEINFO *pFixed = nullptr;
    QVERIFY(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&pFixed), &nLength));
    // The high word is the major number, the low word the minor: 0x00020005 gives "2.5". The two
    // lower parts of the version are not compared.
    const QString strNumeric = QStringLiteral("%1.%2")
                                   .arg(HIWORD(pFixed->dwProductVersionMS))
                                   .arg(LOWORD(pFixed->dwProductVersionMS));
    QVERIFY(QString(TOLVANE_VERSION).startsWith(strNumeric));
}

QTEST_APPLESS_MAIN(TstProgramResources)
#include "tst_programresources.moc"
