// Refresh and repaint of the largest console grid, 99 x 99 cells: the device redraws
// the whole screen, one cell, or nothing. Paints run through the event loop, as on screen.

#include "offscreen_main.h"

#include "console/chargridview.h"

#include <QApplication>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times how long a change in the grid takes to reach the view, by how much has changed. Each
// benchmark builds its own Console, whose shown dialog holds a CCountingView over the grid.
// SetText alters cells, Refresh follows once per iteration, and processEvents runs the pending
// paints inside the timed loop. The view counts its paints, and their average per iteration is
// reported beside the time.
constexpr unsigned GRID_SIZE = 99;

class CCountingView : public CCharGridView
{
public:
    using CCharGridView::CCharGridView;
    long m_nPaints = 0;

protected:
    void paintEvent(QPaintEvent *pEvent) override
    {
        ++m_nPaints;
        CCharGridView::paintEvent(pEvent);
    }
};

struct Console
{
    CCharGrid grid{18};
    QWidget dialog; // the view is a child, as in the console
    // Owned by dialog, which deletes it as its child. Because grid is declared before dialog, it
    // outlives the view built on it.
    CCountingView *pView = new CCountingView(grid, &dialog);

    Console()
    {
        pView->SetDefaultColors(0x000000, 0xC0C0C0);
        grid.Create(pView, GRID_SIZE, GRID_SIZE);
        dialog.resize(pView->size());
        dialog.show();
        QCoreApplication::processEvents();
    }
    // The body runs before the members are destroyed, so the view still exists during Destroy.
    ~Console() { grid.Destroy(); }

    // A screen of text that differs from the previous one in every cell.
    void WriteScreen(long nFrame)
    {
        std::string strRow(GRID_SIZE, ' ');
        for (unsigned nRow = 0; nRow < GRID_SIZE; ++nRow) {
            // The letter moves one step per frame: cell (50, 50) is 'W' in frame 0, as 100 % 26 is
            // 22, and 'X' in frame 1.
            for (unsigned nCol = 0; nCol < GRID_SIZE; ++nCol)
                strRow[nCol] = char('A' + (nRow + nCol + nFrame) % 26);
            const int32_t crBack = (nFrame & 1) ? 0x800000 : CELL_COLOR_DEFAULT;
            grid.SetText(nRow, 0, GRID_SIZE, strRow.c_str(), CELL_COLOR_DEFAULT, crBack);
        }
    }
};

void BM_RefreshAllCells(benchmark::State &state)
{
    Console console;
    long nFrame = 0;
    for (auto _ : state) {
        console.WriteScreen(++nFrame);
        console.grid.Refresh();
        QCoreApplication::processEvents();
    }
    state.counters["paints"] =
        benchmark::Counter(double(console.pView->m_nPaints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshAllCells)->Unit(benchmark::kMillisecond);

void BM_RefreshOneCell(benchmark::State &state)
{
    Console console;
    console.WriteScreen(0);
    console.grid.Refresh();
    QCoreApplication::processEvents();
    // Drops the paints from showing and filling the dialog, so that the counter covers the loop
    // alone.
    console.pView->m_nPaints = 0;
    long nFrame = 0;
    for (auto _ : state) {
        ++nFrame;
        // Alternating the text makes every iteration a real change; the first "x" replaces the 'W'
        // from WriteScreen(0).
        console.grid.SetText(50, 50, 1, (nFrame & 1) ? "x" : "y", CELL_COLOR_DEFAULT, CELL_COLOR_DEFAULT);
        console.grid.Refresh();
        QCoreApplication::processEvents();
    }
    state.counters["paints"] =
        benchmark::Counter(double(console.pView->m_nPaints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshOneCell)->Unit(benchmark::kMicrosecond);

void BM_RefreshNothing(benchmark::State &state)
{
    Console console;
    console.WriteScreen(0);
    console.grid.Refresh();
    QCoreApplication::processEvents();
    console.pView->m_nPaints = 0;
    for (auto _ : state) {
        // No cell was written since the previous Refresh, so this times a refresh without changes.
        console.grid.Refresh();
        QCoreApplication::processEvents();
    }
    state.counters["paints"] =
        benchmark::Counter(double(console.pView->m_nPaints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshNothing)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
