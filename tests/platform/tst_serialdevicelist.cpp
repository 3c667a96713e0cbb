// The device list from a folder standing in for /dev and /sys, and the state of one
// device from the system itself (a pty, locked or not).

#include "platform/serialdevicelist.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

namespace {

// Builds dev and sys trees in a temporary folder that is deleted with the object. Paths given to
// the helpers are relative to Root(), and missing parent folders are made on the way, so a test
// can add entries in whatever order it likes.
class CFakeSystem
{
public:
    std::string Root() const { return m_dir.path().toStdString(); }
    void File(const std::string &strPath, const std::string &strText = {})
    {
        const std::string strFull = Root() + "/" + strPath;
        QDir().mkpath(QString::fromStdString(strFull.substr(0, strFull.rfind('/'))));
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // when the helper returns.
        std::ofstream(strFull) << strText;
    }
    // A character device node, as udev makes them; false where the user may not make one.
    bool Device(const std::string &strPath)
    {
        const std::string strFull = Root() + "/" + strPath;
        QDir().mkpath(QString::fromStdString(strFull.substr(0, strFull.rfind('/'))));
        return ::mknod(strFull.c_str(), S_IFCHR | 0600, makedev(188, 0)) == 0;
    }
    // The target is stored as written: a relative one is resolved from the link's own folder, and
    // it need not exist, which lets a test make dangling links.
    void Link(const std::string &strPath, const std::string &strTarget)
    {
        const std::string strFull = Root() + "/" + strPath;
        QDir().mkpath(QString::fromStdString(strFull.substr(0, strFull.rfind('/'))));
        // On failure QVERIFY records it and leaves just this helper; the calling test runs on.
        QVERIFY(::symlink(strTarget.c_str(), strFull.c_str()) == 0);
    }
    // A USB device at sys/devices/usb1/<port> with a tty below its interface.
    void UsbDevice(const std::string &strPort, const std::string &strTty, const std::string &strVendor,
                   const std::string &strProduct, const std::string &strMaker, const std::string &strName,
                   bool bTtyFolder)
    {
        const std::string strDir = "sys/devices/usb1/" + strPort;
        File(strDir + "/idVendor", strVendor + "\n");
        File(strDir + "/idProduct", strProduct + "\n");
        // With no maker the file is left out altogether, as opposed to being there and empty.
        if (!strMaker.empty())
            File(strDir + "/manufacturer", strMaker + "\n");
        File(strDir + "/product", strName + "\n");
        // usb-serial puts the tty in a folder under the interface; cdc-acm points at the interface.
        const std::string strIf = strDir + "/" + strPort + ":1.0" + (bTtyFolder ? "/" + strTty : "");
        // The empty file is there to create the interface folder, or the tty folder below it, that
        // the device link points to.
        File(strIf + "/uevent");
        // The three steps up lead from sys/class/tty/<tty> to sys. For ttyUSB0 the target is
        // 1-1/1-1:1.0/ttyUSB0, two levels below idVendor; for ttyACM0 it is 1-2/1-2:1.0, one level
        // below, so the lookup has to manage both depths.
        Link("sys/class/tty/" + strTty + "/device",
             "../../../devices/usb1/" + strPort + "/" + strPort + ":1.0" + (bTtyFolder ? "/" + strTty : ""));
        Device("dev/" + strTty);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

// The list tests hand ListSerialDevices a made-up root, while the probe tests use real paths: a
// pty, /dev/null and entries in a temporary folder.
class TstSerialDeviceList : public QObject
{
    Q_OBJECT
private slots:
    void listsStableNamesFirst();
    void emptySystem();
    void probe();
    void notASerialLine_data();
    void notASerialLine();
};

void TstSerialDeviceList::listsStableNamesFirst()
{
    CFakeSystem sys;
    // This first node doubles as the check for the right to make nodes, so the results of the
    // later Device calls go unread. Having no sys entry, ttyUSB2 is expected with an empty
    // description.
    if (!sys.Device("dev/ttyUSB2"))
        QSKIP("device nodes can't be made here (not root)");
    sys.UsbDevice("1-1", "ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART", true);
    sys.UsbDevice("1-2", "ttyACM0", "2341", "0043", "", "Arduino Uno", false);
    // Numbers sort by value: ttyUSB10 comes after ttyUSB2, where plain text order would put it
    // first.
    sys.Device("dev/ttyUSB10");
    sys.File("dev/ttyUSB3"); // a plain file named like a tty
    sys.Link("dev/ttyUSB4", "ttyUSB3");
    QVERIFY(QDir().mkpath(QString::fromStdString(sys.Root() + "/dev/ttyUSB5")));
    // From dev/serial/by-id the target resolves to dev/ttyUSB0. That adapter is expected twice,
    // under its stable name and under its tty name.
    sys.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", "../../ttyUSB0");
    sys.Link("dev/serial/by-id/usb-gone-if00", "../../ttyUSB7"); // adapter unplugged
    // The 8250 driver's placeholders: only the one with a UART counts.
    sys.Device("dev/ttyS0");
    sys.File("sys/class/tty/ttyS0/type", "4\n");
    sys.Device("dev/ttyS1");
    sys.File("sys/class/tty/ttyS1/type", "0\n");
    // A ttyS node without a type file is left out, like ttyS1 whose type is 0.
    sys.Device("dev/ttyS2");
    // The reverse case: the type is the same as for ttyS0, but the entry in dev is a plain file,
    // so it is not listed.
    sys.File("dev/ttyS3");
    sys.File("sys/class/tty/ttyS3/type", "4\n");
    sys.Link("dev/serial/by-id/usb-file-if00", "../../ttyUSB3");
    sys.File("dev/tty0");
    sys.File("dev/ttyUSBx");

    // The temporary root differs on each run, so it is cut from the paths before comparing.
    const std::string strDev = sys.Root() + "/dev/";
    QStringList got;
    for (const CSerialDeviceInfo &info : ListSerialDevices(sys.Root()))
        got << QString::fromStdString(info.strPath.substr(strDev.size()) + " | " + info.strDescription);
    // The order is by-id names, then ttyUSB, ttyACM and ttyS. The description of the by-id entry
    // names its tty as /dev/ttyUSB0, without the test's root.
    const QStringList want = {
        "serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0 | FTDI FT232R USB UART (0403:6001), "
        "/dev/ttyUSB0",
        "ttyUSB0 | FTDI FT232R USB UART (0403:6001)",
        "ttyUSB2 | ",
        "ttyUSB10 | ",
        "ttyACM0 | Arduino Uno (2341:0043)",
        "ttyS0 | ",
    };
    QCOMPARE(got, want);
}

// A root without dev or sys, and a root that does not exist, both give an empty list.
void TstSerialDeviceList::emptySystem()
{
    QTemporaryDir dir;
    QVERIFY(ListSerialDevices(dir.path().toStdString()).empty());
    QVERIFY(ListSerialDevices(dir.path().toStdString() + "/missing").empty());
}

void TstSerialDeviceList::probe()
{
    int fdMaster = -1;
    int fdSlave = -1;
    char szName[128] = {};
    // Both ends stay open until the end of the test: closing the master would hang up the slave
    // under the probes.
    QVERIFY(::openpty(&fdMaster, &fdSlave, szName, nullptr, nullptr) == 0);
    const std::string strPty = szName;
    std::string strHolder;
    QCOMPARE(ProbeSerialDevice(strPty, &strHolder), DeviceAccess::Present);

    // Held the way this program and most terminals hold a port: by an exclusive lock.
    const int fdOther = ::open(szName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // An flock lock belongs to one open file description, so this separate open holds it apart
    // from fdSlave, and closing fdOther releases it. That is why the probe then sees Present
    // again.
    QVERIFY(::flock(fdOther, LOCK_EX | LOCK_NB) == 0);
    QCOMPARE(ProbeSerialDevice(strPty, &strHolder), DeviceAccess::InUse);
    // The lock's holder is the test process itself, so its own pid must end the text.
    QVERIFY2(QString::fromStdString(strHolder).endsWith(QStringLiteral("(pid %1)").arg(::getpid())),
             strHolder.c_str());
    ::close(fdOther);
    QCOMPARE(ProbeSerialDevice(strPty), DeviceAccess::Present);

    QCOMPARE(ProbeSerialDevice("/dev/tolvane-no-such-device"), DeviceAccess::Missing);
    QCOMPARE(ProbeSerialDevice(""), DeviceAccess::Missing);

    QCOMPARE(::fchmod(fdSlave, 0), 0);
    if (::geteuid() != 0) // root may open anything
        QCOMPARE(ProbeSerialDevice(strPty), DeviceAccess::NoAccess);
    ::close(fdSlave);
    ::close(fdMaster);
}

// Each row pairs the probe's verdict with the errno value for the same path. The verdict travels
// as an int, which needs no metatype for DeviceAccess.
void TstSerialDeviceList::notASerialLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("code");
    QTest::newRow("folder") << "folder" << int(DeviceAccess::Folder) << EISDIR;
    QTest::newRow("FIFO") << "fifo" << int(DeviceAccess::NotSerial) << ENOTTY;
    QTest::newRow("regular file") << "file" << int(DeviceAccess::NotSerial) << ENOTTY;
    QTest::newRow("link to a file") << "link" << int(DeviceAccess::NotSerial) << ENOTTY;
    // A character device that is no terminal: the node's type alone must not be enough to pass.
    QTest::newRow("null device") << "/dev/null" << int(DeviceAccess::NotSerial) << ENOTTY;
    QTest::newRow("missing") << "missing" << int(DeviceAccess::Missing) << ENOENT;
}

void TstSerialDeviceList::notASerialLine()
{
    QFETCH(QString, kind);
    QFETCH(int, access);
    QFETCH(int, code);
    QTemporaryDir dir;
    // The "missing" row leaves this name uncreated; the other rows create something there or point
    // strPath elsewhere.
    std::string strPath = dir.filePath(QStringLiteral("ttyX")).toStdString();
    if (kind == "folder") {
        QCOMPARE(::mkdir(strPath.c_str(), 0700), 0);
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(strPath.c_str(), 0600), 0);
    } else if (kind == "file" || kind == "link") {
        // The link row needs this file as well: its relative target "plain" resolves inside the
        // same folder.
        std::ofstream(dir.filePath(QStringLiteral("plain")).toStdString()) << "";
        if (kind == "file")
            strPath = dir.filePath(QStringLiteral("plain")).toStdString();
        else
            QCOMPARE(::symlink("plain", strPath.c_str()), 0);
    } else if (kind.startsWith(QLatin1Char('/'))) {
        strPath = kind.toStdString();
    }
    QCOMPARE(int(ProbeSerialDevice(strPath)), access);
    // The second function reports through errno values, and must agree with the probe: EISDIR goes
    // with Folder, ENOENT with Missing.
    QCOMPARE(CheckSerialDeviceNode(strPath), code);
}

QTEST_GUILESS_MAIN(TstSerialDeviceList)
#include "tst_serialdevicelist.moc"
