/*
 * Plays a serial device out of the state object it shares with the test. Read takes bytes off the
 * front of strInput and Write appends to strWritten. On a fault these two return -1 and leave the
 * error for LastError, while the other calls return it directly. An error code isn't cleared by
 * use, so the call keeps failing until the test resets it.
 */
#include "fakeserialdevice.h"

#include <algorithm>

PlatformError CFakeSerialDevice::Open(const std::string &)
{
    // Counted before the fault, so refused opens count too.
    ++m_pState->nOpenCalls;
    if (m_pState->nOpenError)
        return PlatformError::FromSystem(m_pState->nOpenError);
    m_pState->bOpen = true;
    return {};
}

PlatformError CFakeSerialDevice::Configure(const DCB &)
{
    ++m_pState->nConfigureCalls;
    return PlatformError::FromSystem(m_pState->nConfigureError);
}

PlatformError CFakeSerialDevice::ReadConfig(DCB &)
{
    return PlatformError::FromSystem(m_pState->nReadConfigError);
}

long CFakeSerialDevice::Read(char *pBuf, size_t nMax)
{
    if (m_pState->nReadError) {
        m_lastError = PlatformError::FromSystem(m_pState->nReadError);
        return -1;
    }
    const size_t n = std::min(nMax, m_pState->strInput.size());
    m_pState->strInput.copy(pBuf, n);
    m_pState->strInput.erase(0, n);
    return static_cast<long>(n);
}

long CFakeSerialDevice::Write(const char *pData, size_t nLength)
{
    if (m_pState->nWriteError) {
        m_lastError = PlatformError::FromSystem(m_pState->nWriteError);
        return -1;
    }
    size_t n = nLength;
    if (m_pState->nWriteCapacity >= 0) {
        // With 5 left, writes of 3 and 4 bytes take 3, then 2, then 0.
        n = std::min(n, static_cast<size_t>(m_pState->nWriteCapacity));
        m_pState->nWriteCapacity -= static_cast<long>(n);
    }
    m_pState->strWritten.append(pData, n);
    return static_cast<long>(n);
}

PlatformError CFakeSerialDevice::Purge(bool, bool)
{
    return PlatformError::FromSystem(m_pState->nPurgeError);
}

PlatformError CFakeSerialDevice::Close()
{
    ++m_pState->nCloseCalls;
    if (m_pState->nCloseError)
        return PlatformError::FromSystem(m_pState->nCloseError);
    m_pState->bOpen = false;
    return {};
}
