// The faults the simulator makes on demand, seen from the PC's side of the pty.

#include "pcside_fixture.h"

#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

// Each test switches on one fault in the options, runs the device in this process on its own pty,
// and compares what the PC side receives with the simulator's counters.
class TstDevsimFaults : public QObject
{
    Q_OBJECT

private slots:
    void mute();
    void ignoreSwitch();
    void answerExitAfter();
    void sizeText();
    void hangupAfter();
    void stall();
    void garbage();
    void burst();
};

void TstDevsimFaults::mute()
{
    CDeviceOptions options;
    options.m_bMute = true;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    pc.Write("\xA5");
    pc.WriteLine("QZX");
    pc.WriteLine("QZRM");
    pc.WriteLine("QZK0000510000000000");
    pc.WriteLine("hello");
    // The silence is awaited before the counters are read, which also gives the device time to
    // take the lines.
    QVERIFY(pc.Quiet(400));
    // Five lines: the switch byte counts as one although no CR LF follows it, and four text lines
    // come after it.
    QCOMPARE(pSim->Stats().m_nLinesReceived, 5L);
    QCOMPARE(pSim->Stats().m_nLinesSent, 0L);
}

void TstDevsimFaults::ignoreSwitch()
{
    CDeviceOptions options;
    options.m_bIgnoreSwitch = true;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    pc.Write("\xA5");
    // Handshake cannot be used here, since it gives up when the switch goes unanswered. The exit
    // and the console request are sent by hand to show that they still get their normal answers.
    QVERIFY(pc.Quiet(300));
    pc.WriteLine("QZX");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
    pc.WriteLine("QZRM");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("AQZR1640"));
}

void TstDevsimFaults::answerExitAfter()
{
    CDeviceOptions options;
    options.m_nAnswerExitAfter = 3;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    // With a count of 3 the first two exits stay unanswered, and the third and the ones after it
    // get their A.
    for (int nRound = 0; nRound < 2; ++nRound) { // the count starts again at each mode switch
        pc.Write("\xA5");
        QCOMPARE(pc.ReadLine(), std::optional<std::string>("ALLCMDEXTSWITCHED"));
        pc.WriteLine("QZX");
        pc.WriteLine("QZX");
        QVERIFY(pc.Quiet(300));
        pc.WriteLine("QZX");
        QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
        pc.WriteLine("QZX");
        QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
    }
}

void TstDevsimFaults::sizeText()
{
    CDeviceOptions options;
    options.m_bSizeText = true;
    options.m_strSizeText = " AQZR1640";
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    // The leading blank has to survive: the configured text is sent as it is in place of the
    // normal size answer.
    QCOMPARE(pc.Handshake(), std::string(" AQZR1640"));
    // The device does not know the PC refused it and draws anyway.
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("QZC"));
}

void TstDevsimFaults::hangupAfter()
{
    CDeviceOptions options;
    // The switch byte is line one, QZX line two and QZRM line three, so the hang-up comes with the
    // console request.
    options.m_nHangupAfter = 3;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    pc.Write("\xA5");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("ALLCMDEXTSWITCHED"));
    pc.WriteLine("QZX");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
    pollfd fd{pc.Fd(), POLLIN, 0};
    QCOMPARE(::poll(&fd, 1, 300), 0); // still connected after two lines
    pc.WriteLine("QZRM");
    QVERIFY(WaitUntil([&] { return pSim->HasHungUp(); }));
    QCOMPARE(::poll(&fd, 1, 1000), 1);
    // poll reports POLLHUP even though only POLLIN was asked for.
    QVERIFY(fd.revents & POLLHUP);
    char buf[64];
    ssize_t n;
    while ((n = ::read(pc.Fd(), buf, sizeof buf)) > 0) { // what was sent before may still be there
    }
    // A hung-up pty may end in end of file or in EIO; errno still belongs to the read that ended
    // the loop.
    QVERIFY(n == 0 || errno == EIO);
    QVERIFY(WaitUntil([&] { return !pSim->IsRunning(); }));
}

void TstDevsimFaults::stall()
{
    CDeviceOptions options;
    options.m_bStall = true;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    QVERIFY(pc.Quiet(300)); // no screen either
    // Nobody reads the PC's writes any more, so they back up.
    const std::string strReport = "QZK0000000000000000\r\n";
    std::string strChunk;
    for (int i = 0; i < 200; ++i)
        strChunk += strReport;
    bool bBackedUp = false;
    // Writes straight to the descriptor, because pc.Write would wait a second for room at EAGAIN
    // instead of showing it. The bound ends the loop if the kernel keeps taking data.
    for (int i = 0; i < 4000 && !bBackedUp; ++i) {
        ssize_t n = ::write(pc.Fd(), strChunk.data(), strChunk.size());
        bBackedUp = n < 0 && errno == EAGAIN;
    }
    QVERIFY(bBackedUp);
    QCOMPARE(pSim->Stats().m_nKeyReports, 0L);
}

void TstDevsimFaults::garbage()
{
    CDeviceOptions options;
    options.m_dGarbageRate = 1.0;
    options.m_nSeed = 7;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    // The PC answers a line it does not know with U; do the same for two screens.
    std::vector<std::string> vecLines;
    // The first screen follows the handshake by itself; the second has to be caused by a key
    // report, whose A is read before the screen lines.
    for (int nScreen = 0; nScreen < 2; ++nScreen) {
        if (nScreen == 1) {
            pc.WriteLine("QZK0000510000000000");
            QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
        }
        while (true) {
            std::optional<std::string> line = pc.ReadLine();
            QVERIFY(line);
            vecLines.push_back(*line);
            // The size test comes first so that index 2 exists. A line is a command only if one of
            // these letters follows QZ.
            bool bCommand = line->size() >= 3 && line->starts_with("QZ") &&
                            std::string("ABCSTWX").find((*line)[2]) != std::string::npos;
            pc.WriteLine(bCommand ? "A" : "U");
            if (*line == "QZS")
                break;
        }
    }
    long nCommands = 0, nOthers = 0;
    bool bZero = false, bLong = false, bVeryLong = false;
    for (const std::string &str : vecLines) {
        bool bCommand = str.size() >= 3 && str.starts_with("QZ") &&
                        std::string("ABCSTWX").find(str[2]) != std::string::npos;
        (bCommand ? nCommands : nOthers) += 1;
        if (!bCommand) {
            // A garbage line starting with A, N or U could pass for a reply, so none may.
            QVERIFY2(str.empty() || (str[0] != 'A' && str[0] != 'N' && str[0] != 'U'), str.c_str());
            // std::string carries its length, so a zero byte inside a line is found and does not
            // cut it short.
            bZero = bZero || str.find('\0') != std::string::npos;
            bLong = bLong || str.size() > 79;
            bVeryLong = bVeryLong || str.size() > 1000;
        }
    }
    QCOMPARE(nOthers, nCommands); // rate 1: one before every command
    QVERIFY(bZero);
    QVERIFY(bLong);
    QVERIFY(bVeryLong);
    // The counter belongs to the device's thread and may lag behind the last U written, hence the
    // wait.
    QVERIFY(WaitUntil([&] { return pSim->Stats().m_nRepliesU == nOthers; }));
    QCOMPARE(pSim->Stats().m_nMisses, 0L);
}

void TstDevsimFaults::burst()
{
    CDeviceOptions options;
    options.m_bBurst = true;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    // The whole screen arrives with no reply given, well inside one time-out.
    QElapsedTimer timer;
    timer.start();
    // The 500 ms apply to each line, so the timer is needed to bound the screen as a whole.
    std::vector<std::string> vecScreen = pc.ReadScreen(0, 500);
    QVERIFY(vecScreen.size() > 5);
    QVERIFY(timer.elapsed() < 500);
    // The replies are paid afterwards, one for each line received, so that none is missing and
    // none is left over as a stray.
    for (size_t i = 0; i < vecScreen.size(); ++i)
        pc.WriteLine("A");
    QVERIFY(WaitUntil([&] { return pSim->Stats().m_nRepliesA == static_cast<long>(vecScreen.size()); }));
    QCOMPARE(pSim->Stats().m_nMisses, 0L);
    QCOMPARE(pSim->Stats().m_nStrayReplies, 0L);
}

QTEST_GUILESS_MAIN(TstDevsimFaults)
#include "tst_devsimfaults.moc"
