// The transmit queue: one request in flight, kinds, time-outs, the full ring and
// writes into a port that is not open.

#include "engine_fixture.h"

#include <QTest>

namespace {

// Logs its call, so a test sees where it ran among the log lines.
int RecordingCallback(void *pContext, std::string strReply, int bTimedOut, int nArg)
{
    CCommLog &log = *static_cast<CCommLog *>(pContext);
    log.WriteLog(log.TimeStamp() + "CB:" + strReply + "," + std::to_string(bTimedOut) + "," +
                     std::to_string(nArg) + "\r\n",
                 1);
    return 1;
}

const std::string KEY1 = "QZK0000040000000000\r\n";
const std::string KEY2 = "QZK0000050000000000\r\n";

} // namespace

class TstTxQueue : public QObject
{
    Q_OBJECT

private slots:
    void kindCompletion_data();
    void kindCompletion();
    void fullQueueRefuses_data();
    void fullQueueRefuses();
    void indexesWrap();
    void sixthTimeoutStalls();
    void replyRestartsTimeoutCount();
    void writeIntoPortNotOpen_data();
    void writeIntoPortNotOpen();
    void staleTickWithEmptyQueue();
};

// Two requests, the first of the given kind; then a reply line or a time-out.
void TstTxQueue::kindCompletion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<QByteArray>("replyLine");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("hostCalls");

    const std::string k1 = "Tx:" + KEY1, k2 = "Tx:" + KEY2;
    auto log = [](std::initializer_list<std::string> lines) {
        QByteArray a;
        for (const std::string &s : lines)
            a += QByteArray("2007") + QByteArray::fromStdString(s);
        return a;
    };

    // Kind 0 does not wait: both go out at once; the event then meets the second.
    QTest::newRow("0 reply") << 0 << false << QByteArray("A\r\n") << log({k1, k2, "RA:A\r\n"})
                             << QByteArray("set:900 kill ");
    QTest::newRow("0 timeout") << 0 << true << QByteArray() << log({k1, k2, "RA Timeout!\r\n"})
                               << QByteArray("set:900 kill ");
    // Kind 1 never calls the callback, though the entry has one.
    QTest::newRow("1 reply") << 1 << false << QByteArray("A\r\n") << log({k1, "RA:A\r\n", k2})
                             << QByteArray("set:700 kill set:900 ");
    QTest::newRow("1 timeout") << 1 << true << QByteArray() << log({k1, "RA Timeout!\r\n", k2})
                               << QByteArray("set:700 kill set:900 ");
    // Callback first, then the reply line, then the next request.
    QTest::newRow("2 reply") << 2 << false << QByteArray("Nxy\r\n")
                             << log({k1, "CB:Nxy,0,7\r\n", "RA:Nxy\r\n", k2})
                             << QByteArray("set:700 kill set:900 ");
    // A time-out hands over the previous exchange's reply, flagged 1.
    QTest::newRow("2 timeout") << 2 << true << QByteArray()
                               << log({k1, "RA Timeout!\r\n", "CB:Aold,1,7\r\n", k2})
                               << QByteArray("set:700 kill set:900 ");
    QTest::newRow("3 reply") << 3 << false << QByteArray("ALLCMDEXTSWITCHED\r\n")
                             << log({k1, "CB:ALLCMDEXTSWITCHED,0,7\r\n", "RA:ALLCMDEXTSWITCHED\r\n", k2})
                             << QByteArray("set:700 kill set:900 ");
    QTest::newRow("3 timeout") << 3 << true << QByteArray()
                               << log({k1, "RA Timeout!\r\n", "CB:Aold,1,7\r\n", k2})
                               << QByteArray("set:700 kill set:900 ");
}

void TstTxQueue::kindCompletion()
{
    QFETCH(int, kind);
    QFETCH(bool, timeout);
    QFETCH(QByteArray, replyLine);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, hostCalls);

    CEngineRig rig;
    // An earlier exchange leaves the reply a time-out hands over.
    QCOMPARE(rig.engine.EnqueueTx("QZX\r\n", 1, 1000, 0, nullptr), 1);
    rig.Receive("Aold\n");
    QCOMPARE(rig.engine.LastReply(), std::string("Aold"));
    rig.TakeLog();
    rig.port.TakeWritten();
    rig.host.m_strCalls.clear();
    QCOMPARE(rig.engine.EnqueueTx(KEY1, kind, 700, 7, RecordingCallback, &rig.log), 1);
    // Sent before EnqueueTx returns.
    QCOMPARE(rig.port.m_strWritten, KEY1);
    QCOMPARE(rig.engine.EnqueueTx(KEY2, 1, 900, 8, RecordingCallback, &rig.log), 1);
    if (timeout)
        rig.engine.OnReplyTimer();
    else
        rig.Receive(replyLine.toStdString());

    QCOMPARE(QByteArray::fromStdString(rig.TakeLog()), log);
    QCOMPARE(QByteArray::fromStdString(rig.host.m_strCalls), hostCalls);
    QCOMPARE(rig.port.TakeWritten(), KEY1 + KEY2);
}

void TstTxQueue::fullQueueRefuses_data()
{
    QTest::addColumn<int>("addInfos");
    QTest::addColumn<QByteArray>("refusedLine");
    // '%' in the text must come out literally.
    QTest::newRow("logged") << 1 << QByteArray("2007Tx Cancelled: QZK%s%d%n\r\n");
    QTest::newRow("infos off") << 0 << QByteArray();
}

void TstTxQueue::fullQueueRefuses()
{
    QFETCH(int, addInfos);
    QFETCH(QByteArray, refusedLine);

    CEngineRig rig;
    rig.log.SetLogAddInfos(addInfos);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(rig.engine.EnqueueTx("QZK" + std::to_string(i) + "\r\n", 1, 1000, 0, nullptr), 1);
    QCOMPARE(QByteArray::fromStdString(rig.TakeLog()), QByteArray("2007Tx:QZK0\r\n"));
    const int nTail = rig.engine.TxTail();

    QCOMPARE(rig.engine.EnqueueTx("QZK%s%d%n\r\n", 1, 1000, 0, nullptr), 0);
    QCOMPARE(QByteArray::fromStdString(rig.TakeLog()), refusedLine);
    QCOMPARE(rig.engine.TxTail(), nTail);
    QCOMPARE(rig.port.TakeWritten(), std::string("QZK0\r\n"));

    // Once the head entry is answered there is room again.
    rig.Receive("A\n");
    QCOMPARE(rig.engine.EnqueueTx("QZK4\r\n", 1, 1000, 0, nullptr), 1);
}

void TstTxQueue::indexesWrap()
{
    CEngineRig rig;
    // Move both indexes to slot 3, so the next four entries occupy 3, 4, 0, 1.
    for (int i = 0; i < 3; ++i) {
        rig.engine.EnqueueTx("QZX\r\n", 1, 1000, 0, nullptr);
        rig.Receive("A\n");
    }
    QCOMPARE(rig.engine.TxHead(), 3);
    QCOMPARE(rig.engine.TxTail(), 3);
    rig.port.TakeWritten();

    for (int i = 0; i < 4; ++i)
        QCOMPARE(rig.engine.EnqueueTx("E" + std::to_string(i) + "\r\n", 1, 1000, 0, nullptr), 1);
    QCOMPARE(rig.engine.TxTail(), 2);
    QCOMPARE(rig.engine.EnqueueTx("E4\r\n", 1, 1000, 0, nullptr), 0);

    for (int i = 0; i < 4; ++i)
        rig.Receive("A\n");
    QCOMPARE(rig.port.TakeWritten(), std::string("E0\r\nE1\r\nE2\r\nE3\r\n"));
    QCOMPARE(rig.engine.TxHead(), 2);
    QVERIFY(rig.engine.IsTxQueueEmpty());
}

void TstTxQueue::sixthTimeoutStalls()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    for (int i = 1; i <= 5; ++i) {
        rig.engine.EnqueueTx(KEY1, 2, 1000, i, RecordingCallback, &rig.log);
        rig.engine.OnReplyTimer();
    }
    QCOMPARE(rig.engine.ReplyTimeouts(), 5);
    std::string strFive;
    for (int i = 1; i <= 5; ++i)
        strFive += "2007Tx:" + KEY1 + "2007RA Timeout!\r\n2007CB:,1," + std::to_string(i) + "\r\n";
    QCOMPARE(rig.TakeLog(), strFive);
    QCOMPARE(rig.console.m_strEvents, std::string());

    rig.engine.EnqueueTx(KEY2, 2, 1000, 6, RecordingCallback, &rig.log);
    rig.host.m_strCalls.clear();
    rig.engine.OnReplyTimer();
    // No log line, no callback, the entry stays, no timer.
    QCOMPARE(rig.TakeLog(), "2007Tx:" + KEY2);
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 "));
    QCOMPARE(rig.host.m_strCalls, std::string("kill "));
    QVERIFY(!rig.engine.IsTxQueueEmpty());

    // Stalled: a new request only waits; a reply line completes the stalled one.
    rig.engine.EnqueueTx(KEY1, 1, 1000, 0, nullptr);
    QCOMPARE(rig.TakeLog(), std::string());
    rig.Receive("A\r\n");
    QCOMPARE(rig.TakeLog(), Stamped({"CB:A,0,6\r\n", "RA:A\r\n"}) + "2007Tx:" + KEY1);
    QCOMPARE(rig.engine.ReplyTimeouts(), 0);
}

void TstTxQueue::replyRestartsTimeoutCount()
{
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    auto timeOut = [&rig](int nTimes) {
        for (int i = 0; i < nTimes; ++i) {
            rig.engine.EnqueueTx(KEY1, 1, 1000, 0, nullptr);
            rig.engine.OnReplyTimer();
        }
    };
    timeOut(5);
    rig.engine.EnqueueTx(KEY1, 1, 1000, 0, nullptr);
    rig.Receive("A\n");
    timeOut(5);
    QCOMPARE(rig.console.m_strEvents, std::string());
    timeOut(1);
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 "));
}

void TstTxQueue::writeIntoPortNotOpen_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("closed") << PORT_CLOSED;
    QTest::newRow("failed") << PORT_ERROR;
}

void TstTxQueue::writeIntoPortNotOpen()
{
    QFETCH(int, state);
    CEngineRig rig;
    rig.engine.SetConsole(&rig.console);
    rig.port.m_nState = state;

    QCOMPARE(rig.engine.EnqueueTx(KEY1, 1, 1000, 0, nullptr), 1);
    QCOMPARE(rig.TakeLog(), "2007Tx:" + KEY1);
    QCOMPARE(rig.host.m_strCalls, std::string("set:1000 "));
    QCOMPARE(rig.console.m_strEvents, std::string("end:61213 "));

    // The queue carries on by its time-out.
    rig.engine.EnqueueTx(KEY2, 1, 1000, 0, nullptr);
    rig.engine.OnReplyTimer();
    QCOMPARE(rig.TakeLog(), Stamped({"RA Timeout!\r\n"}) + "2007Tx:" + KEY2);
}

// The reply timer survives a reset; its tick then only counts and logs.
void TstTxQueue::staleTickWithEmptyQueue()
{
    CEngineRig rig;
    rig.engine.EnqueueTx(KEY1, 2, 1000, 0, RecordingCallback, &rig.log);
    rig.engine.ResetLink();
    rig.TakeLog();
    rig.engine.OnReplyTimer();
    QCOMPARE(rig.TakeLog(), Stamped({"RA Timeout!\r\n"}));
    QCOMPARE(rig.engine.ReplyTimeouts(), 1);
    QVERIFY(rig.engine.IsTxQueueEmpty());
    QCOMPARE(rig.port.TakeWritten(), KEY1);
}

QTEST_GUILESS_MAIN(TstTxQueue)
#include "tst_txqueue.moc"
