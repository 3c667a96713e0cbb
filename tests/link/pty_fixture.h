#pragma once
// A pseudo-terminal pair for the port tests: the port opens the slave by its path, the
// test plays the device on the master side.

#include <chrono>
#include <functional>
#include <string>

class CPtyPair
{
public:
    CPtyPair(); // both ends raw, so nothing is echoed before the port configures the line
    ~CPtyPair();
    CPtyPair(const CPtyPair &) = delete;
    CPtyPair &operator=(const CPtyPair &) = delete;

    bool IsValid() const { return m_fdMaster >= 0 && m_fdSlave >= 0; }
    int Master() const { return m_fdMaster; }
    // The test's own descriptor of the slave: reads the line settings back.
    int Slave() const { return m_fdSlave; }
    const std::string &SlavePath() const { return m_strSlavePath; }

    bool WriteMaster(const std::string &strData, int nTimeoutMs = 2000);
    // Reads until nWanted bytes have come or the time is up.
    std::string ReadMaster(size_t nWanted, int nTimeoutMs = 2000);
    void CloseMaster();
    // Bytes waiting in the slave's input (what the port has not taken yet).
    int SlaveInputCount() const;

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strSlavePath;
};

// Polls bCondition every millisecond until it holds or nTimeoutMs have passed.
bool WaitUntil(const std::function<bool()> &bCondition, int nTimeoutMs = 2000);

long ElapsedMs(std::chrono::steady_clock::time_point tStart);
