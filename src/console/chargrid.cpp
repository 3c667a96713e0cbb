/*
 * Keeps a console screen as two arrays of cells and derives pixel geometry from the letter size.
 * SetText, SetColors and Clear alter the model layer; Refresh then copies differing cells to the
 * view layer and reports them to the surface. Create must come before any write, because a grid
 * without rows or columns rejects them all. The surface pointer is borrowed, not owned, and is
 * dropped by Destroy.
 */
#include "console/chargrid.h"

namespace {

const CharCell s_blank;

void ApplyColors(CharCell &cell, int32_t crText, int32_t crBack)
{
    if (crText != CELL_COLOR_KEEP)
        cell.crText = crText;
    if (crBack != CELL_COLOR_KEEP)
        cell.crBack = crBack;
}

} // namespace

CCharGrid::CCharGrid(int nLetterSize)
    : m_nCellWidth(nLetterSize), m_nCellHeight(nLetterSize * 10 / 6), m_nMarginX(nLetterSize),
      m_nMarginY(nLetterSize)
{
}

int CCharGrid::Create(IGridSurface *pSurface, unsigned nRows, unsigned nCols)
{
    m_pSurface = pSurface;
    m_nRows = nRows;
    m_nCols = nCols;
    const std::size_t nCells = std::size_t(nRows) * nCols;
    m_cells.assign(nCells, CharCell{});
    m_views.assign(nCells, CharCell{});
    // Called last, because the surface may read the new size and cells from inside this call. Both
    // layers start equal, so a Refresh right after Create reports nothing.
    if (m_pSurface)
        m_pSurface->GridResized();
    return 1;
}

// The column test must precede the subtraction, which would otherwise wrap below zero. A count of
// 0 passes when its start lies inside the grid.
bool CCharGrid::InRange(unsigned nRow, unsigned nCol, unsigned nCount) const
{
    // Written as a difference so that a huge count cannot wrap column + count round.
    return nRow < m_nRows && nCol < m_nCols && nCount <= m_nCols - nCol;
}

int CCharGrid::SetText(unsigned nRow, unsigned nCol, unsigned nCount, const char *pszText, int32_t crText,
                       int32_t crBack)
{
    if (!InRange(nRow, nCol, nCount))
        return 0;
    CharCell *pCell = &m_cells[std::size_t(nRow) * m_nCols + nCol];
    bool bEnded = pszText == nullptr;
    for (unsigned i = 0; i < nCount; ++i, ++pCell) {
        // Once set, bEnded stays set, so pszText is not read past its zero: "AB" with a count of 4
        // writes A, B and two blanks. A null text writes blanks throughout.
        if (!bEnded && pszText[i] == '\0')
            bEnded = true;
        pCell->ch = bEnded ? ' ' : pszText[i];
        ApplyColors(*pCell, crText, crBack);
    }
    return 1;
}

int CCharGrid::SetColors(unsigned nRow, unsigned nCol, unsigned nCount, int32_t crText, int32_t crBack)
{
    if (!InRange(nRow, nCol, nCount))
        return 0;
    CharCell *pCell = &m_cells[std::size_t(nRow) * m_nCols + nCol];
    for (unsigned i = 0; i < nCount; ++i, ++pCell)
        ApplyColors(*pCell, crText, crBack);
    return 1;
}

void CCharGrid::Clear(int32_t crText, int32_t crBack)
{
    // The one-blank string ends at once, so SetText pads the rest of the row.
    for (unsigned nRow = 0; nRow < m_nRows; ++nRow)
        SetText(nRow, 0, m_nCols, " ", crText, crBack);
}

void CCharGrid::Refresh()
{
    for (unsigned nRow = 0; nRow < m_nRows; ++nRow) {
        const std::size_t nBase = std::size_t(nRow) * m_nCols;
        unsigned nRunStart = 0, nRunLength = 0;
        for (unsigned nCol = 0; nCol < m_nCols; ++nCol) {
            const CharCell &cell = m_cells[nBase + nCol];
            CharCell &view = m_views[nBase + nCol];
            if (view == cell) {
                if (nRunLength && m_pSurface)
                    m_pSurface->InvalidateCells(nRow, nRunStart, nRunLength);
                nRunLength = 0;
                continue;
            }
            // The view is updated before the run is reported, so a surface that reads ViewCell in
            // the call finds the new content. Changed columns 3, 4, 5 and 9 give two reports: 3
            // cells from 3, and 1 from 9.
            view = cell;
            if (!nRunLength++)
                nRunStart = nCol;
        }
        if (nRunLength && m_pSurface)
            m_pSurface->InvalidateCells(nRow, nRunStart, nRunLength);
    }
}

int CCharGrid::Destroy()
{
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_views.clear();
    m_views.shrink_to_fit();
    m_nRows = 0;
    m_nCols = 0;
    // The member is cleared before the call, so the surface sees a grid that is already empty and
    // detached.
    IGridSurface *pSurface = m_pSurface;
    m_pSurface = nullptr;
    if (pSurface)
        pSurface->GridResized();
    return 1;
}

const CharCell &CCharGrid::Cell(unsigned nRow, unsigned nCol) const
{
    if (nRow >= m_nRows || nCol >= m_nCols)
        return s_blank;
    return m_cells[std::size_t(nRow) * m_nCols + nCol];
}

const CharCell &CCharGrid::ViewCell(unsigned nRow, unsigned nCol) const
{
    if (nRow >= m_nRows || nCol >= m_nCols)
        return s_blank;
    return m_views[std::size_t(nRow) * m_nCols + nCol];
}

int CCharGrid::FitLetterSize(int nChosen, unsigned nRows, unsigned nCols, int nWidth, int nHeight)
{
    // For 25 x 80 cells in 800 x 600, size 10 needs a width of 820 and fails; size 9 needs 738 x
    // 423 and is returned.
    for (int nSize = nChosen; nSize > 1; --nSize) {
        const long long nDialogWidth = static_cast<long long>(nCols) * nSize + 2LL * nSize;
        const long long nDialogHeight =
            static_cast<long long>(nRows) * (nSize * 10 / 6) + 2LL * nSize + GRID_CAPTION_HEIGHT;
        if (nDialogWidth <= nWidth && nDialogHeight <= nHeight)
            return nSize;
    }
    return 1;
}

void CCharGrid::SetLetterSize(int nLetterSize)
{
    if (m_nRows != 0 || m_nCols != 0)
        return;
    m_nCellWidth = nLetterSize;
    m_nCellHeight = nLetterSize * 10 / 6;
    m_nMarginX = nLetterSize;
    m_nMarginY = nLetterSize;
}

GridSize CCharGrid::ClientSize() const
{
    return {int(m_nCols) * m_nCellWidth + 2 * m_nMarginX, int(m_nRows) * m_nCellHeight + 2 * m_nMarginY};
}

GridSize CCharGrid::DialogSize() const
{
    GridSize size = ClientSize();
    size.cy += GRID_CAPTION_HEIGHT;
    return size;
}

GridPoint CCharGrid::DialogPosition(int nMainWidth, int nMainHeight) const
{
    const GridSize size = DialogSize();
    // A dialog larger than the main window is placed at 0, not at a negative offset.
    return {nMainWidth > size.cx ? (nMainWidth - size.cx) / 2 : 0,
            nMainHeight > size.cy ? (nMainHeight - size.cy) / 2 : 0};
}

GridRect CCharGrid::CellRect(unsigned nRow, unsigned nCol) const
{
    const int nLeft = m_nMarginX + int(nCol) * m_nCellWidth;
    const int nTop = m_nMarginY + int(nRow) * m_nCellHeight;
    return {nLeft, nTop, nLeft + m_nCellWidth, nTop + m_nCellHeight};
}
