#pragma once
// The log view's text: a list of lines, and the rows they take when wrapped at a width of
// so many character cells. Widget-free, so the view only turns cells into pixels.
//
// Positions count characters, a line break counting one, as the view's length does. Every
// character takes one cell except a tab, which reaches the next tab stop of its row. A row
// break falls after the last character that fits; a line needs at least one row. Lines keep
// their own offsets and first rows, so finding the line of a position or of a row is a
// binary search, and an append or a cut at the front touches only the lines it changes
// (and renumbers the others once).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The log's bytes as the view shows them: Windows-1252, each CR LF, lone CR or lone LF one
// line break ('\n').
std::u16string LogViewText(std::string_view strBytes);
// Text from elsewhere (the clipboard) with its line ends made the view's: CR LF, CR, LF and
// the Unicode line and paragraph separators each one '\n'.
std::u16string LogViewLines(std::u16string_view str);

class CLogText
{
public:
    struct Row
    {
        int64_t nLine = 0;
        int64_t nFrom = 0; // offsets in the line: the row holds [nFrom, nTo)
        int64_t nTo = 0;
    };

    CLogText();

    int64_t Length() const { return m_nLength; }
    int64_t LineCount() const { return static_cast<int64_t>(m_lines.size()); }
    std::u16string_view Line(int64_t nLine) const { return m_lines[size_t(nLine)].str; }
    int64_t LineStart(int64_t nLine) const { return m_lines[size_t(nLine)].nStart; }
    // The line that holds the position (a line's end belongs to it).
    int64_t LineOf(int64_t nPos) const;
    // [nFrom, nTo) with line breaks as '\n'; the range is clamped to the text.
    std::u16string Text(int64_t nFrom, int64_t nTo) const;
    std::u16string Text() const { return Text(0, m_nLength); }

    // The text from '\n'-broken lines, as LogViewText and LogViewLines make it.
    void Append(std::u16string_view str);
    void RemoveLeading(int64_t nChars);
    void Replace(int64_t nFrom, int64_t nTo, std::u16string_view str);
    void Clear();

    // Rows of nColumns cells (at least 1), tab stops every nTabCells cells.
    void SetWrap(int nColumns, int nTabCells);
    int Columns() const { return m_nColumns; }
    int64_t RowCount() const;
    int64_t FirstRowOf(int64_t nLine) const { return m_lines[size_t(nLine)].nRow; }
    int64_t RowsOf(int64_t nLine) const { return m_lines[size_t(nLine)].nRows; }
    Row RowAt(int64_t nRow) const;
    // The row the caret at the position is shown on: at a row break, the next row.
    int64_t RowOf(int64_t nPos) const;
    // The cell where the character at the position begins in its row (its row's end for
    // the line's end).
    int CellOf(int64_t nPos) const;
    // The position nearest to a point nCellX cells into the row (halves round to the
    // nearer edge of the character under the point).
    int64_t PositionAt(int64_t nRow, double dCellX) const;
    // The row as cells: a tab becomes its blanks, a control character one blank.
    std::u16string RowCells(int64_t nRow) const;
    // How many cells a character takes when it starts at cell nCell of its row.
    int CellWidth(char16_t ch, int nCell) const;

private:
    struct CLine
    {
        std::u16string str;
        int64_t nStart = 0;
        int64_t nRow = 0;
        int64_t nRows = 1;
        std::vector<int64_t> rowStarts; // offsets of rows after the first, for lines with tabs
    };

    void Wrap(CLine &line) const;
    void Renumber(size_t nFirst);
    int64_t RowInLine(const CLine &line, int64_t nOffset) const;
    int64_t RowStartInLine(const CLine &line, int64_t nRowInLine) const;
    int64_t RowEndInLine(const CLine &line, int64_t nRowInLine) const;

    std::deque<CLine> m_lines;
    int64_t m_nLength = 0;
    int m_nColumns = 80;
    int m_nTabCells = 8;
};
