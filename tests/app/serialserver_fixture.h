#pragma once
// A real serial server on loopback: ser2net serving a pty's slave both with Telnet serial
// port control and as raw TCP, on free ports, from a configuration file of the test's own.
// Also a listener that accepts connections and never says a word.

#include <QProcess>
#include <QTemporaryDir>

#include <string>

class CSerialServer
{
public:
    explicit CSerialServer(const std::string &strDevice);
    ~CSerialServer();

    bool IsRunning() const { return m_bRunning; }
    std::string ErrorText() const { return m_strError; }
    std::string Rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_nTelnetPort); }
    std::string SocketUrl() const { return "socket://127.0.0.1:" + std::to_string(m_nRawPort); }
    // Ends the server as a crash or a power cut would: its connections go with it.
    void Stop();
    // Starts it (again, after Stop) on the same ports; true when it accepts.
    bool Start();

private:
    QTemporaryDir m_dir;
    QString m_strConfigFile;
    QProcess m_process;
    int m_nTelnetPort = 0;
    int m_nRawPort = 0;
    bool m_bRunning = false;
    std::string m_strError;
};

// Listens on a free loopback port; the kernel completes each connection, nobody answers.
class CSilentListener
{
public:
    CSilentListener();
    ~CSilentListener();
    int Port() const { return m_nPort; }

private:
    int m_fd = -1;
    int m_nPort = 0;
};

// A loopback port that nothing listens on (found free, then let go).
int UnusedPort();
