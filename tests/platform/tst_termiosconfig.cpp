// The configuration -> termios mapping, without a device.

#include "platform/linux/termiosconfig.h"

#include <QtTest>

// Checks both directions of the mapping: BuildTermios from a DCB into a termios, and ReadTermios
// back again. The tests start from the line CookedTermios makes, whose flags are mostly the
// opposite of what is wanted, so a bit BuildTermios forgets to clear shows up. MakeDcb packs a
// configuration into one table row, and the metatype declarations let DCB and tcflag_t travel
// through the QTest columns. The return value tells standard, custom and invalid rates apart, and
// each kind has its own expectations for the termios.
Q_DECLARE_METATYPE(tcflag_t)
Q_DECLARE_METATYPE(DCB)

#include <cstring>

namespace {
// nHandshake is a bit mask: 1 is XON/XOFF in both directions, 2 is RTS/CTS, so 3 sets fOutX, fInX
// and fOutxCtsFlow and puts fRtsControl on Handshake.
DCB MakeDcb(uint32_t nBaud, uint8_t nParity, uint8_t nBits, uint8_t nStop, int nHandshake)
{
    DCB dcb;
    dcb.BaudRate = nBaud;
    dcb.Parity = nParity;
    dcb.ByteSize = nBits;
    dcb.StopBits = nStop;
    dcb.fOutX = dcb.fInX = (nHandshake & 1) ? 1 : 0;
    dcb.fOutxCtsFlow = (nHandshake & 2) ? 1 : 0;
    dcb.fRtsControl = (nHandshake & 2) ? RtsControl::Handshake : RtsControl::Disable;
    return dcb;
}

// A line as a terminal leaves it: cooked, echoing, with everything set that must go.
termios CookedTermios()
{
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXANY | ISTRIP | BRKINT | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    // CS8 fills the whole CSIZE field, so a build that only ORs in CS7 would still leave 8 bits.
    // CREAD and CLOCAL are left out on purpose for rawMode(), which expects the build to add them.
    tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    // No standard row in build_data() uses 1200 baud, so a speed of B1200 after a build means the
    // speed was not touched.
    cfsetspeed(&tio, B1200);
    return tio;
}
} // namespace

class TstTermiosConfig : public QObject
{
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void rawMode();
    void invalid_data();
    void invalid();
    void readBack_data();
    void readBack();
};

void TstTermiosConfig::build_data()
{
    QTest::addColumn<DCB>("dcb");
    QTest::addColumn<int>("rate");
    QTest::addColumn<tcflag_t>("cflagSet");
    QTest::addColumn<tcflag_t>("cflagClear");
    QTest::addColumn<tcflag_t>("iflagSet");
    QTest::addColumn<tcflag_t>("iflagClear");
    QTest::addColumn<uint>("speed");

    QTest::newRow("9600,E,7,2 hs 3") << MakeDcb(9600, Parity::Even, 7, StopBits::Two, 3) << RATE_STANDARD
                                     << tcflag_t(PARENB | CS7 | CSTOPB | CRTSCTS) << tcflag_t(PARODD)
                                     << tcflag_t(IXON | IXOFF) << tcflag_t(0) << uint(B9600);
    QTest::newRow("57600,N,8,1 hs 0")
        << MakeDcb(57600, Parity::NoParity, 8, StopBits::One, 0) << RATE_STANDARD << tcflag_t(CS8)
        << tcflag_t(PARENB | CSTOPB | CRTSCTS) << tcflag_t(0) << tcflag_t(IXON | IXOFF) << uint(B57600);
    QTest::newRow("odd") << MakeDcb(19200, Parity::Odd, 8, StopBits::One, 1) << RATE_STANDARD
                         << tcflag_t(PARENB | PARODD | CS8) << tcflag_t(CSTOPB | CRTSCTS)
                         << tcflag_t(IXON | IXOFF) << tcflag_t(0) << uint(B19200);
    // termios could express mark parity with CMSPAR, but the expected result is no parity at all:
    // the PARENB and PARODD of the cooked line must go and CMSPAR must not appear.
    QTest::newRow("mark runs without parity")
        << MakeDcb(2400, Parity::Mark, 8, StopBits::One, 2) << RATE_STANDARD << tcflag_t(CS8 | CRTSCTS)
        << tcflag_t(PARENB | PARODD | CMSPAR) << tcflag_t(0) << tcflag_t(IXON | IXOFF) << uint(B2400);
    QTest::newRow("1.5 stop bits as 1")
        << MakeDcb(4800, Parity::NoParity, 8, StopBits::OnePointFive, 0) << RATE_STANDARD << tcflag_t(CS8)
        << tcflag_t(CSTOPB) << tcflag_t(0) << tcflag_t(0) << uint(B4800);
    // CS5 is zero on Linux, so this row's set mask is empty; the comparison of the whole CSIZE
    // field in build() is what checks it.
    QTest::newRow("5 bits") << MakeDcb(110, Parity::NoParity, 5, StopBits::One, 0) << RATE_STANDARD
                            << tcflag_t(CS5) << tcflag_t(0) << tcflag_t(0) << tcflag_t(0) << uint(B110);
    QTest::newRow("6 bits") << MakeDcb(300, Parity::NoParity, 6, StopBits::One, 0) << RATE_STANDARD
                            << tcflag_t(CS6) << tcflag_t(0) << tcflag_t(0) << tcflag_t(0) << uint(B300);
    QTest::newRow("921600") << MakeDcb(921600, Parity::NoParity, 8, StopBits::One, 0) << RATE_STANDARD
                            << tcflag_t(CS8) << tcflag_t(0) << tcflag_t(0) << tcflag_t(0) << uint(B921600);
    // No B constant exists for 250000, so the result is RATE_CUSTOM and the speed expected is
    // still the 1200 of the cooked line. The frame bits must be set all the same.
    QTest::newRow("non-standard 250000")
        << MakeDcb(250000, Parity::NoParity, 8, StopBits::One, 0) << RATE_CUSTOM << tcflag_t(CS8)
        << tcflag_t(0) << tcflag_t(0) << tcflag_t(0) << uint(B1200);
}

void TstTermiosConfig::build()
{
    QFETCH(DCB, dcb);
    QFETCH(int, rate);
    QFETCH(tcflag_t, cflagSet);
    QFETCH(tcflag_t, cflagClear);
    QFETCH(tcflag_t, iflagSet);
    QFETCH(tcflag_t, iflagClear);
    QFETCH(uint, speed);

    termios tio = CookedTermios();
    QCOMPARE(BuildTermios(dcb, tio), rate);
    // CSIZE is a field of two bits, not a flag, so it is compared whole: CS8 contains the bit of
    // CS7 and would pass a plain "is it set" test. The next check covers the single-bit flags.
    QCOMPARE(tio.c_cflag & CSIZE, cflagSet & CSIZE);
    QCOMPARE(tio.c_cflag & cflagSet & ~CSIZE, cflagSet & ~CSIZE);
    QCOMPARE(tio.c_cflag & cflagClear, tcflag_t(0));
    QCOMPARE(tio.c_iflag & iflagSet, iflagSet);
    QCOMPARE(tio.c_iflag & iflagClear, tcflag_t(0));
    // A custom rate leaves the speed alone for the custom-rate call.
    QCOMPARE(uint(cfgetospeed(&tio)), speed);
    QCOMPARE(uint(cfgetispeed(&tio)), speed);
}

void TstTermiosConfig::rawMode()
{
    termios tio = CookedTermios();
    // Parity is even but fParity is not set here, and INPCK is expected off: checking of received
    // parity follows fParity, not the parity setting.
    DCB dcb = MakeDcb(57600, Parity::Even, 8, StopBits::One, 0);
    QCOMPARE(BuildTermios(dcb, tio), RATE_STANDARD);
    QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(tio.c_iflag & (ICRNL | ISTRIP | BRKINT | IXANY | INPCK), tcflag_t(0));
    QCOMPARE(tio.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    // Without VMIN 1 an empty read could not tell "nothing yet" from "hung up".
    QCOMPARE(int(tio.c_cc[VMIN]), 1);
    QCOMPARE(int(tio.c_cc[VTIME]), 0);
    // XON/XOFF characters stay the driver's when the configuration names none.
    QCOMPARE(int(tio.c_cc[VSTART]), 0x11);
    QCOMPARE(int(tio.c_cc[VSTOP]), 0x13);

    dcb.fParity = 1;
    dcb.XonChar = 'Q';
    dcb.XoffChar = 'S';
    // Starting from a fresh cooked line puts 0x11 and 0x13 back, so 'Q' and 'S' can only have come
    // from the DCB.
    tio = CookedTermios();
    BuildTermios(dcb, tio);
    QCOMPARE(tio.c_iflag & INPCK, tcflag_t(INPCK));
    QCOMPARE(int(tio.c_cc[VSTART]), int('Q'));
    QCOMPARE(int(tio.c_cc[VSTOP]), int('S'));
}

void TstTermiosConfig::invalid_data()
{
    QTest::addColumn<DCB>("dcb");
    // Zero is refused outright, unlike 250000, which has no constant but is still a usable rate.
    // The next two rows sit just outside the 5 to 8 data bits that build_data() accepts.
    QTest::newRow("rate 0") << MakeDcb(0, Parity::NoParity, 8, StopBits::One, 0);
    QTest::newRow("4 bits") << MakeDcb(9600, Parity::NoParity, 4, StopBits::One, 0);
    QTest::newRow("9 bits") << MakeDcb(9600, Parity::NoParity, 9, StopBits::One, 0);
}

void TstTermiosConfig::invalid()
{
    QFETCH(DCB, dcb);
    termios tio = CookedTermios();
    const termios before = tio;
    QCOMPARE(BuildTermios(dcb, tio), RATE_INVALID);
    // Comparing all bytes catches a build that changes some fields before it finds the bad value:
    // a refused configuration must leave the caller's termios as it was.
    QVERIFY(std::memcmp(&tio, &before, sizeof tio) == 0);
}

// The rows cover each handshake mask from 1 to 3. Mark parity and 1.5 stop bits cannot make the
// round trip, since build() expects them to become no parity and one stop bit.
void TstTermiosConfig::readBack_data()
{
    QTest::addColumn<DCB>("dcb");
    QTest::newRow("9600,E,7,2 hs 3") << MakeDcb(9600, Parity::Even, 7, StopBits::Two, 3);
    QTest::newRow("115200,O,5,1 hs 1") << MakeDcb(115200, Parity::Odd, 5, StopBits::One, 1);
    QTest::newRow("300,N,6,2 hs 2") << MakeDcb(300, Parity::NoParity, 6, StopBits::Two, 2);
}

void TstTermiosConfig::readBack()
{
    QFETCH(DCB, dcb);
    termios tio = CookedTermios();
    QCOMPARE(BuildTermios(dcb, tio), RATE_STANDARD);

    DCB back;
    // Marker values set before the read, so that a ReadTermios which resets the whole DCB is
    // caught at the end.
    back.EvtChar = '#';
    back.fDtrControl = DtrControl::Enable;
    ReadTermios(tio, back);
    QCOMPARE(back.BaudRate, dcb.BaudRate);
    QCOMPARE(back.Parity, dcb.Parity);
    QCOMPARE(back.ByteSize, dcb.ByteSize);
    QCOMPARE(back.StopBits, dcb.StopBits);
    QCOMPARE(back.fOutX, dcb.fOutX);
    QCOMPARE(back.fInX, dcb.fInX);
    QCOMPARE(back.fOutxCtsFlow, dcb.fOutxCtsFlow);
    QCOMPARE(back.fRtsControl, dcb.fRtsControl);
    // MakeDcb names no XON character, so the build keeps the 0x11 of the cooked line and the read
    // reports that, not the field of the original DCB.
    QCOMPARE(int(back.XonChar), 0x11);
    // Fields termios does not carry stay as they were.
    QCOMPARE(back.EvtChar, '#');
    QCOMPARE(back.fDtrControl, DtrControl::Enable);
}

QTEST_GUILESS_MAIN(TstTermiosConfig)
#include "tst_termiosconfig.moc"
