/*
 * Reads text and colours out of a character grid. Searching and dumping use full rows, blanks
 * included, while the single-row reader trims the end.
 */
#include "script/screenquery.h"

#include <cstdio>

namespace {

std::string FullRow(const CCharGrid &grid, unsigned nRow)
{
    std::string str;
    str.reserve(grid.m_nCols);
    for (unsigned nCol = 0; nCol < grid.m_nCols; ++nCol)
        str += grid.ViewCell(nRow, nCol).ch;
    return str;
}

} // namespace

std::string ScreenRowText(const CCharGrid &grid, unsigned nRow)
{
    if (nRow >= grid.m_nRows)
        return {};
    std::string str = FullRow(grid, nRow);
    const size_t nEnd = str.find_last_not_of(' ');
    // A row of blanks only gives an empty string; "AB" followed by blanks has nEnd 1 and is cut to
    // 2 characters.
    str.resize(nEnd == std::string::npos ? 0 : nEnd + 1);
    return str;
}

bool FindScreenText(const CCharGrid &grid, std::string_view strText, unsigned &nRow, unsigned &nCol)
{
    if (strText.empty())
        return false;
    for (unsigned r = 0; r < grid.m_nRows; ++r) {
        // FullRow gives one char per column, so the offset found is the column itself. The outputs
        // are set only on a match.
        const size_t nAt = FullRow(grid, r).find(strText);
        if (nAt != std::string::npos) {
            nRow = r;
            nCol = static_cast<unsigned>(nAt);
            return true;
        }
    }
    return false;
}

int32_t CellColorRgb(int32_t crCell, int32_t crDefault)
{
    const int32_t cr = crCell < 0 ? crDefault : crCell;
    // Red and blue change places while green stays: 0x112233 becomes 0x332211.
    return (cr & 0xFF) << 16 | (cr & 0xFF00) | (cr >> 16 & 0xFF);
}

std::string ScreenDump(const CCharGrid &grid, const std::string &strTitle)
{
    std::string str = "title: " + strTitle + "\n";
    for (unsigned nRow = 0; nRow < grid.m_nRows; ++nRow) {
        char szNumber[16];
        std::snprintf(szNumber, sizeof szNumber, "%2u |", nRow + 1);
        str += szNumber + FullRow(grid, nRow) + "|\n";
    }
    return str;
}
