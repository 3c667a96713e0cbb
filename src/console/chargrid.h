#pragma once
// The console's character grid: rows x columns cells in two layers. The screen commands
// change the model freely; Refresh brings the view cells (what the screen shows) in line
// and tells the surface which cells to repaint, so an unchanged cell is never redrawn.
// Widget-free: the painted surface implements IGridSurface.

#include "console/charcell.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct GridSize
{
    int cx = 0;
    int cy = 0;
};

struct GridPoint
{
    int x = 0;
    int y = 0;
};

// right and bottom exclusive
struct GridRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Height the dialog's caption and frame add to the grid's client area.
inline constexpr int GRID_CAPTION_HEIGHT = 30;

class IGridSurface
{
public:
    virtual ~IGridSurface() = default;
    // nCount view cells of a row changed, from nCol on: repaint them. Refresh reports each
    // run of adjacent changed cells once, so a redrawn row costs one call, not one per cell.
    virtual void InvalidateCells(unsigned nRow, unsigned nCol, unsigned nCount) = 0;
    // Create or Destroy changed the number of cells: take the new size and repaint all.
    virtual void GridResized() {}
};

class CCharGrid
{
public:
    // Metrics follow from the letter size L: cell width L, height L*10/6, margins L.
    explicit CCharGrid(int nLetterSize);
    CCharGrid(const CCharGrid &) = delete;
    CCharGrid &operator=(const CCharGrid &) = delete;

    // pSurface may be null: model only. Every cell, model and view, starts as {' ', -1, -1}.
    int Create(IGridSurface *pSurface, unsigned nRows, unsigned nCols);
    // 1 done, 0 rejected (nothing changed). Writes nCount cells from pszText, blanks after
    // its terminating zero; colours of CELL_COLOR_KEEP leave that colour alone.
    int SetText(unsigned nRow, unsigned nCol, unsigned nCount, const char *pszText, int32_t crText,
                int32_t crBack);
    int SetColors(unsigned nRow, unsigned nCol, unsigned nCount, int32_t crText, int32_t crBack);
    void Clear(int32_t crText, int32_t crBack);
    void Refresh();
    int Destroy();

    // Out-of-range coordinates give a blank default cell.
    const CharCell &Cell(unsigned nRow, unsigned nCol) const;     // model
    const CharCell &ViewCell(unsigned nRow, unsigned nCol) const; // what the view shows now

    // Dialog geometry, caption included, and its offset that centres it on the main window.
    GridSize DialogSize() const;
    GridPoint DialogPosition(int nMainWidth, int nMainHeight) const;
    // The grid plus its margins: the dialog's client area.
    GridSize ClientSize() const;
    // A cell's rectangle in the client area.
    GridRect CellRect(unsigned nRow, unsigned nCol) const;
    // The largest letter size up to nChosen at which a grid of nRows x nCols, as a dialog
    // with its caption, fits an area of nWidth x nHeight; 1 when none does.
    static int FitLetterSize(int nChosen, unsigned nRows, unsigned nCols, int nWidth, int nHeight);
    // New metrics from a letter size; only before Create, while the grid has no cells.
    void SetLetterSize(int nLetterSize);

    unsigned m_nRows = 0;
    unsigned m_nCols = 0;
    int m_nCellWidth;
    int m_nCellHeight;
    int m_nMarginX;
    int m_nMarginY;

private:
    bool InRange(unsigned nRow, unsigned nCol, unsigned nCount) const;

    IGridSurface *m_pSurface = nullptr;
    std::vector<CharCell> m_views; // row-major, as the view shows them
    std::vector<CharCell> m_cells; // row-major model
};
