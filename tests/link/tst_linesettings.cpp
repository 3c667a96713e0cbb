// The line-settings text and the handshake code, on a closed port (no device needed).

#include "link/serialport.h"

#include <QtTest>

// Qt Test runs each _data slot before the slot it is named after, then runs that slot once for
// every row. Each test function makes its own CSerialPort, so no row depends on what an earlier
// one left behind.
class TstLineSettings : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void handshakeSet_data();
    void handshakeSet();
    void handshakeGet_data();
    void handshakeGet();
    void handshakeKeepsOtherFields();
};

// The last four columns are the DCB fields expected after an accepted text. In a refused row they
// are only filled in, because parse() returns before fetching them.
void TstLineSettings::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("stop");

    QTest::newRow("default") << QByteArray("57600,n,8,1") << true << 57600u << int(Parity::NoParity) << 8
                             << int(StopBits::One);
    // Blanks around a field don't count, and the parity letter may be in either case.
    QTest::newRow("blanks") << QByteArray(" 9600 , e , 7 , 2 ") << true << 9600u << int(Parity::Even) << 7
                            << int(StopBits::Two);
    // 1.5 is read as one stop bit: in these rows only a last field that starts with 2 gives two.
    QTest::newRow("odd, 1.5 stop") << QByteArray("19200,O,8,1.5") << true << 19200u << int(Parity::Odd) << 8
                                   << int(StopBits::One);
    // Mark and space parity are accepted but stored as no parity, so the text can't switch them
    // on.
    QTest::newRow("mark is none") << QByteArray("19200,M,8,1") << true << 19200u << int(Parity::NoParity) << 8
                                  << int(StopBits::One);
    QTest::newRow("space is none") << QByteArray("19200,s,8,2") << true << 19200u << int(Parity::NoParity)
                                   << 8 << int(StopBits::Two);
    QTest::newRow("3 stop bits") << QByteArray("19200,N,8,3") << true << 19200u << int(Parity::NoParity) << 8
                                 << int(StopBits::One);
    // Only the first three commas separate fields. The fourth field here is "1,7", and its first
    // character decides.
    QTest::newRow("field 4 takes commas")
        << QByteArray("19200,N,8,1,7") << true << 19200u << int(Parity::NoParity) << 8 << int(StopBits::One);
    QTest::newRow("field 4 starts with 2")
        << QByteArray("19200,N,8,2,1") << true << 19200u << int(Parity::NoParity) << 8 << int(StopBits::Two);
    // A rate without digits isn't an error: it is taken as 0.
    QTest::newRow("no digits") << QByteArray("fast,N,8,1") << true << 0u << int(Parity::NoParity) << 8
                               << int(StopBits::One);
    // A number ends at the first character that doesn't belong to it, and the parity word counts
    // by its first letter.
    QTest::newRow("trailing junk") << QByteArray("1200baud,even,7bits,2") << true << 1200u
                                   << int(Parity::Even) << 7 << int(StopBits::Two);
    QTest::newRow("parity word") << QByteArray("4800,odd,8,1") << true << 4800u << int(Parity::Odd) << 8
                                 << int(StopBits::One);
    // The bit count is cut to eight bits: 264 is 256 + 8, so 8 remains.
    QTest::newRow("bits low 8") << QByteArray("9600,N,264,1") << true << 9600u << int(Parity::NoParity) << 8
                                << int(StopBits::One);
    // Blanks are dropped inside a number too, so "11 5200" becomes 115200.
    QTest::newRow("blank inside number")
        << QByteArray("11 5200,N,8,1") << true << 115200u << int(Parity::NoParity) << 8 << int(StopBits::One);
    // Signs are read. The -1 wraps to 255 in the eight-bit field, with no range check on the way.
    QTest::newRow("signed") << QByteArray("+2400,N,-1,1") << true << 2400u << int(Parity::NoParity) << 255
                            << int(StopBits::One);

    // Refusal depends on the shape of the text, not on its numbers: fewer than four fields, or
    // nothing in the parity or stop field. A parity of blanks counts as empty.
    QTest::newRow("three fields") << QByteArray("19200,N,8") << false << 0u << 0 << 0 << 0;
    QTest::newRow("empty parity") << QByteArray("19200,,8,1") << false << 0u << 0 << 0 << 0;
    QTest::newRow("blank parity") << QByteArray("19200, ,8,1") << false << 0u << 0 << 0 << 0;
    QTest::newRow("empty stop") << QByteArray("19200,N,8,") << false << 0u << 0 << 0 << 0;
    QTest::newRow("empty text") << QByteArray("") << false << 0u << 0 << 0 << 0;
}

void TstLineSettings::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);

    CSerialPort port;
    DCB before = port.GetDcb();
    // None of these four values is expected by an accepted row, so a field the parser forgets to
    // set can't pass by chance.
    before.BaudRate = 1234;
    before.Parity = Parity::Mark;
    before.ByteSize = 6;
    before.StopBits = StopBits::OnePointFive;
    before.fParity = 1;
    QCOMPARE(port.SetDcb(before), 1);

    QCOMPARE(port.SetLineSettings(text.toStdString()), ok ? 1 : 0);
    const DCB after = port.GetDcb();
    if (!ok) {
        // A refused text must leave the whole DCB alone, including fields that were readable
        // before the bad one.
        QVERIFY(after == before);
        return;
    }
    QFETCH(uint, baud);
    QFETCH(int, parity);
    QFETCH(int, bits);
    QFETCH(int, stop);
    QCOMPARE(after.BaudRate, baud);
    QCOMPARE(int(after.Parity), parity);
    QCOMPARE(int(after.ByteSize), bits);
    QCOMPARE(int(after.StopBits), stop);
    // Parity checking is not the text's business.
    QCOMPARE(after.fParity, 1u);
    QCOMPARE(port.GetState(), PORT_CLOSED);
}

// The text has only N, E and O for parity and 1 or 2 for stop bits. Mark and space therefore come
// out as N, and 1.5 stop bits as 1.
void TstLineSettings::format_data()
{
    QTest::addColumn<uint>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("none") << 57600u << int(Parity::NoParity) << 8 << int(StopBits::One)
                          << QByteArray("57600,N,8,1");
    QTest::newRow("even two") << 9600u << int(Parity::Even) << 7 << int(StopBits::Two)
                              << QByteArray("9600,E,7,2");
    QTest::newRow("odd") << 300u << int(Parity::Odd) << 5 << int(StopBits::One) << QByteArray("300,O,5,1");
    QTest::newRow("mark") << 1200u << int(Parity::Mark) << 8 << int(StopBits::One)
                          << QByteArray("1200,N,8,1");
    QTest::newRow("space, 1.5") << 1200u << int(Parity::Space) << 8 << int(StopBits::OnePointFive)
                                << QByteArray("1200,N,8,1");
    QTest::newRow("zero rate") << 0u << int(Parity::NoParity) << 8 << int(StopBits::One)
                               << QByteArray("0,N,8,1");
}

void TstLineSettings::format()
{
    QFETCH(uint, baud);
    QFETCH(int, parity);
    QFETCH(int, bits);
    QFETCH(int, stop);
    QFETCH(QByteArray, text);

    CSerialPort port;
    DCB dcb = port.GetDcb();
    dcb.BaudRate = baud;
    dcb.Parity = static_cast<uint8_t>(parity);
    dcb.ByteSize = static_cast<uint8_t>(bits);
    dcb.StopBits = static_cast<uint8_t>(stop);
    port.SetDcb(dcb);
    const std::string strText = port.GetLineSettings();
    QCOMPARE(QByteArray::fromStdString(strText), text);

    // What comes out reads back to the same text.
    CSerialPort other;
    QCOMPARE(other.SetLineSettings(strText), 1);
    // Compared as text, not as DCB, because formatting loses detail: mark parity gives
    // "1200,N,8,1", which reads back as no parity.
    QCOMPARE(QByteArray::fromStdString(other.GetLineSettings()), text);
}

// Codes 0 to 3 work as two switches: 1 turns on XON/XOFF in both directions, 2 turns on CTS
// together with RTS handshake, and 3 is the sum of both.
void TstLineSettings::handshakeSet_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("xonxoff");
    QTest::addColumn<uint>("cts");
    QTest::addColumn<uint>("rts");
    QTest::addColumn<int>("readBack");

    QTest::newRow("0") << 0 << 0u << 0u << RtsControl::Disable << 0;
    QTest::newRow("1") << 1 << 1u << 0u << RtsControl::Disable << 1;
    QTest::newRow("2") << 2 << 0u << 1u << RtsControl::Handshake << 2;
    QTest::newRow("3") << 3 << 1u << 1u << RtsControl::Handshake << 3;
    // A code outside 0 to 3 means no handshake and isn't masked: 7 has both low bits set but must
    // not act as 3.
    QTest::newRow("7") << 7 << 0u << 0u << RtsControl::Disable << 0;
    QTest::newRow("-1") << -1 << 0u << 0u << RtsControl::Disable << 0;
}

void TstLineSettings::handshakeSet()
{
    QFETCH(int, code);
    QFETCH(uint, xonxoff);
    QFETCH(uint, cts);
    QFETCH(uint, rts);
    QFETCH(int, readBack);

    CSerialPort port;
    // Start from the opposite of code 3 where the code leaves something on.
    DCB dcb = port.GetDcb();
    dcb.fOutX = dcb.fInX = dcb.fOutxCtsFlow = 1;
    // No row expects Enable, so every code has to write the RTS field itself.
    dcb.fRtsControl = RtsControl::Enable;
    dcb.fDtrControl = DtrControl::Enable;
    port.SetDcb(dcb);

    // The call reports success for the out-of-range codes as well.
    QCOMPARE(port.SetHandshake(code), 1);
    const DCB after = port.GetDcb();
    QCOMPARE(after.fOutX, xonxoff);
    QCOMPARE(after.fInX, xonxoff);
    QCOMPARE(after.fOutxCtsFlow, cts);
    QCOMPARE(after.fRtsControl, rts);
    // DTR goes off whatever the code is.
    QCOMPARE(after.fDtrControl, DtrControl::Disable);
    QCOMPARE(port.GetHandshake(), readBack);
}

// A handshake is reported only when all its parts are set. One XON/XOFF direction alone, or CTS
// without RTS handshake, reads as 0.
void TstLineSettings::handshakeGet_data()
{
    QTest::addColumn<uint>("outx");
    QTest::addColumn<uint>("inx");
    QTest::addColumn<uint>("cts");
    QTest::addColumn<uint>("rts");
    QTest::addColumn<int>("code");

    QTest::newRow("only fOutX") << 1u << 0u << 0u << RtsControl::Disable << 0;
    QTest::newRow("only fInX") << 0u << 1u << 0u << RtsControl::Disable << 0;
    QTest::newRow("cts without rts handshake") << 0u << 0u << 1u << RtsControl::Enable << 0;
    QTest::newRow("rts handshake without cts") << 0u << 0u << 0u << RtsControl::Handshake << 0;
    // Toggle isn't Handshake, so the CTS half doesn't count and only the 1 for XON/XOFF is left of
    // a possible 3.
    QTest::newRow("rts toggle") << 1u << 1u << 1u << RtsControl::Toggle << 1;
    QTest::newRow("both") << 1u << 1u << 1u << RtsControl::Handshake << 3;
}

// The flags go in through SetDcb, which reaches mixed states that SetHandshake doesn't produce in
// the rows above.
void TstLineSettings::handshakeGet()
{
    QFETCH(uint, outx);
    QFETCH(uint, inx);
    QFETCH(uint, cts);
    QFETCH(uint, rts);
    QFETCH(int, code);

    CSerialPort port;
    DCB dcb = port.GetDcb();
    dcb.fOutX = outx;
    dcb.fInX = inx;
    dcb.fOutxCtsFlow = cts;
    dcb.fRtsControl = rts;
    port.SetDcb(dcb);
    QCOMPARE(port.GetHandshake(), code);
}

// Sets code 3, puts the handshake fields back by hand and compares the whole DCB, so a change to
// any other field fails the test.
void TstLineSettings::handshakeKeepsOtherFields()
{
    CSerialPort port;
    QCOMPARE(port.SetLineSettings("38400,E,7,2"), 1);
    DCB before = port.GetDcb();
    // Marks two fields that neither the line text nor the handshake code covers, to catch a DCB
    // that is rebuilt instead of edited.
    before.XonChar = 0x11;
    before.EvtChar = '#';
    port.SetDcb(before);

    QCOMPARE(port.SetHandshake(3), 1);
    DCB after = port.GetDcb();
    // Zero is the right value to restore only while a new port starts with these flags off. DTR
    // isn't restored, so the comparison also needs it to be disabled from the start.
    after.fOutX = after.fInX = after.fOutxCtsFlow = 0;
    after.fRtsControl = before.fRtsControl;
    QVERIFY(after == before);
    QCOMPARE(QByteArray::fromStdString(port.GetLineSettings()), QByteArray("38400,E,7,2"));
}

// Runs without a GUI application, so no display is needed. The moc include below is there because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstLineSettings)
#include "tst_linesettings.moc"
