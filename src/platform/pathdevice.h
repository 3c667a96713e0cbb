/*
 * Forwards the serial device interface to one of two devices that both live as long as this
 * object. Open closes the active one and may switch to the other; the other calls go to whichever
 * is active, except SetOpenCancelled, which reaches both. Errors and notes therefore come from the
 * device chosen by the last Open.
 */
#pragma once
// The device a path names: a network port for "rfc2217://" and "socket://", the
// platform's serial device otherwise. Chosen at each Open, so one port object serves both.

#include "platform/serialdevice.h"

#include <memory>

class CPathSerialDevice : public ISerialDevice
{
public:
    CPathSerialDevice();
    ~CPathSerialDevice() override;

    PlatformError Open(const std::string &strPath) override;
    PlatformError Configure(const DCB &dcb) override { return m_pActive->Configure(dcb); }
    PlatformError ReadConfig(DCB &dcb) override { return m_pActive->ReadConfig(dcb); }
    long Read(char *pBuf, size_t nMax) override { return m_pActive->Read(pBuf, nMax); }
    long Write(const char *pData, size_t nLength) override { return m_pActive->Write(pData, nLength); }
    PlatformError Purge(bool bInput, bool bOutput) override { return m_pActive->Purge(bInput, bOutput); }
    PlatformError Close() override { return m_pActive->Close(); }
    PlatformError LastError() const override { return m_pActive->LastError(); }
    WaitHandle BeginWait(unsigned nWant) override { return m_pActive->BeginWait(nWant); }
    unsigned EndWait(unsigned nReported) override { return m_pActive->EndWait(nReported); }
    WaitHandle OwnerReadHandle() const override { return m_pActive->OwnerReadHandle(); }
    void SetOpenCancelled(bool bCancelled) override;
    std::string DescribeError(const PlatformError &error) const override
    {
        return m_pActive->DescribeError(error);
    }
    std::vector<std::string> TakeNotes() override { return m_pActive->TakeNotes(); }

private:
    std::unique_ptr<ISerialDevice> m_pSerial;
    std::unique_ptr<ISerialDevice> m_pNetwork;
    // Not owning, and never null: it starts at m_pSerial, so it must stay declared after it for
    // the constructor's initialisation to work.
    ISerialDevice *m_pActive;
};
