// The number field and the size answer against plain reference readings.
// Input: start and count of a field, then the text.

#include "fuzzcheck.h"

#include "engine/protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Gives the value of the field, or -1 when it runs past the text or holds a non-digit. For
// "AB042", start 2 and count 3 it goes 0, 4, 42. A field of no characters inside the text reads as
// 0.
long ReferenceNumberField(std::string_view str, size_t nStart, size_t nCount)
{
    // The start is tested first, so the subtraction can't wrap below zero.
    if (nStart > str.size() || nCount > str.size() - nStart)
        return -1;
    long nValue = 0;
    for (const char ch : str.substr(nStart, nCount)) {
        if (ch < '0' || ch > '9')
            return -1;
        nValue = nValue * 10 + (ch - '0');
    }
    return nValue;
}

bool ReferenceSizeAnswer(std::string_view str, int &nRows, int &nCols)
{
    // Text after the eighth character is ignored: "AQZR2580xy" gives 25 rows and 80 columns,
    // "AQZR0080" is refused.
    if (str.size() < 8 || str[0] != 'A' || str[1] != 'Q' || str[2] != 'Z' || str[3] != 'R')
        return false;
    for (size_t i = 4; i < 8; ++i)
        if (str[i] < '0' || str[i] > '9')
            return false;
    const int nR = (str[4] - '0') * 10 + (str[5] - '0');
    const int nC = (str[6] - '0') * 10 + (str[7] - '0');
    if (nR == 0 || nC == 0)
        return false;
    nRows = nR;
    nCols = nC;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    // Fields of up to nine digits: the widest a 32-bit result holds.
    const size_t nStart = pData[0] % 16;
    const size_t nCount = pData[1] % 10;
    const std::string_view str(reinterpret_cast<const char *>(pData + 2), nSize - 2);

    const int nField = Protocol::ParseNumberField(str, nStart, nCount);
    FUZZ_CHECK(nField == ReferenceNumberField(str, nStart, nCount));
    FUZZ_CHECK(nField >= -1 && nField <= 999999999);

    // No accepted answer can hold -7, so a value stored by a refusing parser shows up in the
    // comparison below.
    int nRows = -7, nCols = -7;
    int nRefRows = -7, nRefCols = -7;
    const bool bOk = Protocol::ParseSizeAnswer(str, nRows, nCols);
    FUZZ_CHECK(bOk == ReferenceSizeAnswer(str, nRefRows, nRefCols));
    FUZZ_CHECK(nRows == nRefRows && nCols == nRefCols); // untouched on failure
    if (bOk)
        FUZZ_CHECK(nRows >= 1 && nRows <= 99 && nCols >= 1 && nCols <= 99);
    return 0;
}
