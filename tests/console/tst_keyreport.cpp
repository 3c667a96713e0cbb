/*
 * Checks which key reports the console sends for sequences of presses, releases and clock steps.
 * Each row in reports_data is a short script that Run plays against a dialog fixture with a manual
 * clock, and the reports come back as hex text compared as one string. In the 8 bytes, the first
 * holds the modifier bits, the second is 0 in these rows, and the last six are key slots. The
 * remaining tests call CKeyReport directly, for an unusual message code and for the text sent on
 * the wire.
 */
#include "console_fixture.h"

#include "console/keyreport.h"
#include "console/vktousage.h"
#include "engine/clock.h"

#include <QtTest>

namespace {

// An array parameter is only a pointer, so the caller must pass a full report of KEY_REPORT_BYTES.
// toHex gives lower case, hence the change to match the expected strings.
QString Hex(const uint8_t report[KEY_REPORT_BYTES])
{
    return QByteArray(reinterpret_cast<const char *>(report), KEY_REPORT_BYTES).toHex().toUpper();
}

// Drives the console dialog's key handlers and its CKeyReport, and gives the reports
// that reached the port, the device accepting each one.
// Script tokens: dXX / uXX press / release through the dialog's OnKeyDown / OnKeyUp
// (hex code), DXX / UXX a bare KeyEvent, +N the clock moves N ms, b a bare BuildReport
// sent as the dialog sends ("none" when not due), r Reset and b.
QStringList Run(const QString &strScript)
{
    CConsoleFixture f;
    f.clock.Set(7000);
    // A reference to the dialog's own object, so bare events (D, U) and the dialog's handlers (d,
    // u) act on the same key state.
    CKeyReport &keys = f.dlg.m_keys;
    uint8_t report[KEY_REPORT_BYTES];
    keys.BuildReport(report); // the construction's pending report
    QStringList sent;
    auto take = [&] {
        f.Deliver();
        for (const std::string &strLine : f.port.m_vecWritten) {
            QString strText = QString::fromStdString(strLine);
            // Keeps only the 16 hex digits of a key report line. A line without this prefix and
            // ending is kept whole, so other text on the port makes the comparison fail.
            if (strText.startsWith(QStringLiteral("QZK")) && strText.endsWith(QStringLiteral("\r\n")))
                strText = strText.mid(3, 2 * KEY_REPORT_BYTES);
            sent << strText;
        }
        // Without this the next token would collect the same lines again.
        f.port.m_vecWritten.clear();
    };
    auto build = [&] {
        if (keys.BuildReport(report))
            f.dlg.SendKeyReport(report);
        else
            sent << QStringLiteral("none");
    };

    for (const QString &tok : strScript.split(' ', Qt::SkipEmptyParts)) {
        const QChar op = tok[0];
        // Hex suits the key tokens. The clock step is read again as decimal in its own branch, and
        // b and r have no digits, which gives 0.
        const unsigned nCode = tok.mid(1).toUInt(nullptr, 16);
        if (op == 'd') {
            f.dlg.OnKeyDown(nCode);
        } else if (op == 'u') {
            f.dlg.OnKeyUp(nCode);
        } else if (op == 'D') {
            keys.KeyEvent(KeyMessage::Down, nCode);
        } else if (op == 'U') {
            keys.KeyEvent(KeyMessage::Up, nCode);
        } else if (op == '+') {
            f.clock.Advance(tok.mid(1).toLong());
        } else if (op == 'b') {
            build();
        } else if (op == 'r') {
            keys.Reset();
            build();
        }
        // Collecting after each token keeps reports and "none" entries in script order.
        take();
    }
    return sent;
}

} // namespace

class TstKeyReport : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void anyOtherMessageIsARelease();
    void wireText();
};

void TstKeyReport::reports_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("reports");

    const QString Z = QStringLiteral("0000000000000000");
    QTest::newRow("press and release A") << "d41 u41"
                                         << "0000040000000000 " + Z;
    // Four events give three reports: the press of B sends nothing, and its release sends the
    // state, which is A alone.
    QTest::newRow("B pressed while A is held waits for A's release")
        << "d41 d42 u42 u41"
        << "0000040000000000 0000040000000000 " + Z;
    QTest::newRow("held A repeats nothing") << "d41 d41 d41 u41"
                                            << "0000040000000000 " + Z;
    QTest::newRow("control alone") << "d11 u11"
                                   << "0100000000000000 " + Z;
    QTest::newRow("shift alone") << "d10"
                                 << "0200000000000000";
    QTest::newRow("shift held, A ignored, its release shows shift") << "d10 +499 d41 u41"
                                                                    << "0200000000000000 0200000000000000";
    QTest::newRow("shift held past its life") << "d10 +500 d41 u41"
                                              << "0200000000000000 " + Z;
    QTest::newRow("key kept at 499 ms, dropped at 500") << "d41 +499 b +1 b"
                                                        << "0000040000000000 0000040000000000 " + Z;
    QTest::newRow("modifier kept at 499 ms, dropped at 500") << "d11 +499 b +1 b"
                                                             << "0100000000000000 0100000000000000 " + Z;
    // The second press comes at 400 ms, so the first b runs at 899 ms, 499 ms into the renewed
    // life, and the next at 900 ms finds A expired.
    QTest::newRow("a new press renews the life") << "D41 +400 D41 +499 b +1 b"
                                                 << "0000040000000000 " + Z;
    QTest::newRow("return, escape, arrows")
        << "d0D u0D d1B u1B d25 u25 d26 u26 d27 u27 d28 u28"
        << "0000280000000000 " + Z + " 0000290000000000 " + Z + " 0000500000000000 " + Z +
               " 0000520000000000 " + Z + " 00004F0000000000 " + Z + " 0000510000000000 " + Z;
    QTest::newRow("key without usage sends the state") << "D10 d5D u5D"
                                                       << "0200000000000000 0200000000000000";
    QTest::newRow("code above 255 changes nothing") << "D41 d100 u100"
                                                    << "0000040000000000 0000040000000000";
    // Shift is 0x02 and Control 0x01. Both down make 0x03, and releasing Shift leaves 0x01.
    QTest::newRow("release clears only its modifier") << "D10 D11 U10 b"
                                                      << "0100000000000000";
    // The bit number is the usage minus 0xE0: right GUI 0xE7 is bit 7 (0x80), left GUI 0xE3 is bit
    // 3 (0x08), together 0x88.
    QTest::newRow("right-hand GUI bit") << "D5C D5B b U5B b"
                                        << "8800000000000000 8000000000000000";
    QTest::newRow("release of a key not down") << "D41 U42 b"
                                               << "0000040000000000";
    // Six live keys leave no empty slot: only a change or an expiry makes the report due.
    QTest::newRow("six keys: due only on change or expiry") << "D41 D42 D43 D44 D45 D46 b b D41 b +500 b"
                                                            << "0000040506070809 none 0000040506070809 " + Z;
    // The first press of 47 is lost. Once 41 is released, the next press of 47 takes the first
    // slot, so 0A stands before 05 and slot order is not press order.
    QTest::newRow("seventh key finds no slot, a freed slot is reused in order")
        << "D41 D42 D43 D44 D45 D46 D47 b U41 D47 b"
        << "0000040506070809 00000A0506070809";
    QTest::newRow("reset drops keys and modifiers, report due") << "D41 D10 r b" << Z + " " + Z;
}

void TstKeyReport::reports()
{
    QFETCH(QString, script);
    QFETCH(QString, reports);
    QCOMPARE(Run(script).join(' '), reports);
}

void TstKeyReport::anyOtherMessageIsARelease()
{
    CManualClock clock;
    CKeyReport keys(clock);
    uint8_t report[KEY_REPORT_BYTES];
    keys.KeyEvent(KeyMessage::Down, 'A');
    keys.KeyEvent(0x102, 'A'); // a character message counts as a release too
    QVERIFY(keys.BuildReport(report));
    QCOMPARE(Hex(report), QStringLiteral("0000000000000000"));
}

void TstKeyReport::wireText()
{
    const uint8_t a[KEY_REPORT_BYTES] = {0, 0, 0x04, 0, 0, 0, 0, 0};
    QCOMPARE(CKeyReport::WireText(a), std::string("QZK0000040000000000\r\n"));
    // Bytes above 0x7F and one below 0x10 check that each byte gives exactly two upper-case
    // digits: 0xE2 is E2, and 0x0F is 0F.
    const uint8_t high[KEY_REPORT_BYTES] = {0xE2, 0, 0xAB, 0xCD, 0xEF, 0x10, 0x0F, 0xFF};
    QCOMPARE(CKeyReport::WireText(high), std::string("QZKE200ABCDEF100FFF\r\n"));
}

QTEST_MAIN(TstKeyReport)
#include "tst_keyreport.moc"
