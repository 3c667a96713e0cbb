#pragma once
// The serial device on a POSIX system: a tty opened non-blocking, for exclusive use,
// in raw mode; its original settings come back at Close.

#include "platform/serialdevice.h"

#include <termios.h>

class CPosixSerialDevice : public ISerialDevice
{
public:
    CPosixSerialDevice() = default;
    ~CPosixSerialDevice() override;
    CPosixSerialDevice(const CPosixSerialDevice &) = delete;
    CPosixSerialDevice &operator=(const CPosixSerialDevice &) = delete;

    PlatformError Open(const std::string &strPath) override;
    PlatformError Configure(const DCB &dcb) override;
    PlatformError ReadConfig(DCB &dcb) override;
    long Read(char *pBuf, size_t nMax) override;
    long Write(const char *pData, size_t nLength) override;
    PlatformError Purge(bool bInput, bool bOutput) override;
    PlatformError Close() override;
    PlatformError LastError() const override { return m_lastError; }
    WaitHandle BeginWait(unsigned nWant) override;
    unsigned EndWait(unsigned nReported) override;
    // The tty's descriptor: the kernel's buffer is the only one.
    WaitHandle OwnerReadHandle() const override { return m_fd >= 0 ? m_fd : NO_WAIT_HANDLE; }

private:
    long Failed(int nErr);
    void DrainOutput();

    int m_fd = -1;
    PlatformError m_lastError;
    termios m_tioSaved{};
};
