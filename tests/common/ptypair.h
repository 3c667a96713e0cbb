#pragma once
// A pseudo-terminal pair: the program (or the port) opens the slave by its path, the
// test plays the device on the master side. POSIX only.

#include <cstddef>
#include <string>

class CPtyPair
{
public:
    CPtyPair(); // both ends raw, so nothing is echoed before the line is configured
    ~CPtyPair();
    CPtyPair(const CPtyPair &) = delete;
    CPtyPair &operator=(const CPtyPair &) = delete;

    bool IsValid() const { return m_fdMaster >= 0 && m_fdSlave >= 0; }
    int Master() const { return m_fdMaster; } // non-blocking
    // The test's own descriptor of the slave: reads the line settings back.
    int Slave() const { return m_fdSlave; }
    const std::string &SlavePath() const { return m_strSlavePath; }

    // Waits up to nTimeoutMs for room; with 0, what does not fit now is dropped.
    bool WriteMaster(const std::string &strData, int nTimeoutMs = 2000);
    // Reads until nWanted bytes have come or the time is up.
    std::string ReadMaster(size_t nWanted, int nTimeoutMs = 2000);
    // Everything written to the slave so far, waiting up to nMs for the first byte.
    std::string ReadPending(int nMs = 200);
    void CloseMaster();
    // Bytes waiting in the slave's input (what the port has not taken yet).
    int SlaveInputCount() const;

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strSlavePath;
};
