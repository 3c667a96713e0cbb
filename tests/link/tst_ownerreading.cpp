// The port read by the thread that owns it, from its event loop, with the receive
// notifier's thread beside it watching for a hang-up; a real pseudo-terminal.

#include "link/receivenotifier.h"
#include "link/serialport.h"
#include "platform/waitnotifier.h"
#include "ptypair.h"
#include "waituntil.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
// How long the event loop runs to see that nothing more happens.
constexpr int QUIET_MS = 100;

// A descriptor of this process other than fdOther that is open on strPath, or -1.
int DescriptorOf(const std::string &strPath, int fdOther)
{
    DIR *pDir = ::opendir("/proc/self/fd");
    if (!pDir)
        return -1;
    int fdFound = -1;
    while (const dirent *pEntry = ::readdir(pDir)) {
        char szTarget[256] = {};
        const std::string strLink = std::string("/proc/self/fd/") + pEntry->d_name;
        const ssize_t n = ::readlink(strLink.c_str(), szTarget, sizeof szTarget - 1);
        if (n > 0 && strPath == szTarget && std::atoi(pEntry->d_name) != fdOther)
            fdFound = std::atoi(pEntry->d_name);
    }
    ::closedir(pDir);
    return fdFound;
}

enum class Reader
{
    Available, // as the link engine reads: the queue and the driver in one go
    Text       // ReadText's small pieces, through the port's queue
};

// The owner is the test's thread. The notifier's notifications reach the same handler
// through this thread's event loop, as the window's wake-up does (a flag under a lock and
// a wake event, which ThreadSanitizer sees, unlike Qt's own posting).
struct COwnerRig
{
    CPtyPair pty;
    CSerialPort port;
    CReceiveNotifier notifier;
    CWakeEvent evPosted;
    std::mutex mxPosted;
    bool bPosted = false;
    std::unique_ptr<IHandleWatch> pPostWatch;
    std::atomic<int> nPosts{0};
    int nWatchCalls = 0;
    int nHandlerCalls = 0;
    bool bOffOwnerThread = false;
    Reader reader = Reader::Available;
    std::function<void()> fnHandler; // replaces the reading
    std::string strReceived;

    COwnerRig()
    {
        const std::string strPath = pty.SlavePath();
        port.SetDeviceResolver([strPath](int) { return strPath; });
        const std::thread::id owner = std::this_thread::get_id();
        port.SetOwnerReader(
            [this](WaitHandle hDevice, std::function<void()> fnReady) {
                return CreateHandleWatch(hDevice, [this, fnReady = std::move(fnReady)] {
                    ++nWatchCalls;
                    fnReady();
                });
            },
            [this, owner] {
                bOffOwnerThread = bOffOwnerThread || std::this_thread::get_id() != owner;
                Handle();
            });
    }
    ~COwnerRig()
    {
        notifier.SignalStop();
        notifier.Join();
    }
    bool Start()
    {
        pPostWatch = CreateHandleWatch(evPosted.GetHandle(), [this] {
            evPosted.Reset();
            {
                std::lock_guard lock(mxPosted);
                if (!std::exchange(bPosted, false))
                    return;
            }
            Handle();
        });
        return notifier.Start(port, [this] {
            ++nPosts;
            {
                std::lock_guard lock(mxPosted);
                bPosted = true;
            }
            evPosted.Set();
        });
    }
    void Handle()
    {
        ++nHandlerCalls;
        if (fnHandler)
            fnHandler();
        else
            ReadAll();
    }
    void ReadAll()
    {
        if (reader == Reader::Available)
            for (std::string str = port.ReadAvailable(); !str.empty(); str = port.ReadAvailable())
                strReceived += str;
        else
            for (std::string str = port.ReadText(); !str.empty(); str = port.ReadText())
                strReceived += str;
    }
    bool Receives(const std::string &strExpected, int nTimeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return strReceived.size() >= strExpected.size(); }, nTimeoutMs) &&
               strReceived == strExpected;
    }
    // Runs the event loop until the notifier's notifications so far are handled.
    void Settle() { QTest::qWait(QUIET_MS); }
};

std::string Lines(int nCount)
{
    std::string str;
    for (int i = 0; i < nCount; ++i)
        str += "QZT" + std::to_string(i) + std::string(static_cast<size_t>(i % 41), 'x') + "\r\n";
    return str;
}
} // namespace

class TstOwnerReading : public QObject
{
    Q_OBJECT
private slots:
    void linesReachTheOwnerOnly_data();
    void linesReachTheOwnerOnly();
    void closedDescriptorReusedIsNotWatched();
    void hangUpWhileOwnerIsBlocked();
    void handlerThatTakesNothingPausesTheWatch();
    void reopenKeepsLinesFlowing();
    void openOnAnotherThreadIsWatchedByTheOwner();
    void handlerInNestedLoop();
    void backgroundWriteFinishes();
};

void TstOwnerReading::linesReachTheOwnerOnly_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("ReadAvailable") << Reader::Available;
    QTest::newRow("ReadText") << Reader::Text;
}

void TstOwnerReading::linesReachTheOwnerOnly()
{
    QFETCH(Reader, reader);
    COwnerRig rig;
    rig.reader = reader;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.port.IsOwnerReading());
    // The open's one notification.
    QVERIFY(WaitUntil([&] { return rig.nPosts == 1; }));

    // More than the port's queue and the pty take at once, in pieces, while the owner reads.
    const std::string strSent = Lines(3000);
    std::thread device([&] {
        for (size_t nDone = 0, nPiece = 1; nDone < strSent.size(); nPiece = nPiece % 997 + 1) {
            const size_t nTake = std::min(nPiece, strSent.size() - nDone);
            if (!rig.pty.WriteMaster(strSent.substr(nDone, nTake), 5000))
                return;
            nDone += nTake;
        }
    });
    const bool bReceived = rig.Receives(strSent, 20000);
    device.join();
    QVERIFY(bReceived);
    QVERIFY(!rig.bOffOwnerThread);
    QVERIFY(rig.nWatchCalls > 0);
    // No line woke the notifier's thread: it only watches the device for a hang-up.
    if (reader == Reader::Available)
        QCOMPARE(int(rig.nPosts), 1);
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

void TstOwnerReading::closedDescriptorReusedIsNotWatched()
{
    COwnerRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    const int fdPort = DescriptorOf(rig.pty.SlavePath(), rig.pty.Slave());
    QVERIFY(fdPort >= 0);
    QVERIFY(rig.pty.WriteMaster("one\n"));
    QVERIFY(rig.Receives("one\n"));
    QCOMPARE(rig.port.Close(), 1);
    QCOMPARE(DescriptorOf(rig.pty.SlavePath(), rig.pty.Slave()), -1);

    // Another file takes the port's old descriptor number and is readable for ever.
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    if (fds[0] != fdPort) {
        QCOMPARE(::dup2(fds[0], fdPort), fdPort);
        ::close(fds[0]);
    }
    QCOMPARE(::write(fds[1], "other", 5), ssize_t(5));
    const int nWatchCalls = rig.nWatchCalls;
    rig.Settle();
    QCOMPARE(rig.nWatchCalls, nWatchCalls);
    // Nothing took the other file's bytes, and the old device's are not read either.
    char buf[16] = {};
    QCOMPARE(::read(fdPort, buf, sizeof buf), ssize_t(5));
    QCOMPARE(std::string(buf, 5), std::string("other"));
    QVERIFY(rig.pty.WriteMaster("two\n"));
    rig.Settle();
    QCOMPARE(rig.strReceived, std::string("one\n"));
    ::close(fdPort);
    ::close(fds[1]);
}

void TstOwnerReading::hangUpWhileOwnerIsBlocked()
{
    COwnerRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    rig.Settle();
    const int nPostsAfterOpen = rig.nPosts;

    // The owner runs no event loop meanwhile: the notifier's thread sees the hang-up alone.
    rig.pty.CloseMaster();
    QVERIFY(WaitUntil([&] { return rig.port.GetState() == PORT_ERROR; }, 5000));
    QVERIFY(WaitUntil([&] { return rig.nPosts > nPostsAfterOpen; }, 5000));
    QVERIFY(!rig.port.GetLastErrorText().empty());

    // Back in the loop: the hung-up descriptor, ready for ever, neither spins the loop nor calls the handler
    // again and again.
    QVERIFY(QTest::qWaitFor([&] { return rig.nHandlerCalls > 0; }, 5000));
    rig.Settle();
    const int nWatchCalls = rig.nWatchCalls;
    const int nHandlerCalls = rig.nHandlerCalls;
    rig.Settle();
    QCOMPARE(rig.nWatchCalls, nWatchCalls);
    QCOMPARE(rig.nHandlerCalls, nHandlerCalls);
    QVERIFY(nWatchCalls <= 1);
    QVERIFY(nHandlerCalls <= 3);
    QCOMPARE(rig.port.Close(), 1);
}

void TstOwnerReading::handlerThatTakesNothingPausesTheWatch()
{
    COwnerRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    rig.Settle();

    // A reader that is busy elsewhere: the bytes stay in the driver, the watch waits.
    bool bBusy = true;
    rig.fnHandler = [&] {
        if (!bBusy)
            rig.ReadAll();
    };
    const std::string strSent = Lines(100);
    QVERIFY(rig.pty.WriteMaster(strSent));
    QVERIFY(QTest::qWaitFor([&] { return rig.nWatchCalls > 0; }, 5000));
    rig.Settle();
    QCOMPARE(rig.nWatchCalls, 1);
    QVERIFY(rig.pty.SlaveInputCount() > 0);
    QVERIFY(rig.strReceived.empty());

    // The owner's next read takes up the watching again, and nothing is lost.
    bBusy = false;
    rig.ReadAll();
    QVERIFY(rig.pty.WriteMaster("more\n"));
    QVERIFY(rig.Receives(strSent + "more\n"));
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

void TstOwnerReading::reopenKeepsLinesFlowing()
{
    COwnerRig rig;
    CPtyPair other;
    QVERIFY(rig.pty.IsValid() && other.IsValid());
    QVERIFY(rig.Start());
    std::string strExpected;
    // Two console runs on one device, then a reconnect on another one (a reopen without a
    // close between, too, as Open closes first).
    for (int nRun = 0; nRun < 2; ++nRun) {
        QCOMPARE(rig.port.Open(), 1);
        const std::string strLine = "run " + std::to_string(nRun) + "\n";
        QVERIFY(rig.pty.WriteMaster(strLine));
        strExpected += strLine;
        QVERIFY(rig.Receives(strExpected));
        QCOMPARE(rig.port.Close(), 1);
    }
    QCOMPARE(rig.port.Open(), 1);
    const std::string strOther = other.SlavePath();
    rig.port.SetDeviceResolver([strOther](int) { return strOther; });
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.port.IsOwnerReading());
    QVERIFY(rig.pty.WriteMaster("old device\n"));
    QVERIFY(other.WriteMaster("new device\n"));
    strExpected += "new device\n";
    QVERIFY(rig.Receives(strExpected));
    rig.Settle();
    QCOMPARE(rig.strReceived, strExpected);
}

void TstOwnerReading::openOnAnotherThreadIsWatchedByTheOwner()
{
    // As a network port's open: on a thread of its own, handed over to the owner after.
    COwnerRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    int nOpened = 0;
    std::thread opener([&] { nOpened = rig.port.Open(); });
    opener.join();
    QCOMPARE(nOpened, 1);
    QVERIFY(!rig.port.IsOwnerReading());
    // Until the owner's first call the notifier's thread reads, and nothing is lost.
    QVERIFY(rig.pty.WriteMaster("early\n"));
    QVERIFY(rig.Receives("early\n"));
    QVERIFY(rig.port.IsOwnerReading());
    QVERIFY(rig.pty.WriteMaster("later\n"));
    QVERIFY(rig.Receives("early\nlater\n"));
    QCOMPARE(rig.port.Close(), 1);
    QVERIFY(!rig.port.IsOwnerReading());
}

void TstOwnerReading::handlerInNestedLoop()
{
    // The handler runs a loop of its own (a send-and-wait, a message box): lines that come
    // meanwhile reach the handler inside it.
    COwnerRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    rig.Settle();
    int nDepth = 0;
    bool bNestedSawSecond = false;
    rig.fnHandler = [&] {
        rig.ReadAll();
        if (nDepth > 0 || rig.strReceived != "first\n")
            return;
        ++nDepth;
        if (rig.pty.WriteMaster("second\n"))
            bNestedSawSecond = QTest::qWaitFor([&] { return rig.strReceived == "first\nsecond\n"; }, 5000);
        --nDepth;
    };
    QVERIFY(rig.pty.WriteMaster("first\n"));
    QVERIFY(QTest::qWaitFor([&] { return bNestedSawSecond; }, 10000));
    QVERIFY(rig.pty.WriteMaster("third\n"));
    QVERIFY(rig.Receives("first\nsecond\nthird\n"));
}

void TstOwnerReading::backgroundWriteFinishes()
{
    COwnerRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);

    // Far more than the kernel takes at once: the notifier's thread sends the rest while
    // the owner reads the device's lines.
    std::string strBlock;
    for (int i = 0; i < 200000; ++i)
        strBlock += char('a' + i % 26);
    QCOMPARE(rig.port.WriteText(strBlock), 1);
    std::string strWritten;
    std::thread device([&] {
        rig.pty.WriteMaster("line\n");
        strWritten = rig.pty.ReadMaster(strBlock.size() + 3, 10000);
    });
    QVERIFY(rig.Receives("line\n"));
    QCOMPARE(rig.port.WriteText("END"), 1);
    device.join();
    QCOMPARE(strWritten.size(), strBlock.size() + 3);
    QVERIFY(strWritten == strBlock + "END");
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

QTEST_GUILESS_MAIN(TstOwnerReading)
#include "tst_ownerreading.moc"
