// The device side of the protocol, with the test playing the PC on a real pty.

#include "pcside_fixture.h"

#include <QtTest>

#include <algorithm>

// Qt Test keeps the values of a data table by meta-type, so std::string is declared here for
// addColumn() and QFETCH to carry it.
Q_DECLARE_METATYPE(std::string)

class TstDevsimProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one named after it plus "_data" and runs it once for each row
    // that one adds.
    void answers_data();
    void answers();
    void firstScreen();
    void oneCommandAtATime();
    void sizeFollowsOptions();
    void testPattern();
    void pcExitEndsRun();
    void deviceExit_data();
    void deviceExit();
    void missIsCountedAndDrawingGoesOn();
    void requestsAnsweredWhileWaiting();
    void pcMayReopen();
    void lfOnly();
};

void TstDevsimProtocol::answers_data()
{
    // The message is raw bytes with its own line end, because answers() sends it unchanged; the
    // answer is written as ReadLine() returns it, without a line end.
    QTest::addColumn<std::string>("message");
    QTest::addColumn<std::string>("answer");
    // The byte 0xA5 is answered with no line end after it. Within a line, as in the last row, it
    // is no switch and the whole line gets a U.
    QTest::newRow("mode switch") << std::string("\xA5") << std::string("ALLCMDEXTSWITCHED");
    QTest::newRow("exit") << std::string("QZX\r\n") << std::string("A");
    QTest::newRow("exit, LF alone") << std::string("QZX\n") << std::string("A");
    QTest::newRow("exit, CR alone") << std::string("QZX\r") << std::string("A");
    // The A and the device's size share one line: "16" rows and "40" columns, two digits each.
    // Eight rows and 20 columns would read "0820".
    QTest::newRow("menu request") << std::string("QZRM\r\n") << std::string("AQZR1640");
    QTest::newRow("test request") << std::string("QZRT\r\n") << std::string("AQZR1640");
    // A report is accepted with exactly 16 upper-case hex digits after QZK. The rows below break
    // one condition at a time: 15 digits, a lower-case "a", a "G".
    QTest::newRow("key report") << std::string("QZK0000510000000000\r\n") << std::string("A");
    QTest::newRow("hello") << std::string("hello\r\n") << std::string("U");
    QTest::newRow("prefix alone") << std::string("QZ\r\n") << std::string("U");
    QTest::newRow("exit, lower case") << std::string("qzx\r\n") << std::string("U");
    QTest::newRow("exit with a tail") << std::string("QZXY\r\n") << std::string("U");
    QTest::newRow("report, 15 digits") << std::string("QZK000051000000000\r\n") << std::string("U");
    QTest::newRow("report, lower-case hex") << std::string("QZK00005a0000000000\r\n") << std::string("U");
    QTest::newRow("report, not hex") << std::string("QZK00005G0000000000\r\n") << std::string("U");
    QTest::newRow("empty line") << std::string("\r\n") << std::string("U");
    QTest::newRow("0xA5 inside a line") << std::string("Q\xA5\r\n") << std::string("U");
}

void TstDevsimProtocol::answers()
{
    QFETCH(std::string, message);
    QFETCH(std::string, answer);
    CPcSide pc;
    // Each row gets a fresh device, so nothing an earlier message set can change this answer.
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QVERIFY(pc.Write(message));
    QCOMPARE(pc.ReadLine(), std::optional<std::string>(answer));
}

void TstDevsimProtocol::firstScreen()
{
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    std::vector<std::string> vecScreen = pc.ReadScreen();
    QVERIFY(!vecScreen.empty());
    // The order matters here: a screen opens with QZC and closes with QZS, and what is drawn lies
    // between them.
    QCOMPARE(vecScreen.front(), std::string("QZC"));
    QCOMPARE(vecScreen.back(), std::string("QZS"));
    // This matches a whole line, not a prefix, so the text after the row number has to agree to
    // the last space.
    auto has = [&](const std::string &str) {
        return std::find(vecScreen.begin(), vecScreen.end(), str) != vecScreen.end();
    };
    QVERIFY(has("QZT99Main menu"));
    // Every row fits the announced width, and every item of the menu is on it.
    for (const char *pItem : {"Brightness", "Contrast", "Colour temperature", "Language", "Input source",
                              "Information", "Exit"}) {
        QVERIFY2(std::any_of(vecScreen.begin(), vecScreen.end(),
                             [&](const std::string &str) {
                                 return str.starts_with("QZT") && str.find(pItem) != std::string::npos;
                             }),
                 pItem);
    }
    // Five characters, QZT and two row digits, come before the text, so a full row of 40 makes a
    // line of 45. The size is unsigned: a line shorter than five would wrap to a huge number and
    // fail too.
    for (const std::string &str : vecScreen) {
        if (str.starts_with("QZT"))
            QVERIFY2(str.size() - 5 <= 40, str.c_str());
    }
    // The selection lies on the row that holds the first item.
    auto itSelect = std::find_if(vecScreen.begin(), vecScreen.end(),
                                 [](const std::string &str) { return str.starts_with("QZA"); });
    QVERIFY(itSelect != vecScreen.end());
    // The two digits after QZA are a row number written as in QZT, so they can be put into the
    // text command expected for the same row.
    std::string strRow = itSelect->substr(3, 2);
    QVERIFY(has("QZT" + strRow + "  Brightness                        70"));
    // Row 98 has to carry something after its leading blank, hence a size above 6.
    QVERIFY(std::any_of(vecScreen.begin(), vecScreen.end(),
                        [](const std::string &str) { return str.starts_with("QZT98 ") && str.size() > 6; }));
    QVERIFY(std::any_of(vecScreen.begin(), vecScreen.end(),
                        [](const std::string &str) { return str.starts_with("QZW") && str.size() == 11; }));
    QVERIFY(pSim->IsConsoleActive());
    QCOMPARE(pSim->Stats().m_nMisses, 0L);
}

void TstDevsimProtocol::oneCommandAtATime()
{
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    // This QZC is left unanswered on purpose. The quiet time checked next has to stay below the
    // reply time-out of 1 s, after which the device would go on by itself.
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("QZC"));
    QVERIFY(pc.Quiet(300)); // nothing more until the PC answers
    pc.WriteLine("A");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("QZT99Main menu"));
}

void TstDevsimProtocol::sizeFollowsOptions()
{
    CDeviceOptions options;
    options.m_nRows = 8;
    options.m_nCols = 20;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR0820"));
    std::vector<std::string> vecScreen = pc.ReadScreen();
    QVERIFY(!vecScreen.empty());
    for (const std::string &str : vecScreen) {
        if (!str.starts_with("QZT"))
            continue;
        // With eight rows the menu text may use rows 0 to 6. The numbers 98 and 99 are let through
        // as they aren't rows of the screen; 99 carries the title.
        int nRow = std::stoi(str.substr(3, 2));
        QVERIFY2(nRow == 98 || nRow == 99 || nRow < 7, str.c_str()); // the last row is the status line
        QVERIFY2(str.size() - 5 <= 20, str.c_str());
    }
}

void TstDevsimProtocol::testPattern()
{
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake("QZRT"), std::string("AQZR1640"));
    std::vector<std::string> vecScreen = pc.ReadScreen();
    QVERIFY(!vecScreen.empty());
    // Only the text of ordinary rows is gathered. The prefix is cut off, or its letters and digits
    // would count as characters of the pattern.
    std::string strAll;
    int nHighlights = 0;
    for (const std::string &str : vecScreen) {
        if (str.starts_with("QZT") && !str.starts_with("QZT98") && !str.starts_with("QZT99"))
            strAll += str.substr(5);
        // A highlight command counts when its last two characters aren't "00".
        if ((str.starts_with("QZA") || str.starts_with("QZB") || str.starts_with("QZW")) &&
            str.substr(str.size() - 2) != "00")
            ++nHighlights;
    }
    // The counter is an int because an 8-bit one could never pass 0xFF and the loop would not end.
    // The cast to char makes codes from 0x80 up match the stored bytes where char is signed.
    for (int ch = 0x20; ch <= 0xFF; ++ch)
        QVERIFY2(strAll.find(static_cast<char>(ch)) != std::string::npos, QByteArray::number(ch, 16));
    QCOMPARE(nHighlights, 3);
    QCOMPARE(pSim->Menu(), MENU_TEST);
}

void TstDevsimProtocol::pcExitEndsRun()
{
    CDeviceOptions options;
    // With this option the end of the PC's session ends the whole run, not just the console.
    options.m_bOnce = true;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    QVERIFY(!pc.ReadScreen().empty());
    pc.WriteLine("QZX");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
    // The A can be read before the device has finished stopping, so the state is polled instead of
    // checked once.
    QVERIFY(WaitUntil([&] { return !pSim->IsRunning(); })); // --once
    QVERIFY(!pSim->IsConsoleActive());
}

void TstDevsimProtocol::deviceExit_data()
{
    QTest::addColumn<std::vector<uint8_t>>("keys");
    QTest::newRow("Escape at the top") << std::vector<uint8_t>{0x29};
    // The selection starts on Brightness, the first of seven items, so six steps with 0x51 bring
    // it to Exit.
    QTest::newRow("Return on Exit") << std::vector<uint8_t>{0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x28};
    QTest::newRow("keypad Enter on Exit") << std::vector<uint8_t>{0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x58};
}

void TstDevsimProtocol::deviceExit()
{
    QFETCH(std::vector<uint8_t>, keys);
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    QVERIFY(!pc.ReadScreen().empty());
    std::vector<std::string> vecSeen;
    for (uint8_t nUsage : keys) {
        char sz[32];
        // The digits must be upper case, since a lower-case report is refused with U. For 0x51
        // this gives QZK0000510000000000.
        std::snprintf(sz, sizeof sz, "QZK0000%02X0000000000", nUsage);
        // Each key is followed by an all-zero report as its release, which keeps six equal presses
        // apart. The cast gives both list entries one type; without it the loop's list can't be
        // deduced.
        for (const char *pReport : {static_cast<const char *>(sz), "QZK0000000000000000"}) {
            pc.WriteLine(pReport);
            // Answer what the device draws until it is done; its X stays unanswered.
            for (const std::string &strLine : pc.AnswerUntilIdle(*pSim))
                vecSeen.push_back(strLine);
        }
    }
    QCOMPARE(std::count(vecSeen.begin(), vecSeen.end(), "QZX"), 1);
    // The search runs backwards and steps over plain answers such as "A", so it finds the last
    // command: nothing may be drawn after the QZX. The count of one above guarantees a hit before
    // the iterator is used.
    auto itLastCommand = std::find_if(vecSeen.rbegin(), vecSeen.rend(),
                                      [](const std::string &str) { return str.starts_with("QZ"); });
    QCOMPARE(*itLastCommand, std::string("QZX"));
    QVERIFY(pSim->IsConsoleActive()); // until the PC answers the X
    pc.WriteLine("A");
    QVERIFY(WaitUntil([&] { return !pSim->IsConsoleActive(); }));
}

void TstDevsimProtocol::missIsCountedAndDrawingGoesOn()
{
    CDeviceOptions options;
    // A short time-out lets the next command arrive well inside the 1000 ms that the read below
    // allows.
    options.m_nReplyTimeoutMs = 150;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("QZC"));
    // No reply: the next command follows after the time-out.
    QCOMPARE(pc.ReadLine(1000), std::optional<std::string>("QZT99Main menu"));
    pc.WriteLine("A");
    QVERIFY(pc.ReadScreen().size() > 3);
    // The last A may still be on its way when the screen has been read, so the counters get time
    // to settle. One command, the first QZC, stays without a reply.
    QVERIFY(WaitUntil([&] { return pSim->Stats().m_nRepliesA == pSim->Stats().m_nCommandsSent - 1; }));
    CDeviceStats stats = pSim->Stats();
    QCOMPARE(stats.m_nMisses, 1L);
    QCOMPARE(stats.m_nRepliesA, stats.m_nCommandsSent - 1);
    // Only answered commands leave a round-trip time; the missed one adds no entry.
    QCOMPARE(static_cast<long>(stats.m_vecRoundTripUs.size()), stats.m_nCommandsSent - 1);
}

void TstDevsimProtocol::requestsAnsweredWhileWaiting()
{
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("QZC"));
    // The report arrives while the device still waits for the reply to its QZC. It must get its
    // own A, and must not be taken for that reply.
    pc.WriteLine("QZK0000000000000000");
    QCOMPARE(pc.ReadLine(300), std::optional<std::string>("A")); // well before the 1 s time-out
    pc.WriteLine("A");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("QZT99Main menu"));
    // The PC's A was matched to the waiting QZC, so it doesn't count as stray.
    QCOMPARE(pSim->Stats().m_nStrayReplies, 0L);
}

void TstDevsimProtocol::pcMayReopen()
{
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    pc.Write("\xA5");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("ALLCMDEXTSWITCHED"));
    pc.Close();
    // This gives the device time to notice the closed port; only then does it mean something that
    // it still runs.
    QTest::qWait(200);
    QVERIFY(pSim->IsRunning());
    QVERIFY(pc.Open(pSim->SlavePath()));
    // The reopened port is served at once, without a second mode switch.
    pc.WriteLine("QZX");
    QCOMPARE(pc.ReadLine(), std::optional<std::string>("A"));
}

void TstDevsimProtocol::lfOnly()
{
    CDeviceOptions options;
    options.m_bLfOnly = true;
    CPcSide pc;
    auto pSim = StartDevice(options, pc);
    QVERIFY(pSim);
    pc.WriteLine("QZX");
    std::optional<std::string> line = pc.ReadLine();
    QCOMPARE(line, std::optional<std::string>("A"));
    // ReadLine drops a CR; look at the raw bytes of the next answer instead.
    pc.WriteLine("QZX");
    // Two lines have been sent by now: the answer read above and the one still to be read raw.
    QVERIFY(WaitUntil([&] { return pSim->Stats().m_nLinesSent == 2; }));
    char buf[8] = {};
    QTest::qWait(50);
    // The buffer is larger than the answer, so an "A\r\n" would return 3 bytes and fail here.
    QCOMPARE(::read(pc.Fd(), buf, sizeof buf), ssize_t(2));
    QCOMPARE(QByteArray(buf, 2), QByteArray("A\n"));
}

QTEST_GUILESS_MAIN(TstDevsimProtocol)
#include "tst_devsimprotocol.moc"
