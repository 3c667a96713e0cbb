// The console's opening handshake over the link engine, without a window: the engine rig
// plays the device, one scripted answer (or silence, ended by the reply timer) per request.

#include "console/openinghandshake.h"
#include "engine/protocol.h"
#include "engine/stringtable.h"
#include "engine_fixture.h"

#include <QtTest>

class TstOpeningHandshake : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
};

void TstOpeningHandshake::outcome_data()
{
    // answers: the device's line for each request in turn, "-" for none (the request times
    // out), "!" for none while the console is ended meanwhile (as a link error does).
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sent"); // the requests in order: S switch, X exit, M/T console
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("errorId");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");

    QTest::newRow("all answered") << "ALLCMDEXTSWITCHED|A|AQZR1640" << 0 << "SXM" << false << 0 << "" << 16
                                  << 40;
    QTest::newRow("test console") << "ALLCMDEXTSWITCHED|A|AQZR0299" << Protocol::CONSOLE_MODE_TEST << "SXT"
                                  << false << 0 << "" << 2 << 99;
    QTest::newRow("third exit answered")
        << "-|-|-|A|AQZR1640" << 0 << "SXXXM" << false << 0 << "" << 16 << 40;
    QTest::newRow("switch confirmed, no exit answered")
        << "ALLCMDEXTSWITCHED|-|-|-|AQZR1640" << 0 << "SXXXM" << false << 0 << "" << 16 << 40;
    QTest::newRow("nothing answered") << "-|-|-|-" << 0 << "SXXX" << false << int(IDS_NO_CONNECTION)
                                      << "no answer to the mode switch within 1 s; no answer to the exit "
                                         "command (QZX) within 1 s (three times)"
                                      << 0 << 0;
    QTest::newRow("exit refused")
        << "-|U|U|U" << 0 << "SXXX" << false << int(IDS_NO_CONNECTION)
        << "no answer to the mode switch within 1 s; the exit command (QZX) was answered \"U\" (three times)"
        << 0 << 0;
    QTest::newRow("console request unanswered")
        << "ALLCMDEXTSWITCHED|A|-" << 0 << "SXM" << false << int(IDS_NO_CONNECTION)
        << "no answer to the console request (QZRM) within 1 s" << 0 << 0;
    QTest::newRow("size answer without size")
        << "ALLCMDEXTSWITCHED|A|A" << 0 << "SXM" << false << int(IDS_BAD_SIZE_ANSWER)
        << "the size answer \"A\" is not \"AQZR\" with two-digit rows and columns above 0" << 0 << 0;
    QTest::newRow("size answer with no rows")
        << "ALLCMDEXTSWITCHED|A|AQZR0040" << 0 << "SXM" << false << int(IDS_BAD_SIZE_ANSWER)
        << "the size answer \"AQZR0040\" is not \"AQZR\" with two-digit rows and columns above 0" << 0 << 0;
    QTest::newRow("size answer, control bytes quoted")
        << "ALLCMDEXTSWITCHED|A|AQZR\x01\x7f" << 0 << "SXM" << false << int(IDS_BAD_SIZE_ANSWER)
        << "the size answer \"AQZR\\x01\\x7F\" is not \"AQZR\" with two-digit rows and columns above 0" << 0
        << 0;
    // Ended while a request waits: no further request, no message of the handshake's own.
    QTest::newRow("ended during an exit") << "-|!" << 0 << "SX" << true << 0 << "" << 0 << 0;
    // A failed console request is reported even so; the console keeps the first error it
    // was told (a link error's), or shows this one when it ended without one (an "X").
    QTest::newRow("ended during the console request")
        << "ALLCMDEXTSWITCHED|A|!" << 0 << "SXM" << false << int(IDS_NO_CONNECTION)
        << "no answer to the console request (QZRM) within 1 s" << 0 << 0;
}

void TstOpeningHandshake::outcome()
{
    QFETCH(QString, answers);
    QFETCH(int, mode);
    QFETCH(QString, sent);
    QFETCH(bool, ended);
    QFETCH(int, errorId);
    QFETCH(QString, detail);
    QFETCH(int, rows);
    QFETCH(int, cols);

    CEngineRig rig;
    bool bEnded = false;
    std::string strSent;
    for (const QString &answer : answers.split(QLatin1Char('|'))) {
        rig.host.m_script.push_back([&rig, &bEnded, &strSent, answer] {
            const std::string strRequest = rig.port.TakeWritten();
            strSent += strRequest == Protocol::ModeSwitch()        ? "S"
                       : strRequest == Protocol::ExitCommand()     ? "X"
                       : strRequest == Protocol::ConsoleRequest(0) ? "M"
                       : strRequest == Protocol::ConsoleRequest(Protocol::CONSOLE_MODE_TEST)
                           ? "T"
                           : "?" + strRequest;
            if (answer == QLatin1String("!") || answer == QLatin1String("-")) {
                bEnded = answer == QLatin1String("!");
                rig.engine.OnReplyTimer();
            } else {
                rig.Receive(answer.toLatin1().toStdString() + "\r\n");
            }
        });
    }

    const CHandshakeResult result = RunOpeningHandshake(rig.engine, mode, [&] { return bEnded; });
    QCOMPARE(QString::fromStdString(strSent + rig.port.TakeWritten()), sent);
    QCOMPARE(result.bEnded, ended);
    QCOMPARE(result.nErrorId, errorId);
    QCOMPARE(QString::fromStdString(result.strDetail), detail);
    QCOMPARE(result.nRows, rows);
    QCOMPARE(result.nCols, cols);
    QVERIFY(rig.engine.IsTxQueueEmpty());
}

QTEST_APPLESS_MAIN(TstOpeningHandshake)
#include "tst_openinghandshake.moc"
