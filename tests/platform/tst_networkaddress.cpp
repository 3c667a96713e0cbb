// Network port paths: the forms accepted, and what is said about the ones that are not.

#include "platform/networkaddress.h"

#include <QtTest>

// The parse test carries the expected kind through addColumn and QFETCH, which work through Qt's
// metatype of the enum, so the declaration stands at file scope ahead of both.
Q_DECLARE_METATYPE(NetworkKind)

class TstNetworkAddress : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

// Rows fall into three groups: an accepted address with its parts and no error, a local path with
// kind None and no error, and a malformed network path with kind None, empty parts and the full
// message.
void TstNetworkAddress::parse_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<NetworkKind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("error");
    QTest::newRow("name") << "rfc2217://bench7:3002" << NetworkKind::Rfc2217 << "bench7"
                          << "3002"
                          << "";
    QTest::newRow("ipv4 raw") << "socket://192.0.2.1:4001" << NetworkKind::RawSocket << "192.0.2.1"
                              << "4001"
                              << "";
    // The scheme matches in capitals too, and the brackets are taken off: "[::1]" gives the host
    // "::1".
    QTest::newRow("ipv6") << "RFC2217://[::1]:7000" << NetworkKind::Rfc2217 << "::1"
                          << "7000"
                          << "";
    QTest::newRow("tty") << "/dev/ttyUSB0" << NetworkKind::None << ""
                         << ""
                         << "";
    QTest::newRow("no port") << "rfc2217://bench7" << NetworkKind::None << ""
                             << ""
                             << "no port after the host (HOST:PORT)";
    // Unbracketed, "::1:7000" is itself a valid IPv6 address, so the last colon can't be taken as
    // the start of a port.
    QTest::newRow("bare ipv6") << "socket://::1:7000" << NetworkKind::None << ""
                               << ""
                               << "an IPv6 address goes in brackets: [::1]:PORT";
    QTest::newRow("port 0") << "socket://h:0" << NetworkKind::None << ""
                            << ""
                            << "the port \"0\" is not a number from 1 to 65535";
    // Cut to 16 bits, 655350 would become the valid port 65526, so the range has to be checked on
    // the full number.
    QTest::newRow("port too big") << "socket://h:655350" << NetworkKind::None << ""
                                  << ""
                                  << "the port \"655350\" is not a number from 1 to 65535";
    QTest::newRow("options") << "rfc2217://h:1?logging=debug" << NetworkKind::None << ""
                             << ""
                             << "\"?logging=debug\" after the port is not understood";
    QTest::newRow("no host") << "rfc2217://:1" << NetworkKind::None << ""
                             << ""
                             << "no host before the port";
    QTest::newRow("unclosed bracket") << "rfc2217://[::1:1" << NetworkKind::None << ""
                                      << ""
                                      << "the IPv6 address has no closing \"]\"";
}

void TstNetworkAddress::parse()
{
    QFETCH(QString, path);
    QFETCH(NetworkKind, kind);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, error);
    // The old text proves that the parser clears the error on success: rows expecting an empty
    // error would fail if it were left alone.
    std::string strError = "stale";
    const CNetworkAddress address = ParseNetworkAddress(path.toStdString(), &strError);
    QCOMPARE(address.kind, kind);
    QCOMPARE(QString::fromStdString(address.strHost), host);
    QCOMPARE(QString::fromStdString(address.strPort), port);
    QCOMPARE(QString::fromStdString(strError), error);
    QCOMPARE(IsNetworkDevicePath(path.toStdString()), kind != NetworkKind::None || !error.isEmpty());
}

QTEST_APPLESS_MAIN(TstNetworkAddress)
#include "tst_networkaddress.moc"
