// The message builders and field parsers of the device link.

#include "engine/protocol.h"

#include <QTest>

// Checks the Protocol builders and parsers as plain functions, with no engine, port or console set
// up. Apart from the reply-letter check, the tests come in pairs: a slot ending in _data fills a
// table, and Qt Test runs the slot of the same name once per row. QFETCH looks a column up by its
// name and type, so both slots of a pair have to change together.
class TstProtocol : public QObject
{
    Q_OBJECT

private slots:
    void numberField_data();
    void numberField();
    void sizeAnswer_data();
    void sizeAnswer();
    void messages_data();
    void messages();
    void keyboardReport_data();
    void keyboardReport();
    void replyLetters();
};

void TstProtocol::numberField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("value");

    // Positions count from 0: in "A051203" two digits from 1 are "05", giving 5, and two from 5
    // are "03", giving 3.
    QTest::newRow("row of A") << QByteArray("A051203") << 1 << 2 << 5;
    QTest::newRow("length of A") << QByteArray("A051203") << 5 << 2 << 3;
    QTest::newRow("99") << QByteArray("T99title") << 1 << 2 << 99;
    QTest::newRow("00") << QByteArray("T00") << 1 << 2 << 0;
    // One digit is left at position 5 where two are asked for; a partial field gives -1, not 3.
    QTest::newRow("short by one") << QByteArray("A05123") << 5 << 2 << -1;
    QTest::newRow("past the end") << QByteArray("A05") << 3 << 2 << -1;
    QTest::newRow("letter") << QByteArray("A05x203") << 3 << 2 << -1;
    QTest::newRow("blank") << QByteArray("A 5") << 1 << 2 << -1;
    QTest::newRow("sign") << QByteArray("A-5") << 1 << 2 << -1;
    // The literal is split because a hex escape takes in every hex digit that follows, so the 5
    // would become part of it.
    QTest::newRow("8-bit byte") << QByteArray("A\xB5"
                                              "5")
                                << 1 << 2 << -1;
    QTest::newRow("nine digits") << QByteArray("999999999") << 0 << 9 << 999999999;
    // 9999999999 is beyond a 32-bit int's 2147483647, while nine digits always fit.
    QTest::newRow("ten digits would overflow") << QByteArray("9999999999") << 0 << 10 << -1;
}

void TstProtocol::numberField()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, value);
    QCOMPARE(Protocol::ParseNumberField(std::string_view(text.constData(), text.size()), start, count),
             value);
}

void TstProtocol::sizeAnswer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");

    QTest::newRow("16x40") << QByteArray("AQZR1640") << true << 16 << 40;
    QTest::newRow("trailing bytes ignored") << QByteArray("AQZR1030 and more") << true << 10 << 30;
    // The number parser accepts "00" as 0, so refusing a zero size is the answer parser's own
    // rule.
    QTest::newRow("zero rows") << QByteArray("AQZR0040") << false << -1 << -1;
    // The row field "16" is valid here, yet the rows must stay -1: both fields have to pass before
    // either output is written.
    QTest::newRow("zero columns") << QByteArray("AQZR1600") << false << -1 << -1;
    QTest::newRow("wrong prefix") << QByteArray("ANZR1640") << false << -1 << -1;
    QTest::newRow("refused") << QByteArray("NQZR1640") << false << -1 << -1;
    QTest::newRow("columns missing") << QByteArray("AQZR16") << false << -1 << -1;
    QTest::newRow("column field short") << QByteArray("AQZR164") << false << -1 << -1;
    QTest::newRow("not at position 0") << QByteArray(" AQZR1640") << false << -1 << -1;
    QTest::newRow("empty") << QByteArray() << false << -1 << -1;
}

void TstProtocol::sizeAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(int, rows);
    QFETCH(int, cols);
    int nRows = -1, nCols = -1;
    QCOMPARE(Protocol::ParseSizeAnswer(reply.toStdString(), nRows, nCols), ok);
    // A rejected answer leaves the outputs alone.
    QCOMPARE(nRows, rows);
    QCOMPARE(nCols, cols);
}

void TstProtocol::messages_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("wire");

    // A single byte without CR LF, unlike the exit, console request and reply lines below.
    QTest::newRow("mode switch") << QByteArray::fromStdString(Protocol::ModeSwitch()) << QByteArray("\xA5");
    QTest::newRow("exit") << QByteArray::fromStdString(Protocol::ExitCommand()) << QByteArray("QZX\r\n");
    QTest::newRow("menu mode") << QByteArray::fromStdString(
                                      Protocol::ConsoleRequest(Protocol::CONSOLE_MODE_MENU))
                               << QByteArray("QZRM\r\n");
    QTest::newRow("test mode") << QByteArray::fromStdString(
                                      Protocol::ConsoleRequest(Protocol::CONSOLE_MODE_TEST))
                               << QByteArray("QZRT\r\n");
    QTest::newRow("reply N") << QByteArray::fromStdString(Protocol::ReplyLine('N')) << QByteArray("N\r\n");
    QTest::newRow("size prefix") << QByteArray::fromStdString(Protocol::SizeAnswerPrefix())
                                 << QByteArray("AQZR");
}

void TstProtocol::messages()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, wire);
    QCOMPARE(built, wire);
}

void TstProtocol::keyboardReport_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("key a") << QByteArray::fromHex("0000040000000000")
                           << QByteArray("QZK0000040000000000\r\n");
    QTest::newRow("released") << QByteArray(8, '\0') << QByteArray("QZK0000000000000000\r\n");
    // Upper-case digits, byte 0 first, high bytes not sign-extended.
    QTest::newRow("all fields") << QByteArray::fromHex("E2005152ABCDEFFF")
                                << QByteArray("QZKE2005152ABCDEFFF\r\n");
}

void TstProtocol::keyboardReport()
{
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, wire);
    // The builder gets a bare pointer and no length, so each row must supply all eight bytes that
    // make up the 16 digits.
    QCOMPARE(QByteArray::fromStdString(
                 Protocol::KeyboardReport(reinterpret_cast<const uint8_t *>(report.constData()))),
             wire);
}

void TstProtocol::replyLetters()
{
    QString strReplies;
    // The counter is an int because an 8-bit one would wrap before reaching 256. Walking the codes
    // upwards yields the accepted letters in code order, so a lower-case letter let through would
    // show up after "ANU".
    for (int ch = 0; ch < 256; ++ch)
        if (Protocol::IsReplyLetter(static_cast<char>(ch)))
            strReplies += QChar(ch);
    QCOMPARE(strReplies, QString("ANU"));
}

QTEST_GUILESS_MAIN(TstProtocol)
#include "tst_protocol.moc"
