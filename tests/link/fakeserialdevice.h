#pragma once
// A backend that fails on request: the faults a pseudo-terminal cannot make.

#include "platform/serialdevice.h"

#include <atomic>
#include <memory>
#include <string>

// Shared with the test, which keeps it after handing the device to the port.
struct CFakeDeviceState
{
    // Platform error codes the next calls fail with; 0 succeeds.
    int nOpenError = 0;
    int nConfigureError = 0;
    int nReadConfigError = 0;
    int nReadError = 0;
    int nWriteError = 0;
    int nPurgeError = 0;
    int nCloseError = 0;
    // The most bytes the device takes in all; -1 takes everything.
    long nWriteCapacity = -1;

    bool bOpen = false;
    int nOpenCalls = 0;
    int nConfigureCalls = 0;
    int nCloseCalls = 0;
    std::string strWritten;
    std::string strInput; // what Read hands out
    // What BeginWait hands the notifier's wait (set before the notifier starts), and how
    // often it was asked (from the notifier's thread).
    WaitHandle hWait = NO_WAIT_HANDLE;
    std::atomic<int> nBeginWaitCalls{0};
};

class CFakeSerialDevice : public ISerialDevice
{
public:
    explicit CFakeSerialDevice(std::shared_ptr<CFakeDeviceState> pState) : m_pState(std::move(pState)) {}

    PlatformError Open(const std::string &strPath) override;
    PlatformError Configure(const DCB &dcb) override;
    PlatformError ReadConfig(DCB &dcb) override;
    long Read(char *pBuf, size_t nMax) override;
    long Write(const char *pData, size_t nLength) override;
    PlatformError Purge(bool bInput, bool bOutput) override;
    PlatformError Close() override;
    PlatformError LastError() const override { return m_lastError; }
    // Nothing to wait on unless hWait says: the port's queue is filled by Read alone.
    WaitHandle BeginWait(unsigned) override
    {
        ++m_pState->nBeginWaitCalls;
        return m_pState->hWait;
    }
    unsigned EndWait(unsigned nReported) override { return nReported; }

private:
    std::shared_ptr<CFakeDeviceState> m_pState;
    PlatformError m_lastError;
};
