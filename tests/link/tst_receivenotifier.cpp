// The receive notifier's thread against a real pseudo-terminal.

#include "link/receivenotifier.h"
#include "link/serialport.h"
#include "ptypair.h"
#include "waituntil.h"

#include <QtTest>

#include <atomic>
#include <poll.h>
#include <thread>

namespace {
// How long "nothing more comes" is watched; the thread reacts within microseconds.
constexpr int QUIET_MS = 60;

// Runs the notifier's thread on a port opened on a pseudo-terminal and judges it by counting its
// callbacks. Data goes in through the pty's master side, the thread watches the port, and each
// callback raises nPosts, which the tests compare with the count they expect before reading the
// port themselves. Every test builds its own rig, so counts start at zero, and starts the notifier
// before opening the port, so that the open's own notification is counted.
struct CNotifierRig
{
    CPtyPair pty;
    CSerialPort port;
    CReceiveNotifier notifier;
    // Raised by the notifier's callback while the test's thread reads it, hence atomic.
    std::atomic<int> nPosts{0};

    CNotifierRig()
    {
        // The resolver holds its own copy of the path and ignores the port index, so any index
        // opens this pty's slave side.
        const std::string strPath = pty.SlavePath();
        port.SetDeviceResolver([strPath](int) { return strPath; });
    }
    // The callback holds a pointer to this rig, so the thread has to end here, before the members
    // it uses are destroyed. The signal comes first because Join would otherwise wait for a thread
    // nobody told to stop.
    ~CNotifierRig()
    {
        notifier.SignalStop();
        notifier.Join();
    }
    bool Start()
    {
        return notifier.Start(port, [this] { ++nPosts; });
    }
    bool WaitPosts(int nAtLeast, int nTimeoutMs = 2000)
    {
        return WaitUntil([&] { return nPosts >= nAtLeast; }, nTimeoutMs);
    }
    // The count once it holds still.
    int Settle()
    {
        // Two readings QUIET_MS apart must agree: with 3, then 4, then 4 again it returns 4 after
        // two rounds. There is no time limit, so notifications that never pause would keep it
        // looping.
        int nCount;
        do {
            nCount = nPosts;
            std::this_thread::sleep_for(std::chrono::milliseconds(QUIET_MS));
        } while (nCount != nPosts);
        return nCount;
    }
    // The count reached and then held still.
    bool SettlesAt(int nCount)
    {
        // A count already reached passes at once, so SettlesAt(0) is purely a check for quiet. The
        // wait accepts more than nCount, but the comparison at the end is exact: a third post
        // makes SettlesAt(2) fail.
        if (!WaitPosts(nCount))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(QUIET_MS));
        return nPosts == nCount;
    }
};
} // namespace

class TstReceiveNotifier : public QObject
{
    Q_OBJECT
private slots:
    void nothingWhileClosed();
    void openAndLines();
    void setEventMaskGivesOneMore();
    void reopenArmsOnNewDevice();
    void stopIsPrompt_data();
    void stopIsPrompt();
    void deviceGone();
    void fullQueueLosesNothing();
    void fullQueueWithoutLineEndWakesTheReader();
    void readerWokenForEveryLine();
    void backgroundWriteFinishes();
    void backgroundWriteTimesOut();
};

void TstReceiveNotifier::nothingWhileClosed()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    // A second start is refused while the thread runs. The posts counted below show that the first
    // callback is still the one in use.
    QVERIFY(!rig.notifier.Start(rig.port, [] {}));
    QVERIFY(rig.pty.WriteMaster("line\n"));
    QVERIFY(rig.SettlesAt(0));
    QCOMPARE(rig.port.Open(), 1);
    // The line was written before the open and waited in the pty. Polling allows for a read that
    // comes before the bytes can be had.
    QVERIFY(WaitUntil([&] { return rig.port.ReadText() == "line\n"; }));
    QVERIFY(rig.WaitPosts(1));
    QCOMPARE(rig.port.Close(), 1);
    // The open and the waiting line may post separately or together, so the count is taken as it
    // comes instead of being fixed.
    const int nAfterRun = rig.Settle();
    QVERIFY(rig.pty.WriteMaster("line\n"));
    // Changing the index of a closed port must not wake anybody either.
    rig.port.SetPortIndex(3);
    QVERIFY(rig.SettlesAt(nAfterRun));
}

void TstReceiveNotifier::openAndLines()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    // Opening gives one notification, with nothing to read.
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.SettlesAt(1));

    QVERIFY(rig.pty.WriteMaster("no line end here"));
    QVERIFY(rig.SettlesAt(1));
    QVERIFY(rig.pty.WriteMaster("\n"));
    QVERIFY(rig.SettlesAt(2));

    const std::string strLine = "QZT01Main menu    \r\n";
    QCOMPARE(strLine.size(), size_t(20));
    QVERIFY(rig.pty.WriteMaster(strLine));
    QVERIFY(rig.SettlesAt(3));
    // Nothing was read until now, so a single read returns both lines: 17 and 20 bytes.
    QCOMPARE(rig.port.ReadText(), "no line end here\n" + strLine);
    QCOMPARE(rig.port.ReadText(), std::string());
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

void TstReceiveNotifier::setEventMaskGivesOneMore()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.SettlesAt(1));
    // The call itself causes one notification, although nothing was received.
    QCOMPARE(rig.port.SetEventMask(EventMask::RxFlag, '\r'), 1);
    QVERIFY(rig.SettlesAt(2));
    // The new event character is the one that counts.
    QVERIFY(rig.pty.WriteMaster("abc\n"));
    QVERIFY(rig.SettlesAt(2));
    QVERIFY(rig.pty.WriteMaster("def\r"));
    QVERIFY(rig.SettlesAt(3));
}

void TstReceiveNotifier::reopenArmsOnNewDevice()
{
    CNotifierRig rig;
    CPtyPair other;
    QVERIFY(rig.pty.IsValid() && other.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.SettlesAt(1));
    QCOMPARE(rig.port.Close(), 1);

    // Reopen the same device, then move to another one.
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.SettlesAt(2));
    QVERIFY(rig.pty.WriteMaster("one\n"));
    QVERIFY(rig.SettlesAt(3));
    QCOMPARE(rig.port.ReadText(), std::string("one\n"));

    const std::string strOther = other.SlavePath();
    rig.port.SetDeviceResolver([strOther](int) { return strOther; });
    // Opening over an open port adds one notification, not a second one for the close it implies.
    QVERIFY2(rig.port.Open() == 1, rig.port.GetLastErrorText().c_str());
    QVERIFY(rig.SettlesAt(4));
    QVERIFY(rig.pty.WriteMaster("old device\n"));
    // The port has left this pty, so a line end there must not count; the exact read at the end
    // shows that its bytes were not taken either.
    QVERIFY(rig.SettlesAt(4));
    QVERIFY(other.WriteMaster("two\n"));
    QVERIFY(rig.SettlesAt(5));
    QCOMPARE(rig.port.ReadText(), std::string("two\n"));
}

void TstReceiveNotifier::stopIsPrompt_data()
{
    QTest::addColumn<bool>("open");
    // One row stops a thread that is waiting on a device, the other a thread that has no device to
    // wait on.
    QTest::newRow("wait armed") << true;
    QTest::newRow("port closed") << false;
}

void TstReceiveNotifier::stopIsPrompt()
{
    QFETCH(bool, open);
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    if (open) {
        QCOMPARE(rig.port.Open(), 1);
        QVERIFY(rig.SettlesAt(1));
    }
    const int nBefore = rig.nPosts;
    const auto tStart = std::chrono::steady_clock::now();
    rig.notifier.SignalStop();
    rig.notifier.Join();
    QVERIFY(ElapsedMs(tStart) < 100);
    QVERIFY(!rig.notifier.IsRunning());
    // Stopping must not look like a notification to the reader.
    QCOMPARE(int(rig.nPosts), nBefore);
    // Without the thread, a line end posts nothing.
    if (open) {
        QVERIFY(rig.pty.WriteMaster("late\n"));
        QVERIFY(rig.SettlesAt(nBefore));
    }
    // The notifier can run again.
    QVERIFY(rig.Start());
    // In the "wait armed" row the port is still open and this reopens it. The unread "late" line
    // may then add a post of its own, so the check below asks for at least one more, not for an
    // exact count.
    QVERIFY2(rig.port.Open(), rig.port.GetLastErrorText().c_str());
    QVERIFY(rig.WaitPosts(nBefore + 1));
}

void TstReceiveNotifier::deviceGone()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.SettlesAt(1));

    const auto tStart = std::chrono::steady_clock::now();
    rig.pty.CloseMaster();
    QVERIFY(WaitUntil([&] { return rig.port.GetState() == PORT_ERROR; }, 100));
    QVERIFY(ElapsedMs(tStart) <= 100);
    // The hang-up lasts, yet it is reported once: one post for the open, one for the failure, then
    // quiet.
    QVERIFY(rig.SettlesAt(2));
    QCOMPARE(rig.port.ReadText(), std::string());
    QCOMPARE(rig.port.GetState(), PORT_ERROR);
    QVERIFY(!rig.port.GetLastErrorText().empty());

    // Closing the dead device is clean; a new one works.
    QCOMPARE(rig.port.Close(), 1);
    CPtyPair other;
    const std::string strOther = other.SlavePath();
    rig.port.SetDeviceResolver([strOther](int) { return strOther; });
    QCOMPARE(rig.port.Open(), 1);
    // The third post belongs to this open; closing the failed port added none.
    QVERIFY(rig.SettlesAt(3));
    QVERIFY(other.WriteMaster("back\n"));
    QVERIFY(rig.SettlesAt(4));
}

void TstReceiveNotifier::fullQueueLosesNothing()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    QVERIFY(rig.SettlesAt(1));

    std::string strSent;
    // Every 50th byte is a line end, which makes 60 lines of 50 bytes.
    for (int i = 0; i < 3000; ++i)
        strSent += (i % 50 == 49) ? '\n' : char('0' + i % 10);
    QVERIFY(rig.pty.WriteMaster(strSent));
    // The thread fills the port's queue and then leaves the rest in the kernel.
    const int nLeft = 3000 - CSerialPort::INPUT_QUEUE_SIZE;
    // The figure holds only while nobody reads, so the test must not call ReadText before this
    // check.
    QVERIFY(WaitUntil([&] { return rig.pty.SlaveInputCount() == nLeft; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(QUIET_MS));
    QCOMPARE(rig.pty.SlaveInputCount(), nLeft);

    std::string strReceived;
    const auto tStart = std::chrono::steady_clock::now();
    while (strReceived.size() < strSent.size() && ElapsedMs(tStart) < 3000) {
        const std::string strPart = rig.port.ReadText();
        QVERIFY(strPart.size() <= size_t(CSerialPort::READTEXT_MAX));
        // An empty read is not the end of the data: the thread may not have refilled the queue
        // yet. The byte count and the time limit end the loop.
        if (strPart.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        strReceived += strPart;
    }
    QCOMPARE(strReceived.size(), strSent.size());
    QVERIFY(strReceived == strSent);
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

void TstReceiveNotifier::fullQueueWithoutLineEndWakesTheReader()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    const int nAfterOpen = rig.Settle();
    // Line noise longer than the queue, and no line end: the reader must still be woken,
    // or the queue would never drain and a later line end would never be seen.
    QVERIFY(rig.pty.WriteMaster(std::string(1100, 'x')));
    QVERIFY(rig.WaitPosts(nAfterOpen + 1));
    const auto drain = [&rig] {
        std::string str;
        for (std::string strPart = rig.port.ReadText(); !strPart.empty(); strPart = rig.port.ReadText())
            str += strPart;
        return str;
    };
    std::string strReceived = drain();
    // Refilling the drained queue can post again. The count has to be still first, or such a post
    // could be taken for the one the line end must cause.
    const int nDrained = rig.Settle();
    QVERIFY(rig.pty.WriteMaster("\n"));
    QVERIFY(rig.WaitPosts(nDrained + 1));
    strReceived += drain();
    QCOMPARE(strReceived, std::string(1100, 'x') + "\n");
}

void TstReceiveNotifier::readerWokenForEveryLine()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);
    int nSeen = rig.Settle();
    // Lines in pieces of every size, some ending mid-line, some holding several lines, so
    // bytes arrive while the notifier services, while it posts and while the reader reads.
    std::string strSent;
    for (int i = 0; i < 1500; ++i)
        strSent += "QZT" + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x') + "\r\n";
    std::thread device([&] {
        // Piece sizes run from 1 to 97 and start over (97 % 97 + 1 = 1), so the cuts drift across
        // the line ends.
        for (size_t nDone = 0, nPiece = 1; nDone < strSent.size(); nPiece = nPiece % 97 + 1) {
            const size_t nTake = std::min(nPiece, strSent.size() - nDone);
            if (!rig.pty.WriteMaster(strSent.substr(nDone, nTake)))
                return;
            nDone += nTake;
            if (nPiece % 5 == 0)
                std::this_thread::yield();
        }
    });
    // As the engine reads: only when woken, then until the port holds nothing.
    std::string strReceived;
    const auto tStart = std::chrono::steady_clock::now();
    while (strReceived.size() < strSent.size() && ElapsedMs(tStart) < 10000) {
        // The short timeout only lets the loop look at its time limit again. Nothing is read
        // without a new post, so a lost wake-up shows up as missing bytes.
        if (!rig.WaitPosts(nSeen + 1, 100))
            continue;
        // Taken before reading: a post that arrives during the reading then exceeds nSeen and ends
        // the next wait at once. Taken afterwards, it would be swallowed and its line could lie
        // unread.
        nSeen = rig.nPosts;
        for (std::string strPart = rig.port.ReadAvailable(); !strPart.empty();
             strPart = rig.port.ReadAvailable())
            strReceived += strPart;
    }
    // Joined before the checks, because a failing check returns from the test and destroying a
    // thread that is still joinable ends the process.
    device.join();
    QCOMPARE(strReceived.size(), strSent.size());
    QVERIFY(strReceived == strSent);
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

void TstReceiveNotifier::backgroundWriteFinishes()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);

    // Far more than the kernel takes at once: the thread has to send the rest.
    std::string strBlock;
    for (int i = 0; i < 200000; ++i)
        strBlock += char('a' + i % 26);
    // Success here means the block was accepted, not that it was sent; nobody is reading the
    // master yet.
    QCOMPARE(rig.port.WriteText(strBlock), 1);
    std::string strReceived;
    std::thread reader([&] { strReceived = rig.pty.ReadMaster(strBlock.size() + 3, 3000); });
    // The reader must already be running, since a write waits for the unfinished one before it and
    // fails if that takes too long. "END" must come out behind the whole block.
    QCOMPARE(rig.port.WriteText("END"), 1);
    reader.join();
    QCOMPARE(strReceived.size(), strBlock.size() + 3);
    QVERIFY(strReceived == strBlock + "END");
    QCOMPARE(rig.port.GetState(), PORT_OPEN);
}

void TstReceiveNotifier::backgroundWriteTimesOut()
{
    CNotifierRig rig;
    QVERIFY(rig.pty.IsValid());
    QVERIFY(rig.Start());
    QCOMPARE(rig.port.Open(), 1);

    // The master never reads, so the block cannot finish.
    const std::string strBlock(200000, 'x');
    QCOMPARE(rig.port.WriteText(strBlock), 1);
    const auto tStart = std::chrono::steady_clock::now();
    // This write waits for the stuck block, gives up after about a second and puts the port in the
    // error state.
    QCOMPARE(rig.port.WriteText("next"), 0);
    const long nWaited = ElapsedMs(tStart);
    QVERIFY2(nWaited >= 900 && nWaited < 1500, QByteArray::number(qlonglong(nWaited)));
    QCOMPARE(rig.port.GetState(), PORT_ERROR);

    // What was not sent in time is not sent later, and "next" never went out.
    std::string strReceived;
    char buf[65536];
    for (;;) {
        pollfd pfd{rig.pty.Master(), POLLIN, 0};
        // Takes what had already reached the pty; 20 ms without data counts as the end.
        if (poll(&pfd, 1, 20) <= 0)
            break;
        const ssize_t n = read(rig.pty.Master(), buf, sizeof buf);
        if (n <= 0)
            break;
        strReceived.append(buf, size_t(n));
    }
    QVERIFY(strReceived.size() < strBlock.size());
    // The block holds nothing but 'x', so a single 'n' could only come from "next".
    QVERIFY(strReceived.find('n') == std::string::npos);
}

QTEST_GUILESS_MAIN(TstReceiveNotifier)
#include "tst_receivenotifier.moc"
