#pragma once
// The server's side of a network port for tests, on a free loopback port: a thread
// accepts one connection and runs the test's script on it (POSIX sockets or Winsock).

#include <functional>
#include <string>
#include <thread>

class CLoopbackPeer
{
public:
    class CConnection
    {
    public:
        explicit CConnection(std::intptr_t s) : m_socket(s) {}
        bool Send(const std::string &str);
        // Reads until nWanted bytes have come, the connection ends or nTimeoutMs pass.
        std::string Receive(size_t nWanted, int nTimeoutMs = 5000);
        void Close();

    private:
        std::intptr_t m_socket;
    };
    using Script = std::function<void(CConnection &)>;

    // With no script the peer listens and never accepts: the system completes the
    // connection, nobody answers.
    explicit CLoopbackPeer(Script script = {});
    ~CLoopbackPeer(); // waits for the script
    int Port() const { return m_nPort; }
    bool IsListening() const { return m_listener != -1; }

private:
    std::intptr_t m_listener = -1;
    int m_nPort = 0;
    std::thread m_thread;
};
