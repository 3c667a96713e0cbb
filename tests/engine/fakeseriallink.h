#pragma once
// A port for engine tests: bytes fed by the test come out of ReadText in pieces of
// at most 79 bytes, as from the real port, and of ReadAvailable in pieces of at most
// m_nAvailableMax (79 too unless a test sets it); writes are recorded.

#include "link/seriallink.h"
#include "platform/dcb.h"

#include <string>
#include <string_view>

class CFakeSerialLink : public ISerialLink
{
public:
    static constexpr size_t READ_MAX = 79;

    int WriteText(const std::string &strText) override;
    std::string ReadText() override;
    std::string ReadAvailable() override;
    int GetState() const override { return m_nState; }

    void Feed(std::string_view bytes) { m_strPending.append(bytes); }
    // What was written since the last call.
    std::string TakeWritten();

    int m_nState = PORT_OPEN;
    int m_nStateAfterRead = -1; // when set, the next read fails the port after serving its bytes
    std::string m_strPending;
    std::string m_strWritten;
    int m_nReads = 0;
    int m_nWrites = 0;
    size_t m_nAvailableMax = READ_MAX;

private:
    std::string Take(size_t nMax);
};
