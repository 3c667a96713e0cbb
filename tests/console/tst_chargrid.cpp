/*
 * Checks CCharGrid without any window: writing cells, colour rules, refreshing and layout
 * arithmetic. The grid keeps two sets of cells, a model that SetText, SetColors and Clear change,
 * and a view that Refresh brings into line with it; the tests read them through Cell and ViewCell.
 * Refresh reports the differences to the IGridSurface given to Create. CRecordingSurface plays
 * that part and writes down what it is told, while tests that don't need the reports pass nullptr.
 * Every test builds its own grid, so none depends on another having run first.
 */
#include "console/chargrid.h"

#include <QTest>

#include <array>
#include <climits>
#include <utility>
#include <vector>

namespace {

using CellPos = std::pair<unsigned, unsigned>;

// Keeps the same report in two forms: m_runs shows how changed cells were grouped, m_invalidated
// which cells they were. Both lists only grow here, so a test that wants to see just the next
// refresh has to clear them first.
class CRecordingSurface : public IGridSurface
{
public:
    void InvalidateCells(unsigned nRow, unsigned nCol, unsigned nCount) override
    {
        m_runs.push_back({nRow, nCol, nCount});
        // Run {0, 3, 3} gives the cells (0, 3), (0, 4) and (0, 5). A run with count 0 would show
        // in m_runs but add no cell.
        for (unsigned i = 0; i < nCount; ++i)
            m_invalidated.emplace_back(nRow, nCol + i);
    }
    void GridResized() override { ++m_nResized; }

    std::vector<CellPos> m_invalidated;          // each cell of each run
    std::vector<std::array<unsigned, 3>> m_runs; // row, column, count
    int m_nResized = 0;
};

// Copies the model row by row, so cell (r, c) lands at r * m_nCols + c and two snapshots can be
// compared with ==. It reads Cell and not ViewCell, so no Refresh is needed first. A grid without
// rows gives an empty vector.
std::vector<CharCell> Snapshot(const CCharGrid &grid)
{
    std::vector<CharCell> cells;
    for (unsigned r = 0; r < grid.m_nRows; ++r)
        for (unsigned c = 0; c < grid.m_nCols; ++c)
            cells.push_back(grid.Cell(r, c));
    return cells;
}

// Cells are compared as "ch/text/back" so a failure shows what differs.
QByteArray Describe(const CharCell &cell)
{
    // Colours come out in decimal, so the hex constants of the tests reappear converted: 0x112233
    // is 1122867.
    return QByteArray(1, cell.ch) + '/' + QByteArray::number(cell.crText) + '/' +
           QByteArray::number(cell.crBack);
}

} // namespace

class TstCharGrid : public QObject
{
    Q_OBJECT

private slots:
    void metrics_data();
    void metrics();
    void newGridIsBlankAndDefault();
    void beforeCreateEverythingIsRejected();
    void menuExample();
    void textIsCutAtCount();
    void textEndsAtTerminatingZero();
    void bounds_data();
    void bounds();
    void defaultColorIsStoredKeepIsNot();
    void clear();
    void modelChangesReachViewOnlyOnRefresh();
    void refreshInvalidatesExactlyChangedCells();
    void refreshReportsRunsOfChangedCells();
    void secondRefreshTouchesNothing();
    void colorOnlyChangeIsInvalidated();
    void refreshWithoutSurface();
    void destroy();
    void cellRects();
    void dialogSize();
    void dialogPosition_data();
    void dialogPosition();
};

void TstCharGrid::metrics_data()
{
    QTest::addColumn<int>("letter");
    QTest::addColumn<int>("height");
    // The heights fit letter * 5 / 3 in whole numbers: 8 gives 40 / 3 = 13, 18 gives 30 and 30
    // gives 50. This is the row where the rounding down shows.
    QTest::newRow("8") << 8 << 13;
    QTest::newRow("18") << 18 << 30;
    QTest::newRow("30") << 30 << 50;
}

void TstCharGrid::metrics()
{
    QFETCH(int, letter);
    QFETCH(int, height);
    const CCharGrid grid(letter);
    QCOMPARE(grid.m_nCellWidth, letter);
    QCOMPARE(grid.m_nCellHeight, height);
    QCOMPARE(grid.m_nMarginX, letter);
    QCOMPARE(grid.m_nMarginY, letter);
    // The u matters: QCOMPARE wants both sides to have the same type, and the counts are unsigned.
    QCOMPARE(grid.m_nRows, 0u);
    QCOMPARE(grid.m_nCols, 0u);
}

void TstCharGrid::newGridIsBlankAndDefault()
{
    CCharGrid grid(18);
    CRecordingSurface surface;
    QCOMPARE(grid.Create(&surface, 3, 4), 1);
    QCOMPARE(grid.m_nRows, 3u);
    QCOMPARE(grid.m_nCols, 4u);
    QCOMPARE(surface.m_nResized, 1);
    for (const CharCell &cell : Snapshot(grid))
        QCOMPARE(Describe(cell), QByteArray(" /-1/-1"));
    // (2, 3) is the last cell of the 3 x 4 grid. Snapshot reads only the model, so the view needs
    // a look of its own.
    QCOMPARE(Describe(grid.ViewCell(2, 3)), QByteArray(" /-1/-1"));
}

void TstCharGrid::beforeCreateEverythingIsRejected()
{
    CCharGrid grid(18);
    // A count of 0 fails too, because row 0 does not exist while the grid has no rows.
    QCOMPARE(grid.SetText(0, 0, 0, "", -1, -1), 0);
    QCOMPARE(grid.SetColors(0, 0, 0, -1, -1), 0);
    grid.Clear(0x0000FF, 0x00FF00);
    grid.Refresh();
    QCOMPARE(grid.m_nRows, 0u);
    // Cell (0, 0) lies outside a grid without rows, yet reading it has to give a blank cell in
    // default colours.
    QCOMPARE(Describe(grid.Cell(0, 0)), QByteArray(" /-1/-1"));
}

void TstCharGrid::menuExample()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 16, 40);
    // Mark row 2 so that written blanks and untouched colours both show.
    grid.SetText(2, 0, 40, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0x112233, 0x445566);
    // Column 9 is the first one after the four letters of MENU (5 + 4). The padding overwrites its
    // character, and its own colours show that "keep" holds for padded cells too.
    grid.SetColors(2, 9, 1, 0x010101, 0x020202);

    // The count is the width of the field, not the length of the text: four letters and six blanks
    // fill columns 5 to 14, and the x in column 15 stays.
    QCOMPARE(grid.SetText(2, 5, 10, "MENU", CELL_COLOR_KEEP, CELL_COLOR_KEEP), 1);

    QByteArray row;
    for (unsigned c = 0; c < 40; ++c)
        row += grid.Cell(2, c).ch;
    QCOMPARE(row, QByteArray("xxxxxMENU      xxxxxxxxxxxxxxxxxxxxxxxxx"));
    // 1122867 is 0x112233 and 4478310 is 0x445566, the colours that marked the row. Below, 65793
    // and 131586 are 0x010101 and 0x020202.
    QCOMPARE(Describe(grid.Cell(2, 5)), QByteArray("M/1122867/4478310"));
    QCOMPARE(Describe(grid.Cell(2, 9)), QByteArray(" /65793/131586"));
    QCOMPARE(Describe(grid.Cell(1, 5)), QByteArray(" /-1/-1"));
    QCOMPARE(Describe(grid.Cell(3, 5)), QByteArray(" /-1/-1"));
}

void TstCharGrid::textIsCutAtCount()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 1, 10);
    // Columns 2, 3 and 4 take A, B and C. Column 5 is the first past the count and must keep both
    // its blank and its default colours.
    QCOMPARE(grid.SetText(0, 2, 3, "ABCDEF", 5, 6), 1);
    QByteArray row;
    for (unsigned c = 0; c < 10; ++c)
        row += grid.Cell(0, c).ch;
    QCOMPARE(row, QByteArray("  ABC     "));
    QCOMPARE(Describe(grid.Cell(0, 5)), QByteArray(" /-1/-1"));
    QCOMPARE(Describe(grid.Cell(0, 4)), QByteArray("C/5/6"));
}

void TstCharGrid::textEndsAtTerminatingZero()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 1, 6);
    // A new grid is blank anyway; the z in each cell proves that columns 2 to 5 are overwritten
    // with blanks rather than skipped.
    grid.SetText(0, 0, 6, "zzzzzz", -1, -1);
    // Bytes after the zero are not text: they must not reach the cells, and no cell holds 0.
    const char text[] = {'A', 'B', '\0', 'C', 'D', 'E', '\0'};
    QCOMPARE(grid.SetText(0, 0, 6, text, -1, -1), 1);
    QByteArray row;
    for (unsigned c = 0; c < 6; ++c)
        row += grid.Cell(0, c).ch;
    QCOMPARE(row, QByteArray("AB    "));
}

void TstCharGrid::bounds_data()
{
    QTest::addColumn<unsigned>("row");
    QTest::addColumn<unsigned>("col");
    QTest::addColumn<unsigned>("count");
    QTest::addColumn<int>("result");
    // A 4 x 10 grid.
    QTest::newRow("ends at last column") << 1u << 7u << 3u << 1;
    // 7 + 4 = 11 exceeds the 10 columns. The write is refused whole, not cut to the three cells
    // that would fit.
    QTest::newRow("one past last column") << 1u << 7u << 4u << 0;
    QTest::newRow("whole row") << 3u << 0u << 10u << 1;
    QTest::newRow("count 0 inside") << 1u << 4u << 0u << 1;
    // The start column has to exist even when nothing is to be written, so 10 + 0 <= 10 is not
    // enough to pass.
    QTest::newRow("column == columns, count 0") << 1u << 10u << 0u << 0;
    // As unsigned, -1 is UINT_MAX, and UINT_MAX + 1 wraps to 0. A check on the sum alone would let
    // this row through.
    QTest::newRow("column -1") << 1u << UINT_MAX << 1u << 0;
    QTest::newRow("column -1, count 0") << 1u << UINT_MAX << 0u << 0;
    // 5 + UINT_MAX wraps to 4, which looks like a valid end within 10 columns, so the sum can't be
    // relied on here either.
    QTest::newRow("count wraps column round") << 1u << 5u << UINT_MAX << 0;
    QTest::newRow("row == rows") << 4u << 0u << 1u << 0;
    QTest::newRow("row -1") << UINT_MAX << 0u << 1u << 0;
}

// Sends the same range through SetText and then SetColors, as both must accept and refuse the same
// ones.
void TstCharGrid::bounds()
{
    QFETCH(unsigned, row);
    QFETCH(unsigned, col);
    QFETCH(unsigned, count);
    QFETCH(int, result);

    CCharGrid grid(18);
    grid.Create(nullptr, 4, 10);
    const std::vector<CharCell> before = Snapshot(grid);

    // Ten letters cover the widest accepted count, so the last cell of an accepted range always
    // holds a Q and never padding.
    QCOMPARE(grid.SetText(row, col, count, "QQQQQQQQQQ", 7, 8), result);
    // A refusal must leave all 40 cells as they were. An accepted range is judged by its last
    // cell; count 0 has none, since 4 + 0 - 1 would name column 3, in front of the range.
    if (result == 0)
        QVERIFY(Snapshot(grid) == before);
    else if (count > 0)
        QCOMPARE(Describe(grid.Cell(row, col + count - 1)), QByteArray("Q/7/8"));

    // Creating the grid again brings back blank cells in default colours, so the snapshot taken at
    // the start is valid for SetColors as well.
    grid.Create(nullptr, 4, 10);
    QCOMPARE(grid.SetColors(row, col, count, 7, 8), result);
    if (result == 0 || count == 0)
        QVERIFY(Snapshot(grid) == before);
    else
        QCOMPARE(Describe(grid.Cell(row, col + count - 1)), QByteArray(" /7/8"));
}

void TstCharGrid::defaultColorIsStoredKeepIsNot()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 1, 3);
    QCOMPARE(grid.SetColors(0, 0, 3, 0x123456, 0x654321), 1);
    // The two colours are handled separately: the text colour becomes -1 while the back colour
    // stays 0x654321, which is 6636321. The next call does the reverse and keeps 0x123456, which
    // is 1193046.
    QCOMPARE(grid.SetColors(0, 0, 1, CELL_COLOR_DEFAULT, CELL_COLOR_KEEP), 1);
    QCOMPARE(grid.SetText(0, 1, 1, "K", CELL_COLOR_KEEP, CELL_COLOR_DEFAULT), 1);
    QCOMPARE(grid.SetText(0, 2, 1, "L", CELL_COLOR_KEEP, CELL_COLOR_KEEP), 1);
    QCOMPARE(Describe(grid.Cell(0, 0)), QByteArray(" /-1/6636321"));
    QCOMPARE(Describe(grid.Cell(0, 1)), QByteArray("K/1193046/-1"));
    QCOMPARE(Describe(grid.Cell(0, 2)), QByteArray("L/1193046/6636321"));

    // On a fresh cell "keep" leaves the default, never -2 itself.
    grid.Create(nullptr, 1, 1);
    grid.SetText(0, 0, 1, "x", CELL_COLOR_KEEP, CELL_COLOR_KEEP);
    grid.Clear(CELL_COLOR_KEEP, CELL_COLOR_KEEP);
    QCOMPARE(Describe(grid.Cell(0, 0)), QByteArray(" /-1/-1"));
}

void TstCharGrid::clear()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 3, 5);
    grid.SetText(0, 0, 5, "ABCDE", 1, 2);
    grid.SetText(2, 1, 3, "xyz", 3, 4);

    // 0x00FF00 is 65280. The default is written as -1 over the back colours 2 and 4 set above, so
    // it counts as a colour to store.
    grid.Clear(0x00FF00, CELL_COLOR_DEFAULT);
    for (const CharCell &cell : Snapshot(grid))
        QCOMPARE(Describe(cell), QByteArray(" /65280/-1"));

    // Keep leaves each cell's own colours.
    grid.SetText(1, 2, 1, "Q", 9, 9);
    grid.Clear(CELL_COLOR_KEEP, CELL_COLOR_KEEP);
    QCOMPARE(Describe(grid.Cell(1, 2)), QByteArray(" /9/9"));
    QCOMPARE(Describe(grid.Cell(1, 1)), QByteArray(" /65280/-1"));
}

void TstCharGrid::modelChangesReachViewOnlyOnRefresh()
{
    CCharGrid grid(18);
    CRecordingSurface surface;
    grid.Create(&surface, 2, 2);
    grid.SetText(1, 1, 1, "Z", 5, 6);
    // The model already holds the Z, but the view cell is unchanged and the surface has heard
    // nothing; both wait for Refresh.
    QCOMPARE(Describe(grid.ViewCell(1, 1)), QByteArray(" /-1/-1"));
    QVERIFY(surface.m_invalidated.empty());
    grid.Refresh();
    QCOMPARE(Describe(grid.ViewCell(1, 1)), QByteArray("Z/5/6"));
}

void TstCharGrid::refreshInvalidatesExactlyChangedCells()
{
    CCharGrid grid(18);
    CRecordingSurface surface;
    grid.Create(&surface, 3, 4);
    grid.SetText(2, 1, 1, "B", -1, -1);  // character only
    grid.SetColors(0, 3, 1, 7, -1);      // text colour only
    grid.SetColors(1, 0, 1, -1, 8);      // back colour only
    grid.SetText(1, 2, 2, "  ", -1, -1); // same as before: no change
    grid.SetText(0, 0, 1, "A", 1, 1);
    // Only the end state counts. Refresh compares model and view, and both are blank with default
    // colours at (0, 0), so the cell isn't reported.
    grid.SetText(0, 0, 1, " ", -1, -1); // changed and changed back before the refresh

    grid.Refresh();

    // The order follows position and not time: (2, 1) was written first and comes last.
    const std::vector<CellPos> expected = {{0, 3}, {1, 0}, {2, 1}}; // row-major
    QVERIFY(surface.m_invalidated == expected);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            QCOMPARE(Describe(grid.ViewCell(r, c)), Describe(grid.Cell(r, c)));
}

void TstCharGrid::refreshReportsRunsOfChangedCells()
{
    // A run ends at an unchanged cell and at the row's end; it never spans two rows.
    CCharGrid grid(18);
    CRecordingSurface surface;
    grid.Create(&surface, 3, 6);
    grid.SetText(0, 0, 2, "ab", -1, -1);
    grid.SetText(0, 3, 3, "cde", -1, -1); // column 2 unchanged between the two runs
    // Counted straight through six columns a row, (1, 5) and (2, 0) are cells 11 and 12 and would
    // look adjacent, so this pair shows that a row's end splits them.
    grid.SetText(1, 5, 1, "f", -1, -1);   // the last cell of row 1 ...
    grid.SetText(2, 0, 1, "g", -1, -1);   // ... and the first of row 2
    // Column 1 of this row is unchanged, which is why the run starts afresh at column 2 instead of
    // joining the g in column 0.
    grid.SetColors(2, 2, 3, 5, -1);       // colour only, joined to no character change

    grid.Refresh();

    const std::vector<std::array<unsigned, 3>> expected = {
        {0, 0, 2}, {0, 3, 3}, {1, 5, 1}, {2, 0, 1}, {2, 2, 3}};
    QVERIFY(surface.m_runs == expected);
}

void TstCharGrid::secondRefreshTouchesNothing()
{
    CCharGrid grid(18);
    CRecordingSurface surface;
    grid.Create(&surface, 5, 5);
    grid.Clear(1, 2);
    grid.Refresh();
    // The characters were blank before Clear, so the new colours alone make all 5 * 5 cells count
    // as changed.
    QCOMPARE(surface.m_invalidated.size(), size_t(25));
    surface.m_invalidated.clear();
    grid.Refresh();
    QVERIFY(surface.m_invalidated.empty());
}

void TstCharGrid::colorOnlyChangeIsInvalidated()
{
    CCharGrid grid(18);
    CRecordingSurface surface;
    grid.Create(&surface, 2, 3);
    grid.SetText(1, 1, 1, "M", 1, 2);
    grid.Refresh();
    // Drops the report of the first refresh, which named this same cell and would hide a missing
    // second report.
    surface.m_invalidated.clear();

    grid.SetColors(1, 1, 1, CELL_COLOR_KEEP, 0x0000FF);
    grid.Refresh();
    const std::vector<CellPos> expected = {{1, 1}};
    QVERIFY(surface.m_invalidated == expected);
    QCOMPARE(Describe(grid.ViewCell(1, 1)), QByteArray("M/1/255"));
}

void TstCharGrid::refreshWithoutSurface()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 2, 2);
    grid.SetText(0, 1, 1, "v", 3, 4);
    grid.Refresh();
    // The view is brought up to date even though nobody is there to be told.
    QCOMPARE(Describe(grid.ViewCell(0, 1)), QByteArray("v/3/4"));
}

void TstCharGrid::destroy()
{
    CCharGrid grid(18);
    CRecordingSurface surface;
    grid.Create(&surface, 4, 4);
    grid.SetText(0, 0, 1, "a", -1, -1);
    QCOMPARE(grid.Destroy(), 1);
    QCOMPARE(grid.m_nRows, 0u);
    QCOMPARE(grid.m_nCols, 0u);
    // One call came from Create and the second from Destroy.
    QCOMPARE(surface.m_nResized, 2);
    QCOMPARE(grid.SetText(0, 0, 1, "b", -1, -1), 0);
    // The a was still waiting for a refresh when the grid went away. With no cells left there is
    // nothing to report.
    grid.Refresh();
    QVERIFY(surface.m_invalidated.empty());
    QCOMPARE(grid.Destroy(), 1); // again, and on a grid never created
    CCharGrid never(18);
    QCOMPARE(never.Destroy(), 1);
    QCOMPARE(never.m_nRows, 0u);
}

void TstCharGrid::cellRects()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 16, 40);
    const GridRect first = grid.CellRect(0, 0);
    // right and bottom lie one past the cell, so the differences are its width and height: 36 - 18
    // = 18 and 48 - 18 = 30.
    QCOMPARE(QRect(first.left, first.top, first.right - first.left, first.bottom - first.top),
             QRect(18, 18, 18, 30));
    const GridRect last = grid.CellRect(15, 39);
    // The left edge is 18 + 39 * 18 = 720 and the top edge 18 + 15 * 30 = 468, margin first and
    // then the cells before it.
    QCOMPARE(QRect(last.left, last.top, last.right - last.left, last.bottom - last.top),
             QRect(720, 468, 18, 30));
    // The last cell ends one margin short of the client area.
    const GridSize client = grid.ClientSize();
    QCOMPARE(client.cx, last.right + grid.m_nMarginX);
    QCOMPARE(client.cy, last.bottom + grid.m_nMarginY);
}

void TstCharGrid::dialogSize()
{
    CCharGrid grid(18);
    grid.Create(nullptr, 16, 40);
    // The client area is 2 * 18 + 40 * 18 = 756 by 2 * 18 + 16 * 30 = 516. The dialog is equally
    // wide but 30 taller.
    QCOMPARE(grid.DialogSize().cx, 756);
    QCOMPARE(grid.DialogSize().cy, 546);
    QCOMPARE(grid.ClientSize().cx, 756);
    QCOMPARE(grid.ClientSize().cy, 516);
}

void TstCharGrid::dialogPosition_data()
{
    QTest::addColumn<int>("mainWidth");
    QTest::addColumn<int>("mainHeight");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // The dialog is 756 x 546.
    QTest::newRow("centred") << 1920 << 1080 << 582 << 267;
    // Halving the spare room gives 245 / 2 = 122.5 and 55 / 2 = 27.5; the centred row above works
    // out evenly, 1164 / 2 = 582 and 534 / 2 = 267.
    QTest::newRow("odd difference rounds down") << 1001 << 601 << 122 << 27;
    // Half of 700 - 756 would be -28. The position stops at 0 instead, and each axis is limited
    // without affecting the other.
    QTest::newRow("narrower") << 700 << 1080 << 0 << 267;
    QTest::newRow("lower") << 1920 << 500 << 582 << 0;
    QTest::newRow("equal size") << 756 << 546 << 0 << 0;
    QTest::newRow("smaller both ways") << 300 << 200 << 0 << 0;
}

void TstCharGrid::dialogPosition()
{
    QFETCH(int, mainWidth);
    QFETCH(int, mainHeight);
    QFETCH(int, x);
    QFETCH(int, y);
    CCharGrid grid(18);
    grid.Create(nullptr, 16, 40);
    const GridPoint pt = grid.DialogPosition(mainWidth, mainHeight);
    QCOMPARE(pt.x, x);
    QCOMPARE(pt.y, y);
}

// No GUI application is created, since the grid needs none and QRect belongs to QtCore. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstCharGrid)
#include "tst_chargrid.moc"
