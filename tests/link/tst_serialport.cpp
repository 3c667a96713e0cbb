// CSerialPort on a real pseudo-terminal: the test plays the device on the master side.

#include "link/serialport.h"
#include "platform/linux/customrate.h"
#include "ptypair.h"
#include "waituntil.h"

#include <QtTest>

#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The resolver ignores the port number it is given, so every port index leads to the same pty. The
// path is captured by value and outlives the caller's string.
void UseDevice(CSerialPort &port, const std::string &strPath)
{
    port.SetDeviceResolver([strPath](int) { return strPath; });
}

// Reads through the pair's own slave descriptor. Terminal settings belong to the device, not to a
// descriptor, so this shows what the port has set through its own one.
termios SlaveTermios(const CPtyPair &pty)
{
    termios tio{};
    tcgetattr(pty.Slave(), &tio);
    return tio;
}

speed_t SlaveSpeed(const CPtyPair &pty)
{
    const termios tio = SlaveTermios(pty);
    return cfgetospeed(&tio);
}
} // namespace

Q_DECLARE_METATYPE(speed_t)

class TstSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void devicePath();
    void openAppliesSettings();
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row.
    void framingPtyCannotHold_data();
    void framingPtyCannotHold();
    void refusedSettings();
    void customRate();
    void closeRestoresSettings();
    void writeArrives();
    void readTextTakes79();
    void readTextDropsZeroBytes();
    void readAvailableTakesAllInOnePiece();
    void secondOpenIsBusy();
    void exclusiveElsewhereIsBusy();
    void missingDevice();
    void notATerminalIsNeverOpened_data();
    void notATerminalIsNeverOpened();
    void closedPort();
    void setPortIndexWhileOpen();
    void setDcbWhileOpenPurges();
    void setEventMaskReadsDriverValues();
};

void TstSerialPort::devicePath()
{
    CSerialPort port;
    QCOMPARE(QByteArray::fromStdString(port.GetDevicePath()), QByteArray("/dev/ttyS0"));
    port.SetPortIndex(9);
    QCOMPARE(QByteArray::fromStdString(port.GetDevicePath()), QByteArray("/dev/ttyS9"));
    int nAsked = 0;
    // The resolver gets the port number, which is the index plus one: index 9 set above asks for
    // 10. An empty string means that the number is unknown.
    port.SetDeviceResolver([&nAsked](int nPortNumber) {
        nAsked = nPortNumber;
        return nPortNumber == 10 ? std::string("/dev/ttyUSB0") : std::string();
    });
    QCOMPARE(QByteArray::fromStdString(port.GetDevicePath()), QByteArray("/dev/ttyUSB0"));
    QCOMPARE(nAsked, 10);
    // A port the resolver does not know falls back to the default.
    port.SetPortIndex(2);
    // Index 2 asks for port number 3, gets an empty string and ends at /dev/ttyS2, not at
    // /dev/ttyS3.
    QCOMPARE(QByteArray::fromStdString(port.GetDevicePath()), QByteArray("/dev/ttyS2"));
}

void TstSerialPort::openAppliesSettings()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.SetLineSettings("38400,N,8,2"), 1);
    // Handshake 3 asks for both kinds of flow control, RTS/CTS and XON/XOFF; 0, set further down,
    // turns both off.
    QCOMPARE(port.SetHandshake(3), 1);

    QCOMPARE(port.Open(), 1);
    QCOMPARE(port.GetState(), PORT_OPEN);
    const termios tio = SlaveTermios(pty);
    QCOMPARE(cfgetospeed(&tio), speed_t(B38400));
    QCOMPARE(cfgetispeed(&tio), speed_t(B38400));
    QVERIFY(tio.c_cflag & CSTOPB);
    QVERIFY(tio.c_cflag & CRTSCTS);
    QVERIFY(tio.c_iflag & IXON);
    QVERIFY(tio.c_iflag & IXOFF);
    // These flags must be off for raw traffic: ICANON would hold input back until a line ends,
    // ECHO would send received bytes back to the device, and ISIG would turn bytes such as 0x03
    // into signals.
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));

    // Changing the handshake on the open port reaches the line at once.
    QCOMPARE(port.SetHandshake(0), 1);
    QCOMPARE(port.GetState(), PORT_OPEN);
    const termios tio0 = SlaveTermios(pty);
    QCOMPARE(tio0.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(tio0.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

// Each row asks for a parity or a data size that a pty replaces by its own. The rates are ones a
// pty does keep, so the test can still see that the settings arrived.
void TstSerialPort::framingPtyCannotHold_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<speed_t>("speed");
    QTest::newRow("even 7") << QByteArray("9600,E,7,1") << speed_t(B9600);
    QTest::newRow("odd 8 two stop") << QByteArray("4800,O,8,2") << speed_t(B4800);
    QTest::newRow("5 bits") << QByteArray("115200,N,5,1") << speed_t(B115200);
}

void TstSerialPort::framingPtyCannotHold()
{
    QFETCH(QByteArray, settings);
    QFETCH(speed_t, speed);
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.SetLineSettings(settings.toStdString()), 1);
    // A pty forces eight bits and no parity; the port must not call that a failure,
    // neither at Open nor when the open port is set again.
    QCOMPARE(port.Open(), 1);
    QCOMPARE(port.GetState(), PORT_OPEN);
    QCOMPARE(SlaveSpeed(pty), speed);
    // Each pass sends the same text to the open port. A strict comparison of the wanted flags with
    // those read back would fail on every pass, because the pty keeps answering with eight bits
    // and no parity.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(port.SetLineSettings(settings.toStdString()), 1);
        QCOMPARE(port.GetState(), PORT_OPEN);
    }
    // Stop bits are kept by a pty, unlike parity and data size. CSTOPB stands for two stop bits,
    // so it is expected only in the row that ends in 2.
    QCOMPARE(bool(SlaveTermios(pty).c_cflag & CSTOPB), settings.endsWith('2'));
}

void TstSerialPort::refusedSettings()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);
    // The rate "fast" is not a number and is stored as 0, which is refused. On an open port the
    // refusal gives PORT_ERROR, not PORT_CLOSED.
    QCOMPARE(port.SetLineSettings("fast,N,8,1"), 0);
    QCOMPARE(port.GetState(), PORT_ERROR);
    QCOMPARE(port.GetDcb().BaudRate, 0u);
    QCOMPARE(QByteArray::fromStdString(port.GetLastErrorText()),
             QByteArray::fromStdString(pty.SlavePath() + ": the driver refused the line settings"));
    QCOMPARE(port.WriteText("x"), 0);
    QCOMPARE(port.GetState(), PORT_ERROR);

    // The stored rate is refused at Open as well: the device stays open in the error state.
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_ERROR);
    // Close is what leads from the error state to PORT_CLOSED. After it new settings are just
    // stored, and the next Open applies them in place of the refused rate.
    QCOMPARE(port.Close(), 1);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    QCOMPARE(port.SetLineSettings("57600,N,8,1"), 1);
    QCOMPARE(port.Open(), 1);
}

// 250000 baud has no B constant in termios, so cfgetospeed could not name it. GetLineRate gives
// the rate as a plain number.
void TstSerialPort::customRate()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.SetLineSettings("250000,N,8,1"), 1);
    QCOMPARE(port.Open(), 1);
    uint32_t nRate = 0;
    QCOMPARE(GetLineRate(pty.Slave(), nRate), 0);
    QCOMPARE(nRate, 250000u);
}

void TstSerialPort::closeRestoresSettings()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    // The starting settings are chosen to differ from what the port sets: 1200 baud against its
    // default 9600, and ECHO and ICANON on where the port turns them off.
    termios tioOriginal = SlaveTermios(pty);
    tioOriginal.c_lflag |= ECHO | ICANON;
    cfsetspeed(&tioOriginal, B1200);
    QCOMPARE(tcsetattr(pty.Slave(), TCSANOW, &tioOriginal), 0);

    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);
    // Without this check the test would also pass if Open had changed nothing and there was
    // nothing to restore.
    QCOMPARE(SlaveSpeed(pty), speed_t(B9600));
    QCOMPARE(port.Close(), 1);
    QCOMPARE(port.GetState(), PORT_CLOSED);

    const termios tio = SlaveTermios(pty);
    QCOMPARE(cfgetospeed(&tio), speed_t(B1200));
    QCOMPARE(tio.c_lflag & (ECHO | ICANON), tcflag_t(ECHO | ICANON));
}

void TstSerialPort::writeArrives()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);

    std::string strText = "QZK0000000000000000\r\n";
    QCOMPARE(port.WriteText(strText), 1);
    // The port keeps its own copy: the caller's text may change at once.
    strText.assign(strText.size(), 'x');
    QCOMPARE(QByteArray::fromStdString(pty.ReadMaster(21)), QByteArray("QZK0000000000000000\r\n"));

    // Raw mode: CR, LF and 8-bit bytes pass unchanged in both directions.
    const std::string strBinary("\r\n\x7f\x80\xff\x11\x13\x03", 8);
    // The eight bytes include those a terminal would act on: 0x11 and 0x13 are XON and XOFF, 0x03
    // is the interrupt character and 0x7f is erase.
    QCOMPARE(port.WriteText(strBinary), 1);
    QCOMPARE(pty.ReadMaster(strBinary.size()), strBinary);
    QVERIFY(pty.WriteMaster(strBinary));
    // ReadText does not wait for more input, so all eight bytes must be in the driver before the
    // call. Otherwise it could return only the first part.
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == int(strBinary.size()); }));
    QCOMPARE(port.ReadText(), strBinary);
    QCOMPARE(port.GetState(), PORT_OPEN);
}

// One ReadText hands out at most 79 bytes and leaves the rest for the next call: 100 bytes come as
// 79, then 21, then an empty string. Empty means that nothing is waiting and is no error, so the
// port stays open.
void TstSerialPort::readTextTakes79()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);

    std::string strSent;
    for (int i = 0; i < 100; ++i)
        strSent += char('A' + i % 26);
    QVERIFY(pty.WriteMaster(strSent));
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == 100; }));

    QCOMPARE(port.ReadText(), strSent.substr(0, 79));
    QCOMPARE(port.ReadText(), strSent.substr(79));
    QCOMPARE(port.ReadText(), std::string());
    QCOMPARE(port.GetState(), PORT_OPEN);
}

void TstSerialPort::readTextDropsZeroBytes()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);

    // The length 9 is given because the literal starts with a zero byte and would otherwise make
    // an empty string. Four of the nine bytes are zeros, so ReadText returns the five others.
    const std::string strSent("\0AB\0\0CD\n\0", 9);
    QVERIFY(pty.WriteMaster(strSent));
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == 9; }));
    QCOMPARE(QByteArray::fromStdString(port.ReadText()), QByteArray("ABCD\n"));
    // Read itself passes zero bytes through.
    QVERIFY(pty.WriteMaster(strSent));
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == 9; }));
    char buf[16];
    QCOMPARE(port.Read(buf, sizeof buf), 9);
    QCOMPARE(std::string(buf, 9), strSent);
}

// The engine's read: what the driver holds in one piece, not 79 bytes at a time; zero
// bytes dropped as by ReadText.
void TstSerialPort::readAvailableTakesAllInOnePiece()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);

    std::string strSent, strExpected;
    for (int i = 0; i < 3000; ++i) {
        // Every 50th byte is a newline, multiples of 97 are zero bytes, and the rest are letters.
        // The newline is tested first, so 1649, which fits both, is a newline. That makes 60
        // newlines and 30 zero bytes, and 2970 of the 3000 bytes are expected back.
        const char ch = i % 50 == 49 ? '\n' : i % 97 == 0 ? '\0' : char('a' + i % 26);
        strSent += ch;
        if (ch)
            strExpected += ch;
    }
    QVERIFY(pty.WriteMaster(strSent));
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == 3000; }));
    QCOMPARE(port.ReadAvailable(), strExpected);
    QCOMPARE(port.ReadAvailable(), std::string());
    QCOMPARE(port.GetState(), PORT_OPEN);
}

void TstSerialPort::secondOpenIsBusy()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort first;
    CSerialPort second;
    UseDevice(first, pty.SlavePath());
    UseDevice(second, pty.SlavePath());
    QCOMPARE(first.Open(), 1);

    // Both ports live in the same process, so the refusal has to work between two opens of one
    // program as well as between programs.
    QCOMPARE(second.Open(), 0);
    QCOMPARE(second.GetState(), PORT_CLOSED);
    QCOMPARE(second.GetLastError().sysError, PlatformError::FromSystem(EBUSY));
    QCOMPARE(QByteArray::fromStdString(second.GetLastErrorText()),
             QByteArray::fromStdString(pty.SlavePath() + ": in use by another program"));
    // The first port is not disturbed.
    QCOMPARE(first.GetState(), PORT_OPEN);
    QCOMPARE(first.WriteText("ok"), 1);
    QCOMPARE(QByteArray::fromStdString(pty.ReadMaster(2)), QByteArray("ok"));

    // Once released, the device can be opened again, and a failed open leaves no stale reason.
    QCOMPARE(first.Close(), 1);
    QCOMPARE(second.Open(), 1);
    QCOMPARE(QByteArray::fromStdString(second.GetLastErrorText()), QByteArray());
}

void TstSerialPort::exclusiveElsewhereIsBusy()
{
    // Another program took the line for exclusive use (without the advisory lock). Root may
    // open it all the same; the port still refuses, as it does for everyone else.
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    // TIOCEXCL marks the terminal itself, so it affects opens made elsewhere. It stays on until
    // TIOCNXCL below takes it off, after which the same port can open the device.
    QCOMPARE(::ioctl(pty.Slave(), TIOCEXCL), 0);
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    QCOMPARE(port.GetLastError().sysError, PlatformError::FromSystem(EBUSY));
    QCOMPARE(QByteArray::fromStdString(port.GetLastErrorText()),
             QByteArray::fromStdString(pty.SlavePath() + ": in use by another program"));

    QCOMPARE(::ioctl(pty.Slave(), TIOCNXCL), 0);
    QCOMPARE(port.Open(), 1);
}

void TstSerialPort::missingDevice()
{
    CSerialPort port;
    UseDevice(port, "/dev/tolvane-no-such-tty");
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    const CPortError error = port.GetLastError();
    QCOMPARE(error.sysError, PlatformError::FromSystem(ENOENT));
    QCOMPARE(QByteArray::fromStdString(error.strPath), QByteArray("/dev/tolvane-no-such-tty"));
    QCOMPARE(QByteArray::fromStdString(port.GetLastErrorText()),
             QByteArray("/dev/tolvane-no-such-tty: no such device"));
    // Nothing to close, so changing the port works.
    port.SetPortIndex(3);
    QCOMPARE(port.GetPortIndex(), 3);
}

void TstSerialPort::notATerminalIsNeverOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo" << ENOTTY << "not a serial device";
    QTest::newRow("regular file") << "file" << ENOTTY << "not a serial device";
    QTest::newRow("folder") << "folder" << EISDIR << "a folder, not a serial device";
    QTest::newRow("null device") << "/dev/null" << ENOTTY << "not a serial device";
}

void TstSerialPort::notATerminalIsNeverOpened()
{
    // Opening a FIFO releases its writer; the path is refused before anything opens it.
    QFETCH(QString, kind);
    QFETCH(int, errorCode);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::string strPath = dir.filePath(QStringLiteral("ttyX")).toStdString();
    // The object is made, and the regular file closed again, before the watch is set, so these
    // opens are not counted.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(strPath.c_str(), 0600), 0);
    else if (kind == "file")
        QCOMPARE(::close(::open(strPath.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    else if (kind == "folder")
        QCOMPARE(::mkdir(strPath.c_str(), 0700), 0);
    else
        strPath = kind.toStdString();
    // Only our own paths are watched: others on the machine open /dev/null all the time.
    const int fdWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fdWatch >= 0);
    // False only for /dev/null. In that row the inotify check at the end finds nothing by design,
    // and the row tests just the state, the error code and the text.
    const bool bWatched = strPath.starts_with(dir.path().toStdString());
    if (bWatched)
        QVERIFY(::inotify_add_watch(fdWatch, strPath.c_str(), IN_OPEN) >= 0);

    CSerialPort port;
    UseDevice(port, strPath);
    QCOMPARE(port.Open(), 0);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    QCOMPARE(port.GetLastError().sysError, PlatformError::FromSystem(errorCode));
    QCOMPARE(QString::fromStdString(port.GetLastErrorText()),
             QString::fromStdString(strPath) + ": " + reason);
    char buf[4096];
    // The descriptor is non-blocking: -1 with EAGAIN means an empty queue. One open of a watched
    // path would have queued an event and given a positive length.
    QCOMPARE(::read(fdWatch, buf, sizeof buf), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
    ::close(fdWatch);
}

void TstSerialPort::closedPort()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    char buf[8];
    for (int nRun = 0; nRun < 2; ++nRun) {
        // Before the first Open, and after a Close.
        QCOMPARE(port.Write("abc", 3), 0);
        QCOMPARE(port.WriteText("abc"), 0);
        // Read tells a closed port by -1, while ReadText can only return an empty string, the same
        // as when no input waits.
        QCOMPARE(port.Read(buf, sizeof buf), -1);
        QCOMPARE(port.ReadText(), std::string());
        QCOMPARE(port.Purge(), 0);
        QCOMPARE(port.SetEventMask(EventMask::RxFlag, '\n'), 0);
        QCOMPARE(port.Close(), 1);
        QCOMPARE(port.GetState(), PORT_CLOSED);
        QCOMPARE(port.Open(), 1);
        QCOMPARE(port.Close(), 1);
    }
    // Each of the two runs tried two writes. None of the four may have reached the device.
    QCOMPARE(pty.ReadMaster(1, 50), std::string());
}

void TstSerialPort::setPortIndexWhileOpen()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);
    // On an open port SetPortIndex closes the device and takes the new index; it does not open the
    // port again.
    port.SetPortIndex(4);
    QCOMPARE(port.GetPortIndex(), 4);
    QCOMPARE(port.GetState(), PORT_CLOSED);
    QCOMPARE(port.WriteText("x"), 0);
    // Closed for real: another user can have the device now.
    CSerialPort other;
    UseDevice(other, pty.SlavePath());
    QCOMPARE(other.Open(), 1);
}

void TstSerialPort::setDcbWhileOpenPurges()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    QCOMPARE(port.Open(), 1);
    QVERIFY(pty.WriteMaster("stale\n"));
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == 6; }));

    DCB dcb = port.GetDcb();
    dcb.BaudRate = 19200;
    QCOMPARE(port.SetDcb(dcb), 1);
    QCOMPARE(SlaveSpeed(pty), speed_t(B19200));
    // Setting a DCB on an open port also purges: the six bytes that came in before the change are
    // thrown away.
    QCOMPARE(port.ReadText(), std::string());

    QVERIFY(pty.WriteMaster("fresh\n"));
    QVERIFY(WaitUntil([&] { return pty.SlaveInputCount() == 6; }));
    QCOMPARE(QByteArray::fromStdString(port.ReadText()), QByteArray("fresh\n"));
}

void TstSerialPort::setEventMaskReadsDriverValues()
{
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    UseDevice(port, pty.SlavePath());
    // A pty has no parity and always eight data bits.
    QCOMPARE(port.SetLineSettings("19200,E,7,2"), 1);
    QCOMPARE(port.Open(), 1);
    // Open does not fill in the XON and XOFF characters; the port's DCB still has zero there until
    // SetEventMask reads the driver's settings.
    QCOMPARE(port.GetDcb().XonChar, '\0');
    QCOMPARE(port.SetEventMask(EventMask::RxFlag, '\r'), 1);
    const DCB dcb = port.GetDcb();
    QCOMPARE(dcb.EvtChar, '\r');
    // The XON/XOFF characters become the driver's.
    QCOMPARE(int(dcb.XonChar), int(SlaveTermios(pty).c_cc[VSTART]));
    QCOMPARE(int(dcb.XoffChar), int(SlaveTermios(pty).c_cc[VSTOP]));
    QVERIFY(dcb.XonChar != '\0');
    // The line settings stay the program's; what the driver holds is told apart.
    QCOMPARE(QByteArray::fromStdString(port.GetLineSettings()), QByteArray("19200,E,7,2"));
    // Rate and stop bits agree in both texts. E,7 against N,8 is where the pty went its own way.
    QCOMPARE(QByteArray::fromStdString(port.GetTakenLineSettings()), QByteArray("19200,N,8,2"));
}

QTEST_GUILESS_MAIN(TstSerialPort)
#include "tst_serialport.moc"
