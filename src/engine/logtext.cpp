/*
 * Holds the text as lines without their breaks, each with its start position and first row.
 * Append, RemoveLeading and Replace share one path: splice the lines, wrap the changed ones, then
 * renumber from the first of them. Lookups search those starts and rows, then work inside one line
 * through the row helpers. At least one line, perhaps empty, exists at all times, which the
 * lookups and m_lines.back() rely on.
 */
#include "engine/logtext.h"

#include "engine/cp1252.h"

#include <algorithm>

std::u16string LogViewText(std::string_view strBytes)
{
    return LogViewLines(DecodeCp1252(strBytes));
}

std::u16string LogViewLines(std::u16string_view str)
{
    std::u16string strOut;
    strOut.reserve(str.size());
    for (size_t i = 0; i < str.size(); ++i) {
        const char16_t ch = str[i];
        if (ch == u'\r') {
            // The LF is skipped so the pair gives one break: CR CR LF gives two. A pair split over
            // two calls is not joined.
            if (i + 1 < str.size() && str[i + 1] == u'\n')
                ++i;
            strOut += u'\n';
        } else if (ch == u'\u2028' || ch == u'\u2029') {
            strOut += u'\n';
        } else {
            strOut += ch;
        }
    }
    return strOut;
}

CLogText::CLogText()
{
    m_lines.emplace_back();
}

int64_t CLogText::LineOf(int64_t nPos) const
{
    nPos = std::clamp<int64_t>(nPos, 0, m_nLength);
    const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), nPos,
                                     [](int64_t n, const CLine &line) { return n < line.nStart; });
    return (it - m_lines.begin()) - 1;
}

std::u16string CLogText::Text(int64_t nFrom, int64_t nTo) const
{
    nFrom = std::clamp<int64_t>(nFrom, 0, m_nLength);
    nTo = std::clamp<int64_t>(nTo, nFrom, m_nLength);
    std::u16string str;
    str.reserve(size_t(nTo - nFrom));
    for (int64_t nLine = LineOf(nFrom); nLine < LineCount(); ++nLine) {
        const CLine &line = m_lines[size_t(nLine)];
        if (line.nStart > nTo)
            break;
        // The break before a line belongs to the range when the range began earlier. Text(1, 4) of
        // "ab", "cd" takes "b", then the break, then "c".
        if (line.nStart > nFrom)
            str += u'\n';
        const int64_t nBegin = std::max<int64_t>(nFrom - line.nStart, 0);
        const int64_t nEnd = std::min<int64_t>(nTo - line.nStart, int64_t(line.str.size()));
        str.append(line.str, size_t(nBegin), size_t(nEnd - nBegin));
    }
    return str;
}

void CLogText::Append(std::u16string_view str)
{
    Replace(m_nLength, m_nLength, str);
}

void CLogText::RemoveLeading(int64_t nChars)
{
    Replace(0, nChars, {});
}

void CLogText::Replace(int64_t nFrom, int64_t nTo, std::u16string_view str)
{
    nFrom = std::clamp<int64_t>(nFrom, 0, m_nLength);
    nTo = std::clamp<int64_t>(nTo, 0, m_nLength);
    if (nTo < nFrom)
        std::swap(nFrom, nTo);
    const size_t nFirst = size_t(LineOf(nFrom));
    const size_t nLast = size_t(LineOf(nTo));
    // Edited in place, so appending to a very long last line copies only what is new.
    std::u16string strSuffix = m_lines[nLast].str.substr(size_t(nTo - m_lines[nLast].nStart));
    CLine &first = m_lines[nFirst];
    first.str.erase(size_t(nFrom - first.nStart));
    m_lines.erase(m_lines.begin() + std::ptrdiff_t(nFirst) + 1, m_lines.begin() + std::ptrdiff_t(nLast) + 1);

    size_t nBreak = str.find(u'\n');
    // Looked up again because erasing from the deque can invalidate the reference above. Without a
    // break, nBreak is npos and the whole text goes in here.
    m_lines[nFirst].str.append(str.substr(0, nBreak));
    size_t nLine = nFirst;
    while (nBreak != std::u16string_view::npos) {
        const size_t nNext = str.find(u'\n', nBreak + 1);
        CLine line;
        line.str = str.substr(nBreak + 1, nNext == std::u16string_view::npos ? nNext : nNext - nBreak - 1);
        m_lines.insert(m_lines.begin() + std::ptrdiff_t(++nLine), std::move(line));
        nBreak = nNext;
    }
    m_lines[nLine].str += strSuffix;
    for (size_t i = nFirst; i <= nLine; ++i)
        Wrap(m_lines[i]);
    // Needs the row counts Wrap has just set; lines before nFirst keep their numbers.
    Renumber(nFirst);
}

void CLogText::Clear()
{
    m_lines.clear();
    m_lines.emplace_back();
    m_nLength = 0;
}

void CLogText::SetWrap(int nColumns, int nTabCells)
{
    nColumns = std::max(nColumns, 1);
    nTabCells = std::max(nTabCells, 1);
    if (nColumns == m_nColumns && nTabCells == m_nTabCells)
        return;
    m_nColumns = nColumns;
    m_nTabCells = nTabCells;
    for (CLine &line : m_lines)
        Wrap(line);
    Renumber(0);
}

int64_t CLogText::RowCount() const
{
    return m_lines.back().nRow + m_lines.back().nRows;
}

int CLogText::CellWidth(char16_t ch, int nCell) const
{
    if (ch != u'\t')
        return 1;
    // To the next stop, or to the row's end when the stop lies beyond it.
    return std::max(1, std::min(m_nTabCells - nCell % m_nTabCells, m_nColumns - nCell));
}

void CLogText::Wrap(CLine &line) const
{
    line.rowStarts.clear();
    const int64_t nLength = int64_t(line.str.size());
    if (line.str.find(u'\t') == std::u16string::npos) {
        // Without tabs the rows follow from the length, rounded up: at 80 columns, 80 characters
        // take one row and 81 take two. An empty line still takes one. rowStarts stays empty,
        // which tells the row helpers to divide instead of search.
        line.nRows = std::max<int64_t>(1, (nLength + m_nColumns - 1) / m_nColumns);
        return;
    }
    int nCell = 0;
    for (int64_t i = 0; i < nLength; ++i) {
        int nWidth = CellWidth(line.str[size_t(i)], nCell);
        if (nCell > 0 && nCell + nWidth > m_nColumns) {
            line.rowStarts.push_back(i);
            nCell = 0;
            // A tab's width depends on its cell, so it is measured again at the new row's start.
            nWidth = CellWidth(line.str[size_t(i)], 0);
        }
        nCell += nWidth;
    }
    line.nRows = 1 + int64_t(line.rowStarts.size());
}

void CLogText::Renumber(size_t nFirst)
{
    for (size_t i = nFirst; i < m_lines.size(); ++i) {
        CLine &line = m_lines[i];
        if (i == 0) {
            line.nStart = 0;
            line.nRow = 0;
        } else {
            const CLine &prev = m_lines[i - 1];
            // The 1 is the line break, which is not stored in str.
            line.nStart = prev.nStart + int64_t(prev.str.size()) + 1;
            line.nRow = prev.nRow + prev.nRows;
        }
    }
    m_nLength = m_lines.back().nStart + int64_t(m_lines.back().str.size());
}

int64_t CLogText::RowInLine(const CLine &line, int64_t nOffset) const
{
    // A line end after an exactly full row stays on that row: offset 80 of 80 characters at 80
    // columns divides to 1 but is held to row 0.
    if (line.rowStarts.empty())
        return std::min(nOffset / m_nColumns, line.nRows - 1);
    // Counts the row starts at or before the offset, so an offset equal to a start is already on
    // that row.
    return std::upper_bound(line.rowStarts.begin(), line.rowStarts.end(), nOffset) - line.rowStarts.begin();
}

int64_t CLogText::RowStartInLine(const CLine &line, int64_t nRowInLine) const
{
    if (nRowInLine == 0)
        return 0;
    if (line.rowStarts.empty())
        return nRowInLine * m_nColumns;
    return line.rowStarts[size_t(nRowInLine - 1)];
}

int64_t CLogText::RowEndInLine(const CLine &line, int64_t nRowInLine) const
{
    if (nRowInLine + 1 >= line.nRows)
        return int64_t(line.str.size());
    return RowStartInLine(line, nRowInLine + 1);
}

CLogText::Row CLogText::RowAt(int64_t nRow) const
{
    // Rows out of range give the first or last row; RowCount is at least 1.
    nRow = std::clamp<int64_t>(nRow, 0, RowCount() - 1);
    const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), nRow,
                                     [](int64_t n, const CLine &line) { return n < line.nRow; });
    const CLine &line = *(it - 1);
    Row row;
    row.nLine = (it - m_lines.begin()) - 1;
    row.nFrom = RowStartInLine(line, nRow - line.nRow);
    row.nTo = RowEndInLine(line, nRow - line.nRow);
    return row;
}

int64_t CLogText::RowOf(int64_t nPos) const
{
    const CLine &line = m_lines[size_t(LineOf(nPos))];
    return line.nRow + RowInLine(line, std::clamp<int64_t>(nPos, 0, m_nLength) - line.nStart);
}

int CLogText::CellOf(int64_t nPos) const
{
    nPos = std::clamp<int64_t>(nPos, 0, m_nLength);
    const CLine &line = m_lines[size_t(LineOf(nPos))];
    const int64_t nOffset = nPos - line.nStart;
    int nCell = 0;
    // Counted from the row's start because tab stops are relative to the row.
    for (int64_t i = RowStartInLine(line, RowInLine(line, nOffset)); i < nOffset; ++i)
        nCell += CellWidth(line.str[size_t(i)], nCell);
    return nCell;
}

int64_t CLogText::PositionAt(int64_t nRow, double dCellX) const
{
    const Row row = RowAt(nRow);
    const CLine &line = m_lines[size_t(row.nLine)];
    int nCell = 0;
    for (int64_t i = row.nFrom; i < row.nTo; ++i) {
        const int nWidth = CellWidth(line.str[size_t(i)], nCell);
        // A point left of the character's middle gives the position before it. For a tab 8 cells
        // wide at cell 0, 3.9 gives the position before it and 4.0 goes on to the next character.
        if (dCellX < nCell + nWidth / 2.0)
            return line.nStart + i;
        nCell += nWidth;
    }
    // Beyond the last character the row's end is returned; at a row break that position is also
    // the next row's start, where RowOf places it.
    return line.nStart + row.nTo;
}

std::u16string CLogText::RowCells(int64_t nRow) const
{
    const Row row = RowAt(nRow);
    const std::u16string &str = m_lines[size_t(row.nLine)].str;
    std::u16string strCells;
    strCells.reserve(size_t(row.nTo - row.nFrom));
    for (int64_t i = row.nFrom; i < row.nTo; ++i) {
        const char16_t ch = str[size_t(i)];
        if (ch == u'\t')
            strCells.append(size_t(CellWidth(ch, int(strCells.size()))), u' ');
        else if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
            strCells += u' ';
        else
            strCells += ch;
    }
    return strCells;
}
