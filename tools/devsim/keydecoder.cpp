/*
 * Checks and decodes a keyboard report line, then compares its six key slots with those of the
 * report before to find the new presses.
 */
#include "keydecoder.h"

#include <algorithm>

namespace {

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1; // lower case is not what the PC sends
}

} // namespace

int ParseKeyboardReport(std::string_view strLine, uint8_t report[8])
{
    if (strLine.size() != 19 || strLine.substr(0, 3) != "QZK")
        return 0;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        int nHigh = HexDigit(strLine[3 + 2 * i]);
        int nLow = HexDigit(strLine[4 + 2 * i]);
        if (nHigh < 0 || nLow < 0)
            return 0;
        bytes[i] = static_cast<uint8_t>(nHigh * 16 + nLow);
    }
    // Copied only once all 16 digits have passed, so a bad line leaves the caller's report
    // unchanged.
    std::copy(bytes, bytes + 8, report);
    return 1;
}

std::vector<uint8_t> CKeyDecoder::Feed(const uint8_t report[8])
{
    const uint8_t *pFirst = report + 2;
    const uint8_t *pLast = report + 8;
    // Returning before m_arrDown is updated keeps held keys from counting as new presses after the
    // roll-over ends.
    if (std::any_of(pFirst, pLast, [](uint8_t u) { return u >= 0x01 && u <= 0x03; }))
        return {};
    std::vector<uint8_t> vecNew;
    for (const uint8_t *p = pFirst; p != pLast; ++p) {
        uint8_t u = *p;
        if (u == 0 || std::find(m_arrDown.begin(), m_arrDown.end(), u) != m_arrDown.end() ||
            std::find(vecNew.begin(), vecNew.end(), u) != vecNew.end())
            continue;
        vecNew.push_back(u);
    }
    // Released keys drop out here, so their next appearance counts again.
    std::copy(pFirst, pLast, m_arrDown.begin());
    return vecNew;
}
