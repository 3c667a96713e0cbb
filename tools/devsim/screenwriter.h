#pragma once
// What the device shows, as the PC's console will hold it, and the screen commands
// that bring the PC from what was last sent to a new picture. Lines are built
// without their line end.

#include <string>
#include <vector>

// A highlight (height 1, or 0 for none) or the window area, in grid cells.
struct CArea
{
    int m_nRow = 0;
    int m_nCol = 0;
    int m_nHeight = 0;
    int m_nWidth = 0;

    bool IsEmpty() const { return m_nHeight <= 0 || m_nWidth <= 0; }
    bool operator==(const CArea &) const = default;
};

struct CScreen
{
    std::string m_strTitle;
    std::string m_strStatus;
    std::vector<std::string> m_vecRows; // every text row but the last, which holds the status
    CArea m_window;
    CArea m_select;
    CArea m_second;
};

// Screen command lines, "QZ" + letter + two-digit fields (+ text for T).
std::string ClearCommand();
std::string ShowCommand();
std::string ExitScreenCommand();
std::string TextCommand(int nRow, const std::string &strText);
std::string WindowCommand(const CArea &area);
std::string SelectCommand(const CArea &area);
std::string SecondCommand(const CArea &area);

// Remembers what the PC was last told and sends only the differences.
class CScreenWriter
{
public:
    // C, every row that is not blank, title, status, W, A, B, S.
    std::vector<std::string> Full(const CScreen &screen);
    // The changed rows, title and status, the highlights that moved, then S; empty when
    // nothing changed. Must follow a Full.
    std::vector<std::string> Update(const CScreen &screen);

private:
    CScreen m_shown;
};
