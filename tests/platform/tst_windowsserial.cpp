// The Windows backend on a real COM port, run under Wine by tools/windows/test-wine.sh:
// TOLVANE_TEST_COM names a port whose far end echoes every byte (a pseudo-terminal with
// cat behind it). Without it, the tests skip.

#include "link/receivenotifier.h"
#include "link/serialport.h"
#include "platform/serialdevicelist.h"
#include "platform/systemerror.h"

#include "platform/windows/windowsapi.h"
#include "waituntil.h"

#include <QtTest>

#include <atomic>

namespace {
std::string TestPort()
{
    return qEnvironmentVariable("TOLVANE_TEST_COM").toStdString();
}

// Wine maps a COM port to a Unix device without the driver's exclusive open.
bool UnderWine()
{
    const HMODULE hNtdll = ::GetModuleHandleW(L"ntdll.dll");
    return hNtdll && ::GetProcAddress(hNtdll, "wine_get_version");
}

void UsePort(CSerialPort &port, const std::string &strName)
{
    port.SetDeviceResolver([strName](int) { return strName; });
}

// Reads what the echo sends back until it holds strWanted or time runs out.
std::string ReadEcho(CSerialPort &port, const std::string &strWanted)
{
    std::string strGot;
    WaitUntil([&] {
        strGot += port.ReadText();
        return strGot.find(strWanted) != std::string::npos || port.GetState() != PORT_OPEN;
    });
    return strGot;
}
} // namespace

class TstWin32Serial : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaultNames();
    void lineSettingsReadBack();
    void echoThroughNotifier();
    void reopenWithWaitPending();
    void secondOpenIsRefused();
    void missingPort();
    void deviceList();
    void refusedLineSettings_data();
    void refusedLineSettings();
    void folderIsNoPort();
    void errorWords_data();
    void errorWords();
};

void TstWin32Serial::init()
{
    const QByteArray strTest = QTest::currentTestFunction();
    if (TestPort().empty() && strTest != "defaultNames" && strTest != "missingPort" &&
        strTest != "errorWords" && strTest != "folderIsNoPort")
        QSKIP("TOLVANE_TEST_COM names no port with an echo behind it");
}

void TstWin32Serial::defaultNames()
{
    QCOMPARE(DefaultDevicePath(1), std::string("\\\\.\\COM1"));
    QCOMPARE(DefaultDevicePath(12), std::string("\\\\.\\COM12"));
    CSerialPort port;
    port.SetPortIndex(9);
    QCOMPARE(port.GetDevicePath(), std::string("\\\\.\\COM10"));
}

void TstWin32Serial::lineSettingsReadBack()
{
    CSerialPort port;
    UsePort(port, TestPort());
    // A pty keeps speed, stop bits and flow control (it forces 8 bits, no parity).
    QVERIFY(port.SetLineSettings("19200,N,8,2"));
    QVERIFY(port.SetHandshake(1));
    QCOMPARE(port.Open(), 1);
    // The driver's own record, read back, holds what was applied.
    QVERIFY(port.SetEventMask(EventMask::RxFlag, '\n'));
    QCOMPARE(port.GetLineSettings(), std::string("19200,N,8,2"));
    QCOMPARE(port.GetHandshake(), 1);
    const DCB dcb = port.GetDcb();
    QVERIFY(dcb.XonChar != dcb.XoffChar);
    QCOMPARE(port.Close(), 1);
}

void TstWin32Serial::echoThroughNotifier()
{
    CSerialPort port;
    UsePort(port, TestPort());
    std::atomic<int> nPosts{0};
    CReceiveNotifier notifier;
    QVERIFY(notifier.Start(port, [&] { ++nPosts; }));
    QCOMPARE(port.Open(), 1);
    QVERIFY(port.SetEventMask(EventMask::RxFlag, '\n'));
    QVERIFY(port.Purge());
    // Opening yields a notification even with nothing received.
    QVERIFY(WaitUntil([&] { return nPosts > 0; }, 10000));
    const int nBefore = nPosts;
    QCOMPARE(port.WriteText("QZK0000510000000000\r\n"), 1);
    QVERIFY(WaitUntil([&] { return nPosts > nBefore; }, 10000));
    QCOMPARE(ReadEcho(port, "\r\n"), std::string("QZK0000510000000000\r\n"));

    // More than one read's worth in one write: every byte comes back, in order.
    std::string strLong;
    for (int i = 0; i < 40; ++i)
        strLong += "QZT" + std::to_string(10 + i) + std::string(30, char('a' + i % 26)) + "\r\n";
    // The second write first waits for the first and checks what it wrote.
    QCOMPARE(port.WriteText(strLong), 1);
    QCOMPARE(port.WriteText("QZS\r\n"), 1);
    QCOMPARE(ReadEcho(port, strLong + "QZS\r\n"), strLong + "QZS\r\n");
    QCOMPARE(port.GetState(), PORT_OPEN);

    QCOMPARE(port.Close(), 1);
    notifier.SignalStop();
    notifier.Join();
}

void TstWin32Serial::reopenWithWaitPending()
{
    // Each open closes with the notifier's wait still pending on it. The next open's wait
    // must be its own: a late end of an old one must neither wake nor fill in the new one.
    CSerialPort port;
    UsePort(port, TestPort());
    std::atomic<int> nPosts{0};
    CReceiveNotifier notifier;
    QVERIFY(notifier.Start(port, [&] { ++nPosts; }));
    for (int nRun = 0; nRun < 5; ++nRun) {
        QCOMPARE(port.Open(), 1);
        QVERIFY(port.Purge());
        QVERIFY(WaitUntil([&] { return nPosts > 0; }, 10000));
        const std::string strLine = "QZT" + std::to_string(nRun) + "run\r\n";
        QCOMPARE(port.WriteText(strLine), 1);
        QCOMPARE(ReadEcho(port, "\r\n"), strLine);
        QCOMPARE(port.GetState(), PORT_OPEN);
        nPosts = 0;
        QCOMPARE(port.Close(), 1);
    }
    notifier.SignalStop();
    notifier.Join();
}

void TstWin32Serial::secondOpenIsRefused()
{
    CSerialPort first;
    CSerialPort second;
    UsePort(first, TestPort());
    UsePort(second, TestPort());
    QCOMPARE(first.Open(), 1);
    if (UnderWine())
        QEXPECT_FAIL("", "Wine does not make a COM port exclusive; Windows' serial driver does", Abort);
    QCOMPARE(second.Open(), 0);
    QCOMPARE(second.GetState(), PORT_CLOSED);
    QCOMPARE(second.GetLastError().strReason, std::string("in use by another program"));
    QCOMPARE(first.Close(), 1);
    QCOMPARE(second.Open(), 1);
    QCOMPARE(second.Close(), 1);
}

void TstWin32Serial::missingPort()
{
    CSerialPort port;
    UsePort(port, "COM199");
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    const std::string strText = port.GetLastErrorText();
    QVERIFY2(strText.rfind("COM199: ", 0) == 0, strText.c_str());
    QVERIFY2(strText.size() > 8, strText.c_str());
}

void TstWin32Serial::deviceList()
{
    // The test's port is there, in COM number order with the rest, once, with a description.
    const std::vector<CSerialDeviceInfo> devices = ListSerialDevices();
    const std::string strWanted = "\\\\.\\" + TestPort();
    int nSeen = 0;
    int nLast = 0;
    for (const CSerialDeviceInfo &device : devices) {
        QVERIFY2(device.strPath.rfind("\\\\.\\COM", 0) == 0, device.strPath.c_str());
        const int nNumber = std::atoi(device.strPath.c_str() + 7);
        QVERIFY2(nNumber > nLast, device.strPath.c_str());
        nLast = nNumber;
        if (device.strPath == strWanted) {
            ++nSeen;
            QVERIFY(!device.strDescription.empty());
        }
    }
    QCOMPARE(nSeen, 1);
    QCOMPARE(ProbeSerialDevice(strWanted), DeviceAccess::Present);
    QCOMPARE(ProbeSerialDevice("\\\\.\\COM199"), DeviceAccess::Missing);
}

void TstWin32Serial::refusedLineSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("9 data bits") << QByteArray("9600,N,9,1");
    QTest::newRow("4 data bits") << QByteArray("9600,N,4,1");
}

void TstWin32Serial::refusedLineSettings()
{
    QFETCH(QByteArray, settings);
    CSerialPort port;
    UsePort(port, TestPort());
    QCOMPARE(port.SetLineSettings(settings.constData()), 1);
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_ERROR);
    QCOMPARE(port.GetLastError().strReason, std::string("the driver refused the line settings"));
    QCOMPARE(port.Close(), 1);
}

void TstWin32Serial::folderIsNoPort()
{
    QTemporaryDir dir;
    CSerialPort port;
    UsePort(port, QDir::toNativeSeparators(dir.path()).toStdString());
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    QCOMPARE(port.GetLastError().strReason, std::string("a folder, not a serial device"));
}

void TstWin32Serial::errorWords_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("words");
    QTest::newRow("held by another program") << int(ERROR_ACCESS_DENIED) << "open"
                                             << "in use by another program";
    // USB serial drivers fail every call with access denied once the adapter is gone.
    QTest::newRow("unplugged while reading") << int(ERROR_ACCESS_DENIED) << "read"
                                             << "input/output error (was the device unplugged?)";
    QTest::newRow("unplugged while writing") << int(ERROR_ACCESS_DENIED) << "write"
                                             << "input/output error (was the device unplugged?)";
    QTest::newRow("gone") << int(ERROR_DEVICE_REMOVED) << "read"
                          << "input/output error (was the device unplugged?)";
    QTest::newRow("no such port") << int(ERROR_FILE_NOT_FOUND) << "open"
                                  << "no such device";
    QTest::newRow("rate or frame refused, USB driver") << int(ERROR_NOT_SUPPORTED) << "configure"
                                                       << "the driver refused the line settings";
    QTest::newRow("rate or frame refused, general failure") << int(ERROR_GEN_FAILURE) << "configure"
                                                            << "the driver refused the line settings";
    QTest::newRow("setting refused") << int(ERROR_INVALID_PARAMETER) << "configure"
                                     << "the driver refused the line settings";
    QTest::newRow("not a port") << int(ERROR_NOT_SUPPORTED) << "open"
                                << "not a serial device";
    QTest::newRow("write time-out") << int(ERROR_TIMEOUT) << "write"
                                    << "a write did not finish within 1000 ms";
}

void TstWin32Serial::errorWords()
{
    QFETCH(int, code);
    QFETCH(QString, call);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(
                 DescribePortError(PlatformError::FromSystem(code), call.toLatin1().constData())),
             words);
}

QTEST_APPLESS_MAIN(TstWin32Serial)
#include "tst_windowsserial.moc"
