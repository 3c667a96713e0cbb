/*
 * Runs ser2net on one serial device behind two loopback ports, one speaking telnet with RFC 2217
 * and one raw. The constructor picks the ports, writes the configuration and calls Start, which
 * waits until both ports listen; failures leave a text in m_strError. Stop keeps ports and
 * configuration, so a later Start brings the server back at the same place. The silent listener
 * needs no server, just an open socket.
 */
#include "serialserver_fixture.h"

#include <QTest>

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on a free loopback port; its port in *pPort.
int ListenOnFreePort(int *pPort)
{
    // Close-on-exec keeps a child process such as ser2net from inheriting the socket and holding
    // the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays zero from the initialiser, so the kernel chooses a free one and getsockname
    // reads it back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &nLen) != 0 || ::listen(fd, 4) != 0) {
        if (fd >= 0)
            ::close(fd);
        // *pPort is left untouched on failure, so the caller's initial value stands.
        return -1;
    }
    *pPort = ntohs(addr.sin_port);
    return fd;
}

// Whether a socket listens on the loopback port, as the kernel lists it. Not by
// connecting: ser2net would open the device for the probe and refuse the next client
// while it closes it again.
bool Listens(int nPort)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The kernel prints the address as a hex word in host byte order, here little-endian, and the
    // port as four hex digits: 8080 becomes "0100007F:1F90".
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(nPort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address and field 3 the state, where 0A means listening. An
        // established connection on the same port therefore does not match.
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace

int UnusedPort()
{
    int nPort = 0;
    // The socket is closed again so that another process can bind the port. The result is 0 when
    // no socket could be opened.
    const int fd = ListenOnFreePort(&nPort);
    if (fd >= 0)
        ::close(fd);
    return nPort;
}

CSerialServer::CSerialServer(const std::string &strDevice)
{
    m_nTelnetPort = UnusedPort();
    m_nRawPort = UnusedPort();
    const std::string strConfig = "connection: &telnet\n"
                                  "  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                                  std::to_string(m_nTelnetPort) +
                                  "\n"
                                  "  connector: serialdev," +
                                  strDevice +
                                  ",57600n81,local\n"
                                  "connection: &raw\n"
                                  "  accepter: tcp,127.0.0.1," +
                                  std::to_string(m_nRawPort) +
                                  "\n"
                                  "  connector: serialdev," +
                                  strDevice +
                                  ",57600n81,local\n"
                                  "  options:\n"
                                  "    kickolduser: true\n";
    const QString strFile = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(strConfig.data(), qint64(strConfig.size())) < 0) {
        m_strError = "cannot write the ser2net configuration";
        return;
    }
    // Closing flushes the buffered text to disk before ser2net reads it.
    file.close();
    m_strConfigFile = strFile;
    Start();
}

bool CSerialServer::Start()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -n: stays in the foreground; -u: no UUCP lock files; its own pid file.
    m_process.start(QStringLiteral("ser2net"),
                    {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-P"),
                     m_dir.filePath(QStringLiteral("ser2net.pid")), QStringLiteral("-c"), m_strConfigFile});
    if (!m_process.waitForStarted(10000)) {
        m_strError = "ser2net did not start (is it installed?)";
        return false;
    }
    // A started process may not have opened its ports yet, so both are polled, with Qt events
    // still being handled, for up to ten seconds.
    m_bRunning = QTest::qWaitFor([&] { return Listens(m_nTelnetPort) && Listens(m_nRawPort); }, 10000);
    if (!m_bRunning)
        m_strError = "ser2net does not accept: " + m_process.readAll().toStdString();
    return m_bRunning;
}

CSerialServer::~CSerialServer()
{
    Stop();
}

void CSerialServer::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting for the exit ensures the ports and the device are released before a following Start.
    m_process.waitForFinished(10000);
    m_bRunning = false;
}

CSilentListener::CSilentListener()
{
    // The kernel completes connections from the backlog without an accept, so a client connects
    // but never receives a byte.
    m_fd = ListenOnFreePort(&m_nPort);
}

CSilentListener::~CSilentListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
