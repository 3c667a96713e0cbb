#pragma once
// The serial device on Windows: a COM port opened for exclusive, overlapped use.
//
// Reads never block: only the bytes that ClearCommError reports as queued are read, so
// a read completes at once (an empty read could stay pending). The notifier's wait is
// one overlapped WaitCommEvent for EV_RXCHAR and EV_ERR; the line end is found in the
// bytes by the port, since drivers need not raise EV_RXFLAG. SetCommMask, not a cancel,
// ends a pending wait at Close. A write is started and left pending; the next write
// first waits for it (the write time-out of COMMTIMEOUTS bounds that wait) and fails
// when it wrote fewer bytes than it was given.
//
// Close never waits for a driver that does not answer (an unplugged adapter may leave a
// wait pending for good): each open has wait and write records of its own, and one whose
// operation has not been seen to end at Close is kept, past the handle, until it has.

#include "platform/serialdevice.h"

#include "platform/windows/windowsapi.h"

#include <memory>
#include <string>
#include <vector>

// An owned event handle for an OVERLAPPED record.
class COverlappedRecord
{
public:
    COverlappedRecord();
    ~COverlappedRecord();
    COverlappedRecord(const COverlappedRecord &) = delete;
    COverlappedRecord &operator=(const COverlappedRecord &) = delete;

    OVERLAPPED *Get() { return &m_ov; }
    HANDLE Event() const { return m_ov.hEvent; }
    void Reset();

private:
    OVERLAPPED m_ov{};
};

// One overlapped operation with all the platform writes into while it runs.
struct COverlappedOp
{
    COverlappedRecord record;
    DWORD nMask = 0;     // the wait's event mask
    std::string strData; // the write's bytes

    bool HasEnded() { return HasOverlappedIoCompleted(record.Get()); }
};

class CWin32SerialDevice : public ISerialDevice
{
public:
    CWin32SerialDevice() = default;
    ~CWin32SerialDevice() override;
    CWin32SerialDevice(const CWin32SerialDevice &) = delete;
    CWin32SerialDevice &operator=(const CWin32SerialDevice &) = delete;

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

    // "COM7" and "\\.\COM7" both name port 7; the short form reaches only COM1..COM9.
    static std::string DeviceName(const std::string &strPath);

private:
    long Failed(DWORD nErr);
    int FinishPendingWrite();
    void AbandonWait();
    void AbandonWrite(bool bDriverAnswers);
    // Keeps a record whose operation may still complete; frees the ones that have ended.
    void Abandon(std::unique_ptr<COverlappedOp> &pOp);
    void ReleaseEnded();
    unsigned GoneOrIdle(DWORD nWaitError);

    HANDLE m_h = INVALID_HANDLE_VALUE;
    NATIVE_DCB m_dcbSaved{};
    COMMTIMEOUTS m_timeoutsSaved{};
    PlatformError m_lastError;

    COverlappedRecord m_ovRead;
    // The write in progress owns its bytes until it has completed.
    std::unique_ptr<COverlappedOp> m_pWrite;
    bool m_bWritePending = false;
    // The notifier's wait on this open; the platform fills in its mask when it ends.
    std::unique_ptr<COverlappedOp> m_pWait;
    bool m_bWaitPending = false;
    bool m_bWaitEnded = false;    // ended at once (or failed to start): its event is set by hand
    DWORD m_nWaitError = 0;       // why a wait failed to start
    bool m_bQueuedSignal = false; // event set by hand for bytes already queued
    // Records of earlier opens whose operation a driver has not ended yet.
    std::vector<std::unique_ptr<COverlappedOp>> m_abandoned;
};
