// Faults a pseudo-terminal cannot make, through a backend that fails on request.

#include "fakeserialdevice.h"
#include "link/serialport.h"
#include "ptypair.h"
#include "waituntil.h"

#include <QtTest>

#include <cerrno>
#include <functional>

namespace {
// The port owns the fake device, and the device and the test share the state. So a test can set
// faults and look at what was written while the port is in use.
struct CFakePort
{
    std::shared_ptr<CFakeDeviceState> pState = std::make_shared<CFakeDeviceState>();
    // Must stay below pState: members are initialised in the order of declaration, and the device
    // is built from that pointer.
    CSerialPort port{std::make_unique<CFakeSerialDevice>(pState)};
};

using PortCall = std::function<int(CSerialPort &)>;
} // namespace

Q_DECLARE_METATYPE(PortCall)

class TstSerialPortFaults : public QObject
{
    Q_OBJECT
private slots:
    void failingCall_data();
    void failingCall();
    void errorStateDoesNothing();
    void bytesBeforeTheFailureAreRead_data();
    void bytesBeforeTheFailureAreRead();
    void setDcbInErrorOnlyStores();
    void writeCutShort();
    void writeFinishedInTimeIsFine();
    void failingClose();
    void openFailureStaysClosed();
};

void TstSerialPortFaults::failingCall_data()
{
    // A pointer to member names the error field of the fake, so one test body can set a different
    // fault in each row.
    QTest::addColumn<int CFakeDeviceState::*>("fault");
    QTest::addColumn<PortCall>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("callName");

    const PortCall setDcb = [](CSerialPort &port) {
        DCB dcb = port.GetDcb();
        dcb.BaudRate = 19200;
        return port.SetDcb(dcb);
    };
    QTest::newRow("Open: configure") << &CFakeDeviceState::nConfigureError
                                     << PortCall([](CSerialPort &port) { return port.Open(); }) << 0
                                     << QByteArray("configure");
    // SetDcb on an open port both configures and purges, and a failure of either is reported;
    // hence two rows.
    QTest::newRow("SetDcb: configure")
        << &CFakeDeviceState::nConfigureError << setDcb << 0 << QByteArray("configure");
    QTest::newRow("SetDcb: purge") << &CFakeDeviceState::nPurgeError << setDcb << 0 << QByteArray("purge");
    QTest::newRow("SetHandshake: configure")
        << &CFakeDeviceState::nConfigureError
        << PortCall([](CSerialPort &port) { return port.SetHandshake(3); }) << 0 << QByteArray("configure");
    QTest::newRow("Purge") << &CFakeDeviceState::nPurgeError
                           << PortCall([](CSerialPort &port) { return port.Purge(); }) << 0
                           << QByteArray("purge");
    // SetEventMask both reads the driver's settings and configures the device, so it can fail in
    // two places.
    QTest::newRow("SetEventMask: read settings")
        << &CFakeDeviceState::nReadConfigError
        << PortCall([](CSerialPort &port) { return port.SetEventMask(EventMask::RxFlag, '\n'); }) << 0
        << QByteArray("read settings");
    QTest::newRow("SetEventMask: configure")
        << &CFakeDeviceState::nConfigureError
        << PortCall([](CSerialPort &port) { return port.SetEventMask(EventMask::RxFlag, '\n'); }) << 0
        << QByteArray("configure");
    QTest::newRow("Write") << &CFakeDeviceState::nWriteError
                           << PortCall([](CSerialPort &port) { return port.WriteText("abc"); }) << 0
                           << QByteArray("write");
    // Read returns a byte count, so its failure is -1; the other calls report 0.
    QTest::newRow("Read") << &CFakeDeviceState::nReadError << PortCall([](CSerialPort &port) {
        char buf[8];
        return port.Read(buf, sizeof buf);
    }) << -1 << QByteArray("read");
}

void TstSerialPortFaults::failingCall()
{
    QFETCH(int CFakeDeviceState::*, fault);
    QFETCH(PortCall, call);
    QFETCH(int, result);
    QFETCH(QByteArray, callName);

    CFakePort fake;
    // Open must succeed before the fault is set, so that the call under test is the first to meet
    // it. The row that calls Open again still reaches configure, because Open closes the device
    // and starts over.
    QCOMPARE(fake.port.Open(), 1);
    (*fake.pState).*fault = EIO;
    QCOMPARE(call(fake.port), result);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    const CPortError error = fake.port.GetLastError();
    QCOMPARE(QByteArray::fromStdString(error.strCall), callName);
    QCOMPARE(error.sysError, PlatformError::FromSystem(EIO));
    // The device stays open until Close, which leaves the error state.
    QVERIFY(fake.pState->bOpen);
    QCOMPARE(fake.port.Close(), 1);
    QCOMPARE(fake.port.GetState(), PORT_CLOSED);
    QVERIFY(!fake.pState->bOpen);
}

void TstSerialPortFaults::errorStateDoesNothing()
{
    CFakePort fake;
    fake.pState->strInput = "waiting\n";
    QCOMPARE(fake.port.Open(), 1);
    fake.pState->nPurgeError = EIO;
    QCOMPARE(fake.port.Purge(), 0);
    // The fault is taken away again, so everything refused below is refused because of the error
    // state and not because of the device.
    fake.pState->nPurgeError = 0;
    QCOMPARE(fake.port.GetState(), PORT_ERROR);

    char buf[8];
    QCOMPARE(fake.port.WriteText("abc"), 0);
    QCOMPARE(fake.port.Read(buf, sizeof buf), -1);
    QCOMPARE(fake.port.ReadText(), std::string());
    QCOMPARE(fake.port.Purge(), 0);
    QCOMPARE(fake.port.SetEventMask(EventMask::RxFlag, '\n'), 0);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    QCOMPARE(QByteArray::fromStdString(fake.pState->strWritten), QByteArray());
    QCOMPARE(QByteArray::fromStdString(fake.pState->strInput), QByteArray("waiting\n"));
    // Open starts with a Close, which clears the error.
    QCOMPARE(fake.port.Open(), 1);
    QCOMPARE(fake.port.GetState(), PORT_OPEN);
}

void TstSerialPortFaults::bytesBeforeTheFailureAreRead_data()
{
    QTest::addColumn<bool>("bAvailable");
    QTest::newRow("ReadText") << false;
    QTest::newRow("ReadAvailable") << true;
}

void TstSerialPortFaults::bytesBeforeTheFailureAreRead()
{
    // 100 bytes arrive; a read takes them into the port's queue and hands out ten. Then
    // the device fails (here at a write). What arrived before is still the reader's.
    QFETCH(bool, bAvailable);
    CFakePort fake;
    const std::string strSent = std::string(90, 'x') + "last line\n";
    fake.pState->strInput = strSent;
    QCOMPARE(fake.port.Open(), 1);
    char buf[CSerialPort::READTEXT_MAX];
    QCOMPARE(fake.port.Read(buf, 10), 10);
    std::string strGot(buf, 10);
    fake.pState->nWriteError = EIO;
    QCOMPARE(fake.port.WriteText("A\r"), 0);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    if (bAvailable) {
        strGot += fake.port.ReadAvailable();
    } else {
        // After the ten bytes above 90 are left: ReadText gives 79, then 11, then the empty string
        // that ends the loop.
        for (std::string str; !(str = fake.port.ReadText()).empty();)
            strGot += str;
    }
    QCOMPARE(strGot, strSent);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    // Then nothing more.
    QCOMPARE(fake.port.ReadText(), std::string());
    QCOMPARE(fake.port.ReadAvailable(), std::string());
    // With the queue empty Read goes back to -1, as for a port in the error state that had nothing
    // queued.
    QCOMPARE(fake.port.Read(buf, sizeof buf), -1);
}

void TstSerialPortFaults::setDcbInErrorOnlyStores()
{
    CFakePort fake;
    fake.pState->nConfigureError = EINVAL;
    QCOMPARE(fake.port.Open(), 0);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    const int nCalls = fake.pState->nConfigureCalls;

    DCB dcb = fake.port.GetDcb();
    dcb.BaudRate = 115200;
    // In the error state SetDcb returns 1 because storing is all it does. The configuration is not
    // tried on the device, and state and reason stay those of the failed Open.
    QCOMPARE(fake.port.SetDcb(dcb), 1);
    QCOMPARE(fake.port.GetDcb().BaudRate, 115200u);
    QCOMPARE(fake.pState->nConfigureCalls, nCalls);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    QCOMPARE(QByteArray::fromStdString(fake.port.GetLastError().strReason),
             QByteArray("the driver refused the line settings"));

    // A refused configuration is still kept: it is the one applied at the next Open.
    fake.pState->nConfigureError = 0;
    // Changes only the local copy. The Open below still applies the stored 115200, and the rate 0
    // goes to the port with SetDcb afterwards.
    dcb.BaudRate = 0;
    QCOMPARE(fake.port.Open(), 1);
    fake.pState->nConfigureError = EINVAL;
    QCOMPARE(fake.port.SetDcb(dcb), 0);
    QCOMPARE(fake.port.GetDcb().BaudRate, 0u);
}

void TstSerialPortFaults::writeCutShort()
{
    CFakePort fake;
    QCOMPARE(fake.port.Open(), 1);
    // The device takes three bytes and then nothing more.
    fake.pState->nWriteCapacity = 3;
    // WriteText returns 1 though only "abc" gets through; the other five bytes are still pending.
    QCOMPARE(fake.port.WriteText("abcdefgh"), 1);
    QCOMPARE(fake.port.GetState(), PORT_OPEN);

    const auto tStart = std::chrono::steady_clock::now();
    // Lifting the limit does not finish the write that was cut short. The next write waits about a
    // second for it, gives up with ETIMEDOUT and sends nothing of its own, so "abc" stays the only
    // text written.
    fake.pState->nWriteCapacity = -1;
    QCOMPARE(fake.port.WriteText("next"), 0);
    const long nWaited = ElapsedMs(tStart);
    // The lower bound shows that the wait was made in full, the upper one that it was made once;
    // both leave room for timer and scheduling delays.
    QVERIFY2(nWaited >= 950 && nWaited < 1500, QByteArray::number(qlonglong(nWaited)));
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    QCOMPARE(fake.port.GetLastError().sysError, PlatformError::FromSystem(ETIMEDOUT));
    QCOMPARE(QByteArray::fromStdString(fake.pState->strWritten), QByteArray("abc"));
}

void TstSerialPortFaults::writeFinishedInTimeIsFine()
{
    CFakePort fake;
    QCOMPARE(fake.port.Open(), 1);
    // The device takes nothing at all, so "abc" is pending as a whole although WriteText returns
    // 1.
    fake.pState->nWriteCapacity = 0;
    QCOMPARE(fake.port.WriteText("abc"), 1);
    // Whatever was still pending is dropped by a purge, not held against the next write.
    QCOMPARE(fake.port.Purge(), 1);
    fake.pState->nWriteCapacity = -1;
    const auto tStart = std::chrono::steady_clock::now();
    QCOMPARE(fake.port.WriteText("xyz"), 1);
    // Well under the wait of about a second that writeCutShort sees: after the purge there is
    // nothing to wait for.
    QVERIFY(ElapsedMs(tStart) < 500);
    QCOMPARE(QByteArray::fromStdString(fake.pState->strWritten), QByteArray("xyz"));
    QCOMPARE(fake.port.GetState(), PORT_OPEN);
}

void TstSerialPortFaults::failingClose()
{
    CFakePort fake;
    fake.port.SetPortIndex(2);
    QCOMPARE(fake.port.Open(), 1);
    fake.pState->nCloseError = EIO;

    // A failed Close gives PORT_ERROR, not PORT_CLOSED, and the steps below that need a Close
    // first are blocked as long as the fault lasts.
    QCOMPARE(fake.port.Close(), 0);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);
    // SetPortIndex has to close first; since that fails, it keeps index 2. A caller learns this
    // from GetPortIndex or from the state.
    fake.port.SetPortIndex(7);
    QCOMPARE(fake.port.GetPortIndex(), 2);
    // Open cannot get past the Close either, and does not open anything.
    const int nOpens = fake.pState->nOpenCalls;
    QCOMPARE(fake.port.Open(), 0);
    QCOMPARE(fake.pState->nOpenCalls, nOpens);
    QCOMPARE(fake.port.GetState(), PORT_ERROR);

    fake.pState->nCloseError = 0;
    // With the fault gone the same call closes the device, takes index 7 and so leads out of the
    // error state.
    fake.port.SetPortIndex(7);
    QCOMPARE(fake.port.GetPortIndex(), 7);
    QCOMPARE(fake.port.GetState(), PORT_CLOSED);
}

void TstSerialPortFaults::openFailureStaysClosed()
{
    CFakePort fake;
    fake.pState->nOpenError = EACCES;
    QCOMPARE(fake.port.Open(), 0);
    QCOMPARE(fake.port.GetState(), PORT_CLOSED);
    QCOMPARE(fake.pState->nConfigureCalls, 0);
    const CPortError error = fake.port.GetLastError();
    QCOMPARE(QByteArray::fromStdString(error.strPath), QByteArray("/dev/ttyS0"));
    QCOMPARE(QByteArray::fromStdString(fake.port.GetLastErrorText()),
             QByteArray("/dev/ttyS0: permission denied (is the user in the 'dialout' group? membership takes "
                        "effect at the next login)"));
    // Close on a port that never opened is no call into the device.
    QCOMPARE(fake.port.Close(), 1);
    // Counts the Close here and the one at the start of Open: neither reached the device.
    QCOMPARE(fake.pState->nCloseCalls, 0);
}

QTEST_GUILESS_MAIN(TstSerialPortFaults)
#include "tst_serialportfaults.moc"
