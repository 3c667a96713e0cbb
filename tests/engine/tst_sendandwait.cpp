// SendAndWait: the blocking request over the queue. The host's message loop runs a
// script; each step is one message (a line from the device, a timer tick).

#include "engine/protocol.h"
#include "engine_fixture.h"

#include <QTest>

class TstSendAndWait : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void fullQueueFailsAtOnce();
    void linkErrorWhileWaiting();
    void writeIntoClosedPortFailsAtOnce();
    void sixthTimeoutEndsWait();
    void lateCompletionDoesNotEndNextWait();
    void nestedWaitRefused();
    void linesBehindTheAnswerWaitForTheCaller();
};

void TstSendAndWait::outcome_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lines"); // what the device sends; empty: nothing (time-out)
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("A") << QByteArray("QZX\r\n") << QByteArray("A\r\n") << 2 << 1 << QByteArray("A");
    QTest::newRow("size answer") << QByteArray("QZRM\r\n") << QByteArray("AQZR1640\r\n") << 2 << 1
                                 << QByteArray("AQZR1640");
    QTest::newRow("N") << QByteArray("QZX\r\n") << QByteArray("N\n") << 2 << 1 << QByteArray("N");
    // Answered, yet a failure.
    QTest::newRow("U") << QByteArray("QZX\r\n") << QByteArray("U\r\n") << 2 << 0 << QByteArray("untouched");
    QTest::newRow("time-out") << QByteArray("QZX\r\n") << QByteArray() << 2 << 0 << QByteArray("untouched");
    QTest::newRow("mode switch confirmed") << QByteArray("\xA5") << QByteArray("ALLCMDEXTSWITCHED\r\n") << 3
                                           << 1 << QByteArray("ALLCMDEXTSWITCHED");
    // "A" alone is filtered out while the mode switch waits; it ends by its time-out.
    QTest::newRow("mode switch, bare A")
        << QByteArray("\xA5") << QByteArray("A\r\n") << 3 << 0 << QByteArray("untouched");
    QTest::newRow("0xA5 and more") << QByteArray("\xA5x") << QByteArray("A\r\n") << 2 << 1 << QByteArray("A");
}

void TstSendAndWait::outcome()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lines);
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(QByteArray, reply);

    CEngineRig rig;
    CLinkEngine &engine = rig.engine;
    int nKind = -1, nTimeout = -1;
    rig.host.m_script.push_back([&] {
        const TxEntry &head = engine.HeadEntry();
        nKind = head.nKind;
        nTimeout = head.nTimeoutMs;
        if (!lines.isEmpty())
            rig.Receive(lines.toStdString());
    });
    // With the script used up, the fake host ticks the running reply timer.

    std::string strReply = "untouched";
    QCOMPARE(engine.SendAndWait(text.toStdString(), strReply), result);
    QCOMPARE(QByteArray::fromStdString(strReply), reply);
    QCOMPARE(nKind, kind);
    QCOMPARE(nTimeout, 1000);
    QCOMPARE(QByteArray::fromStdString(rig.port.TakeWritten()), text);
    QVERIFY(engine.IsTxQueueEmpty());
    QVERIFY(!engine.IsWaiting());
}

void TstSendAndWait::fullQueueFailsAtOnce()
{
    CEngineRig rig;
    for (int i = 0; i < 4; ++i)
        rig.engine.EnqueueTx(Protocol::ExitCommand(), 1, 1000, 0, nullptr);
    rig.TakeLog();
    std::string strReply;
    QCOMPARE(rig.engine.SendAndWait("QZRM\r\n", strReply), 0);
    QCOMPARE(rig.host.m_nPumps, 0);
    QCOMPARE(rig.TakeLog(), Stamped({"Tx Cancelled: QZRM\r\n"}));
    QVERIFY(!rig.engine.IsWaiting());
}

void TstSendAndWait::linesBehindTheAnswerWaitForTheCaller()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    // The size answer and the first screen command arrive in one read.
    rig.host.m_script.push_back([&rig] { rig.Receive("AQZR1640\r\nQZC\r\n"); });
    std::string strReply;
    QCOMPARE(rig.engine.SendAndWait(Protocol::ConsoleRequest(0), strReply), 1);
    QCOMPARE(strReply, std::string("AQZR1640"));
    // The caller resumes before the command is interpreted; a notification is asked for.
    QCOMPARE(rig.console.m_strEvents, std::string());
    QCOMPARE(rig.host.m_nRxPosts, 1);
    rig.engine.OnSerialRx();
    QCOMPARE(rig.console.m_strEvents, std::string("cmd:QZC|U "));
}

void TstSendAndWait::linkErrorWhileWaiting()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    // The port fails; the notification that follows finds it not open.
    rig.host.m_script.push_back([&rig] {
        rig.port.m_nState = PORT_ERROR;
        rig.engine.OnSerialRx();
    });
    std::string strReply = "untouched";
    QCOMPARE(rig.engine.SendAndWait(Protocol::ExitCommand(), strReply), 0);
    QCOMPARE(strReply, std::string("untouched"));
    QCOMPARE(rig.host.m_nPumps, 1);
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 "));
}

void TstSendAndWait::writeIntoClosedPortFailsAtOnce()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.port.m_nState = PORT_CLOSED;
    std::string strReply;
    QCOMPARE(rig.engine.SendAndWait(Protocol::ModeSwitch(), strReply), 0);
    QCOMPARE(rig.host.m_nPumps, 0);
    QCOMPARE(rig.TakeLog(), std::string("2007Tx:\xA5"));
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 "));
}

// Five keyboard reports went unanswered; the exit request is the sixth.
void TstSendAndWait::sixthTimeoutEndsWait()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.engine.SetReplyTimeouts(5);
    std::string strReply;
    QCOMPARE(rig.engine.SendAndWait(Protocol::ExitCommand(), strReply), 0);
    QCOMPARE(rig.host.m_nPumps, 1);
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 "));
    QCOMPARE(rig.TakeLog(), "2007Tx:" + Protocol::ExitCommand());
}

// A wait ended by a link error leaves its request in flight; when that request is
// answered later, the answer belongs to it, not to the next caller's wait.
void TstSendAndWait::lateCompletionDoesNotEndNextWait()
{
    CEngineRig rig;
    rig.host.m_script.push_back([&rig] { rig.engine.ReportLinkError(); });
    std::string strReply;
    QCOMPARE(rig.engine.SendAndWait(Protocol::ModeSwitch(), strReply), 0);

    rig.host.m_script.push_back([&rig] { rig.Receive("ALLCMDEXTSWITCHED\r\n"); });
    rig.host.m_script.push_back([&rig] { rig.Receive("N\r\n"); });
    QCOMPARE(rig.engine.SendAndWait(Protocol::ExitCommand(), strReply), 1);
    QCOMPARE(strReply, std::string("N"));
    QCOMPARE(rig.port.TakeWritten(), Protocol::ModeSwitch() + Protocol::ExitCommand());
}

void TstSendAndWait::nestedWaitRefused()
{
    CEngineRig rig;
    int nInner = -1;
    rig.host.m_script.push_back([&rig, &nInner] {
        std::string strInner;
        nInner = rig.engine.SendAndWait("QZRT\r\n", strInner);
        rig.Receive("A\r\n");
    });
    std::string strReply;
    QCOMPARE(rig.engine.SendAndWait(Protocol::ExitCommand(), strReply), 1);
    QCOMPARE(nInner, 0);
    QCOMPARE(rig.port.TakeWritten(), Protocol::ExitCommand());
}

QTEST_GUILESS_MAIN(TstSendAndWait)
#include "tst_sendandwait.moc"
