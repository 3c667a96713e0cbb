/*
 * Hands the bytes a test has fed to the engine in bounded pieces and records what is written; both
 * reads share Take(), which counts even refused calls and can change the port's state after
 * serving its bytes.
 */
#include "fakeseriallink.h"

#include <utility>

int CFakeSerialLink::WriteText(const std::string &strText)
{
    m_strWritten += strText;
    ++m_nWrites;
    return m_nState == PORT_OPEN ? 1 : 0;
}

std::string CFakeSerialLink::ReadText()
{
    return Take(READ_MAX);
}

std::string CFakeSerialLink::ReadAvailable()
{
    return Take(m_nAvailableMax);
}

std::string CFakeSerialLink::Take(size_t nMax)
{
    ++m_nReads;
    if (m_nState != PORT_OPEN)
        return {};
    std::string str = m_strPending.substr(0, nMax);
    m_strPending.erase(0, str.size());
    if (m_nStateAfterRead >= 0)
        m_nState = std::exchange(m_nStateAfterRead, -1);
    return str;
}

std::string CFakeSerialLink::TakeWritten()
{
    return std::exchange(m_strWritten, {});
}
