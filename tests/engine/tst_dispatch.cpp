// Line reception: splitting the port's bytes into lines, reply lines against device
// lines, the mode-switch filter and the cap on an overlong line.

#include "engine/protocol.h"
#include "engine_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

int CountingCallback(void *pContext, std::string, int, int)
{
    ++*static_cast<int *>(pContext);
    return 1;
}

} // namespace

class TstDispatch : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtLineFeed();
    void longLineAcrossReads();
    void burstInOneNotification();
    void largeReadsDispatchLineByLine_data();
    void largeReadsDispatchLineByLine();
    void requestFromInsideADispatchLeavesBeforeTheWait();
    void classOfLine_data();
    void classOfLine();
    void consoleAnswers();
    void modeSwitchFilter_data();
    void modeSwitchFilter();
    void unexpectedReply_data();
    void unexpectedReply();
    void deviceLineWhileRequestInFlight();
    void failedPortStillDispatches();
    void overlongLineCut_data();
    void overlongLineCut();
    void burstTakenInTurns();
};

void TstDispatch::splitsAtLineFeed()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.Receive("QZC\nQZS\r\nQZT0");
    QCOMPARE(rig.console.m_strEvents, std::string("cmd:QZC|U cmd:QZS|U "));
    QCOMPARE(rig.engine.RxBuffer(), std::string("QZT0"));
    QCOMPARE(rig.port.TakeWritten(), std::string("A\r\nA\r\n"));
    QCOMPARE(rig.engine.DispatchLine(), 0);

    rig.Receive("1x\n");
    QCOMPARE(rig.engine.LastCommand(), std::string("QZT01x"));
    QVERIFY(rig.engine.RxBuffer().empty());
}

void TstDispatch::longLineAcrossReads()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    const std::string strLine = "QZT01" + std::string(150, 'x');
    rig.Receive(strLine + "\r\n");
    QVERIFY(rig.port.m_nReads >= 3);
    QCOMPARE(rig.console.m_strEvents, "cmd:" + strLine + "|U ");
    QCOMPARE(rig.TakeLog(), Stamped({"RC:"}) + strLine + "\r\n" + Stamped({"Tx:A\r\n"}));
}

// The port hands out 79 bytes a read; every line must still be dispatched now.
void TstDispatch::burstInOneNotification()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    std::string strBurst;
    for (int i = 0; i < 50; ++i)
        strBurst += "QZT" + std::to_string(10 + i) + "line\r\n";
    rig.Receive(strBurst);
    std::string strAnswers;
    for (int i = 0; i < 50; ++i)
        strAnswers += "A\r\n";
    QCOMPARE(rig.port.TakeWritten(), strAnswers);
    QCOMPARE(rig.engine.LastCommand(), std::string("QZT59line"));
    QVERIFY(rig.engine.RxBuffer().empty());
    QVERIFY(rig.port.m_strPending.empty());
}

// The port may hand over more than 79 bytes at a time: each line is still dispatched on
// its own and in order, the replies of one read leave in one write, and the log file
// holds every line, in order, once the notification is done.
void TstDispatch::largeReadsDispatchLineByLine_data()
{
    QTest::addColumn<int>("readMax");
    QTest::addColumn<int>("writes");
    QTest::newRow("the burst in one read") << 16384 << 1;
    QTest::newRow("reads ending inside lines") << 100 << 6; // 550 bytes
}

void TstDispatch::largeReadsDispatchLineByLine()
{
    QFETCH(int, readMax);
    QFETCH(int, writes);
    QTemporaryDir dir;
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.log.SetLogPath(dir.filePath(QStringLiteral("burst.log")).toStdString());
    QVERIFY(rig.log.OpenLogFile());
    rig.port.m_nAvailableMax = static_cast<size_t>(readMax);

    std::string strBurst, strEvents, strLog, strReplies;
    for (int i = 0; i < 50; ++i) {
        const std::string strLine = "QZT" + std::to_string(10 + i) + "line";
        strBurst += strLine + "\r\n";
        strEvents += "cmd:" + strLine + "|U ";
        strLog += "2007RC:" + strLine + "\r\n2007Tx:A\r\n";
        strReplies += "A\r\n";
    }
    rig.Receive(strBurst);
    QCOMPARE(rig.console.m_strEvents, strEvents);
    QCOMPARE(rig.port.m_nWrites, writes);
    QCOMPARE(rig.port.TakeWritten(), strReplies);
    QFile file(QString::fromStdString(rig.log.LogPath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), strLog);
    QVERIFY(rig.engine.RxBuffer().empty());
}

// A console that asks something while a line is dispatched: the replies and log lines
// gathered until then reach the port and the file before the wait begins.
void TstDispatch::requestFromInsideADispatchLeavesBeforeTheWait()
{
    QTemporaryDir dir;
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.log.SetLogPath(dir.filePath(QStringLiteral("wait.log")).toStdString());
    QVERIFY(rig.log.OpenLogFile());
    rig.port.m_nAvailableMax = 4096;
    const auto fileText = [&rig] {
        QFile file(QString::fromStdString(rig.log.LogPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
    };
    std::string strWrittenAtWait, strFileAtWait;
    rig.console.m_onCommand = [&](const std::string &strLine) {
        if (strLine != "QZT02")
            return;
        rig.host.m_script.push_back([&] {
            strWrittenAtWait = rig.port.m_strWritten;
            strFileAtWait = fileText();
            rig.Receive("A\r\n");
        });
        std::string strReply;
        QCOMPARE(rig.engine.SendAndWait("QZX\r\n", strReply), 1);
    };
    rig.Receive("QZT01\nQZT02\nQZT03\n");
    QCOMPARE(strWrittenAtWait, std::string("A\r\nQZX\r\n"));
    QCOMPARE(strFileAtWait, Stamped({"RC:QZT01\r\n", "Tx:A\r\n", "RC:QZT02\r\n", "Tx:QZX\r\n"}));
    QCOMPARE(rig.port.m_strWritten, std::string("A\r\nQZX\r\nA\r\nA\r\n"));
    // The line read before the answer is taken first; QZT02's own reply follows its handler.
    QCOMPARE(fileText(), Stamped({"RC:QZT01\r\n", "Tx:A\r\n", "RC:QZT02\r\n", "Tx:QZX\r\n", "RC:QZT03\r\n",
                                  "Tx:A\r\n", "RA:A\r\n", "Tx:A\r\n"}));
}

// No console, empty queue.
void TstDispatch::classOfLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("lastReply");
    QTest::addColumn<QByteArray>("lastCommand");

    QTest::newRow("LF alone") << QByteArray("\n") << QByteArray("2007RC:\r\n2007Tx:U\r\n")
                              << QByteArray("U\r\n") << QByteArray() << QByteArray();
    QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("2007RC:\r\n2007Tx:U\r\n")
                           << QByteArray("U\r\n") << QByteArray() << QByteArray();
    QTest::newRow("lower-case a") << QByteArray("a\r\n") << QByteArray("2007RC:a\r\n2007Tx:U\r\n")
                                  << QByteArray("U\r\n") << QByteArray() << QByteArray("a");
    QTest::newRow("text after CR") << QByteArray("QZS\rjunk\n") << QByteArray("2007RC:QZS\r\n2007Tx:U\r\n")
                                   << QByteArray("U\r\n") << QByteArray() << QByteArray("QZS");
    QTest::newRow("A CR xyz") << QByteArray("A\rxyz\n") << QByteArray("2007RA unerwartet:A\r\n")
                              << QByteArray() << QByteArray("A") << QByteArray();
    QTest::newRow("N") << QByteArray("Nfoo\n") << QByteArray("2007RA unerwartet:Nfoo\r\n") << QByteArray()
                       << QByteArray("Nfoo") << QByteArray();
    QTest::newRow("U") << QByteArray("U\r\n") << QByteArray("2007RA unerwartet:U\r\n") << QByteArray()
                       << QByteArray("U") << QByteArray();
    // Bytes of the line go into the log unchanged.
    QTest::newRow("8-bit") << QByteArray("QZT01\xE4%s\n") << QByteArray("2007RC:QZT01\xE4%s\r\n2007Tx:U\r\n")
                           << QByteArray("U\r\n") << QByteArray() << QByteArray("QZT01\xE4%s");
}

void TstDispatch::classOfLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, lastReply);
    QFETCH(QByteArray, lastCommand);

    CEngineRig rig;
    rig.Receive(line.toStdString());
    QCOMPARE(QByteArray::fromStdString(rig.TakeLog()), log);
    QCOMPARE(QByteArray::fromStdString(rig.port.TakeWritten()), written);
    QCOMPARE(QByteArray::fromStdString(rig.engine.LastReply()), lastReply);
    QCOMPARE(QByteArray::fromStdString(rig.engine.LastCommand()), lastCommand);
}

void TstDispatch::consoleAnswers()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.console.m_strAnswer = "N";
    rig.Receive("QZA05x203\r\n");
    QCOMPARE(rig.console.m_strEvents, std::string("cmd:QZA05x203|U "));
    QCOMPARE(rig.TakeLog(), Stamped({"RC:QZA05x203\r\n", "Tx:N\r\n"}));
}

// The mode switch in flight, with the console open.
void TstDispatch::modeSwitchFilter_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("completed");

    QTest::newRow("confirmation") << QByteArray("ALLCMDEXTSWITCHED\r\n")
                                  << QByteArray("2007RA:ALLCMDEXTSWITCHED\r\n") << true;
    QTest::newRow("confirmation inside a reply")
        << QByteArray("A ALLCMDEXTSWITCHED ok\n") << QByteArray("2007RA:A ALLCMDEXTSWITCHED ok\r\n") << true;
    // Passes the filter, but it is a device line; the switch keeps waiting.
    QTest::newRow("confirmation in a device line")
        << QByteArray("xALLCMDEXTSWITCHED\r\n") << QByteArray("2007RC:xALLCMDEXTSWITCHED\r\n2007Tx:A\r\n")
        << false;
    QTest::newRow("bare A discarded") << QByteArray("A\r\n") << QByteArray() << false;
    QTest::newRow("screen command discarded") << QByteArray("QZC\n") << QByteArray() << false;
}

void TstDispatch::modeSwitchFilter()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, log);
    QFETCH(bool, completed);

    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    int nCalls = 0;
    rig.engine.EnqueueTx(Protocol::ModeSwitch(), 3, 1000, 0, CountingCallback, &nCalls);
    rig.engine.SetReplyTimeouts(3);
    rig.TakeLog();
    rig.host.m_strCalls.clear();

    rig.Receive(line.toStdString());
    QCOMPARE(QByteArray::fromStdString(rig.TakeLog()), log);
    QCOMPARE(nCalls, completed ? 1 : 0);
    QCOMPARE(rig.engine.IsTxQueueEmpty(), completed);
    QCOMPARE(rig.host.m_bTimerRunning, !completed);
    QCOMPARE(rig.engine.ReplyTimeouts(), completed ? 0 : 3);
    QVERIFY(rig.engine.RxBuffer().empty());
}

void TstDispatch::unexpectedReply_data()
{
    QTest::addColumn<int>("addInfos");
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("logged") << 1 << QByteArray("2007RA unerwartet:A\r\n");
    QTest::newRow("infos off") << 0 << QByteArray();
}

void TstDispatch::unexpectedReply()
{
    QFETCH(int, addInfos);
    QFETCH(QByteArray, log);
    CEngineRig rig;
    rig.log.SetLogAddInfos(addInfos);
    rig.engine.SetReplyTimeouts(4);
    rig.Receive("A\r\n");
    QCOMPARE(QByteArray::fromStdString(rig.TakeLog()), log);
    QCOMPARE(rig.engine.ReplyTimeouts(), 0);
    QCOMPARE(rig.engine.LastReply(), std::string("A"));
    QCOMPARE(rig.host.m_strCalls, std::string());
    QVERIFY(rig.engine.IsTxQueueEmpty());
}

void TstDispatch::deviceLineWhileRequestInFlight()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    const std::string strKey = "QZK0000510000000000\r\n";
    rig.engine.EnqueueTx(strKey, 1, 1000, 0, nullptr);
    rig.engine.SetReplyTimeouts(2);
    rig.Receive("QZS\n");
    QCOMPARE(rig.port.TakeWritten(), strKey + "A\r\n");
    QCOMPARE(rig.host.m_strCalls, std::string("set:1000 "));
    QCOMPARE(rig.engine.ReplyTimeouts(), 2);
    QVERIFY(!rig.engine.IsTxQueueEmpty());

    rig.Receive("A\n");
    QVERIFY(rig.engine.IsTxQueueEmpty());
    QCOMPARE(rig.TakeLog(), "2007Tx:" + strKey + Stamped({"RC:QZS\r\n", "Tx:A\r\n", "RA:A\r\n"}));
}

// The read that fails the port brought a line: the console is told to end first,
// and the line is still handled. No further read is made.
void TstDispatch::failedPortStillDispatches()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.port.Feed("QZC\nQZS\n");
    rig.port.m_nStateAfterRead = PORT_ERROR;
    rig.engine.OnSerialRx();
    QCOMPARE(rig.port.m_nReads, 1);
    // The read's failure first; the replies of the read go in one write, whose failure
    // is told once.
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 cmd:QZC|U cmd:QZS|U end:61213 "));
    QCOMPARE(rig.TakeLog(), Stamped({"RC:QZC\r\n", "Tx:A\r\n", "RC:QZS\r\n", "Tx:A\r\n"}));
}

void TstDispatch::overlongLineCut_data()
{
    QTest::addColumn<int>("addInfos");
    QTest::addColumn<int>("extra"); // bytes beyond the cap
    QTest::newRow("dropped, logged") << 1 << 4469;
    QTest::newRow("dropped, infos off") << 0 << 4469;
    // The CR is the line's last byte within the cap: nothing is lost.
    QTest::newRow("CR at the cap") << 1 << -1;
}

void TstDispatch::overlongLineCut()
{
    QFETCH(int, addInfos);
    QFETCH(int, extra);

    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.log.SetLogAddInfos(addInfos);
    const size_t nCap = CLinkEngine::RX_LINE_CAP;
    std::string strLine = "QZT01" + std::string(nCap - 5 + extra, 'x');
    // Two notifications, as a device that pauses inside the line.
    rig.Receive(strLine.substr(0, 1000));
    rig.Receive(strLine.substr(1000) + "\r\nQZS\n");

    QVERIFY(rig.engine.RxBuffer().empty());
    const size_t nKept = std::min(strLine.size(), nCap);
    strLine.resize(nKept);
    QCOMPARE(rig.engine.LastCommand(), std::string("QZS"));
    QCOMPARE(rig.console.m_strEvents, "cmd:" + strLine + "|U cmd:QZS|U ");
    std::string strInfo;
    if (addInfos && extra >= 0) // the CR is cut as well
        strInfo = "2007RC dropped: " + std::to_string(extra + 1) + " bytes of an overlong line\r\n";
    QCOMPARE(rig.TakeLog(),
             strInfo + "2007RC:" + strLine + "\r\n" + Stamped({"Tx:A\r\n", "RC:QZS\r\n", "Tx:A\r\n"}));
}

void TstDispatch::burstTakenInTurns()
{
    CEngineRig rig;
    std::string strBurst;
    for (int i = 0; i < 400; ++i)
        strBurst += "QZT05" + std::string(43, 'a' + i % 26) + "\n";
    rig.port.Feed(strBurst);
    // One notification takes a turn's worth and asks for the next, so the window's
    // other events are served in between; no line is left behind at the end.
    rig.engine.OnSerialRx();
    QCOMPARE(rig.host.m_nRxPosts, 1);
    const size_t nFirstTurn = rig.port.m_strWritten.size();
    QVERIFY(nFirstTurn > 0 && nFirstTurn < 400 * 3);
    for (int nTurn = 0; nTurn < 20 && rig.host.m_nRxPosts > nTurn; ++nTurn)
        rig.engine.OnSerialRx();
    QCOMPARE(rig.port.m_strWritten, [] {
        std::string str;
        for (int i = 0; i < 400; ++i)
            str += "U\r\n";
        return str;
    }());
}

QTEST_GUILESS_MAIN(TstDispatch)
#include "tst_dispatch.moc"
