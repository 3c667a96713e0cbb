// The port on a network device against a loopback peer, with the receive notifier: bytes
// both ways woken by the socket's readiness, the server's end, the Telnet serial port
// control handshake and escapes, and the open's failures. Runs on Linux and under Wine.

#include "bytes.h"
#include "loopbackpeer.h"

#include "link/receivenotifier.h"
#include "link/serialport.h"

#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

namespace {

// A port whose Com1 is strUrl, with its receive notifier counting the wake-ups.
struct CNetworkPort
{
    explicit CNetworkPort(const std::string &strUrl)
    {
        port.SetDeviceResolver([strUrl](int) { return strUrl; });
    }
    ~CNetworkPort()
    {
        notifier.SignalStop();
        notifier.Join();
        port.Close();
    }
    // As the main window does: the notifier runs before the port opens.
    bool WatchAndOpen()
    {
        return notifier.Start(port, [this] { ++nPosts; }) && port.Open();
    }
    // What the port has received, until strWanted has come.
    bool ReadUntil(std::string &strGot, const std::string &strWanted)
    {
        return QTest::qWaitFor(
            [&] {
                strGot += port.ReadAvailable();
                return strGot.find(strWanted) != std::string::npos;
            },
            10000);
    }
    CSerialPort port;
    CReceiveNotifier notifier;
    std::atomic<int> nPosts{0};
};

std::string Url(const char *pszScheme, int nPort)
{
    return std::string(pszScheme) + "://127.0.0.1:" + std::to_string(nPort);
}

} // namespace

class TstNetworkDevice : public QObject
{
    Q_OBJECT
private slots:
    void rawBytesBothWaysAndTheEnd();
    void telnetLineAnswersAndEscapes();
    void refusedConnection();
    void cancelledOpen();
};

void TstNetworkDevice::rawBytesBothWaysAndTheEnd()
{
    std::atomic<bool> bDone{false};
    std::promise<void> send;
    std::string strFromPort;
    CLoopbackPeer peer([&, sent = send.get_future().share()](CLoopbackPeer::CConnection &c) {
        sent.wait();
        c.Send("AQZR0510\n");
        strFromPort = c.Receive(5);
        bDone = true;
    });
    QVERIFY(peer.IsListening());
    CNetworkPort net(Url("socket", peer.Port()));
    QVERIFY2(net.WatchAndOpen(), net.port.GetLastErrorText().c_str());
    // The open's own notification first; then the line end must wake the notifier by
    // itself, as a tty's would, before anybody reads.
    QVERIFY(QTest::qWaitFor([&] { return net.nPosts > 0; }, 10000));
    const int nPostsBefore = net.nPosts;
    send.set_value();
    QVERIFY(QTest::qWaitFor([&] { return net.nPosts > nPostsBefore; }, 10000));
    std::string strGot;
    QVERIFY(net.ReadUntil(strGot, "AQZR0510\n"));
    QVERIFY(net.port.WriteText("QZX\r\n"));
    QVERIFY(QTest::qWaitFor([&] { return bDone.load(); }, 10000));
    QCOMPARE(strFromPort, std::string("QZX\r\n"));
    // The peer closed: a lost device, with the reason.
    QVERIFY(QTest::qWaitFor([&] { return net.port.GetState() == PORT_ERROR; }, 10000));
    QVERIFY2(net.port.GetLastErrorText().find("the server closed the connection") != std::string::npos,
             net.port.GetLastErrorText().c_str());
}

void TstNetworkDevice::telnetLineAnswersAndEscapes()
{
    std::atomic<bool> bDone{false};
    std::string strOffers, strLine, strData;
    CLoopbackPeer peer([&](CLoopbackPeer::CConnection &c) {
        strOffers = c.Receive(15);
        c.Send(Bytes({255, 253, 44}));
        // Baud rate (10 bytes), then data size, parity, stop size, flow, DTR and RTS (7 each).
        strLine = c.Receive(52);
        // The server keeps 9600 baud and takes the rest.
        c.Send(Bytes({255, 250, 44,  101, 0,   0,   0x25, 0x80, 255, 240, 255, 250, 44,
                      102, 8,   255, 240, 255, 250, 44,   103,  1,   255, 240, 255, 250,
                      44,  104, 1,   255, 240, 255, 250,  44,   105, 1,   255, 240}));
        c.Send(Bytes({'A', 255, 255, 'B', '\n'}));
        strData = c.Receive(2);
        bDone = true;
    });
    QVERIFY(peer.IsListening());
    CNetworkPort net(Url("rfc2217", peer.Port()));
    QVERIFY(net.port.SetLineSettings("57600,N,8,1"));
    QVERIFY2(net.WatchAndOpen(), net.port.GetLastErrorText().c_str());
    QCOMPARE(strOffers, Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44}));
    QCOMPARE(strLine.substr(0, 10), Bytes({255, 250, 44, 1, 0, 0, 0xE1, 0x00, 255, 240}));
    // Open waited for the answers: the changed rate is known when it returns.
    QCOMPARE(net.port.TakeNotes(), std::vector<std::string>{"the server set 9600 baud, not 57600 baud"});
    std::string strGot;
    QVERIFY(net.ReadUntil(strGot, "\n"));
    QCOMPARE(strGot, Bytes({'A', 255, 'B', '\n'}));
    QVERIFY(net.port.WriteText(Bytes({255})));
    QVERIFY(QTest::qWaitFor([&] { return bDone.load(); }, 10000));
    QCOMPARE(strData, Bytes({255, 255}));
}

void TstNetworkDevice::refusedConnection()
{
    int nPort = 0;
    {
        CLoopbackPeer closed;
        nPort = closed.Port();
    }
    CSerialPort port;
    port.SetDeviceResolver([&](int) { return Url("rfc2217", nPort); });
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    QCOMPARE(port.GetLastErrorText(),
             Url("rfc2217", nPort) + ": connection refused (no server listens on that port)");
    // The system's code, said in the system's numbering.
    QCOMPARE(port.GetLastError().sysError.kind, PlatformError::FromSystem(1).kind);
}

void TstNetworkDevice::cancelledOpen()
{
    // The peer never answers the Telnet offers: Open would wait for 5 s.
    CLoopbackPeer silent;
    CSerialPort port;
    port.SetDeviceResolver([&](int) { return Url("rfc2217", silent.Port()); });
    std::atomic<int> nResult{-1};
    std::thread opener([&] { nResult = port.Open(); });
    // Before or during the Open: either way it ends it.
    port.CancelOpen(true);
    opener.join();
    QCOMPARE(nResult.load(), 0);
    QCOMPARE(port.GetLastErrorText(), Url("rfc2217", silent.Port()) + ": cancelled");
    QCOMPARE(port.GetLastError().sysError.kind, PlatformErrorKind::Network); // no system's code
    // Cleared, the next Open waits again (and runs into the limit, not the old cancel).
    port.CancelOpen(false);
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetLastErrorText(),
             Url("rfc2217", silent.Port()) + ": no answer from the server within 5 s");
}

QTEST_GUILESS_MAIN(TstNetworkDevice)
#include "tst_networkdevice.moc"
