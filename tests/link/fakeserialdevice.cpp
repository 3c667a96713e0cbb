#include "fakeserialdevice.h"

#include <algorithm>

int CFakeSerialDevice::Open(const std::string &)
{
    ++m_pState->nOpenCalls;
    if (m_pState->nOpenError)
        return m_pState->nOpenError;
    m_pState->bOpen = true;
    return 0;
}

int CFakeSerialDevice::Configure(const DCB &)
{
    ++m_pState->nConfigureCalls;
    return m_pState->nConfigureError;
}

int CFakeSerialDevice::ReadConfig(DCB &)
{
    return m_pState->nReadConfigError;
}

long CFakeSerialDevice::Read(char *pBuf, size_t nMax)
{
    if (m_pState->nReadError) {
        m_nLastError = m_pState->nReadError;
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
        m_nLastError = m_pState->nWriteError;
        return -1;
    }
    size_t n = nLength;
    if (m_pState->nWriteCapacity >= 0) {
        n = std::min(n, static_cast<size_t>(m_pState->nWriteCapacity));
        m_pState->nWriteCapacity -= static_cast<long>(n);
    }
    m_pState->strWritten.append(pData, n);
    return static_cast<long>(n);
}

int CFakeSerialDevice::Purge(bool, bool)
{
    return m_pState->nPurgeError;
}

int CFakeSerialDevice::Close()
{
    ++m_pState->nCloseCalls;
    if (m_pState->nCloseError)
        return m_pState->nCloseError;
    m_pState->bOpen = false;
    return 0;
}
