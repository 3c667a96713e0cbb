/*
 * Checks the functions that read text, positions and colours back from a CCharGrid. Each test that
 * needs a screen fills its own grid through MakeGrid, so no state passes between tests. The grid's
 * third row is written after the last Refresh, and the expected results rest on queries seeing
 * only what Refresh has shown.
 */
#include "console/chargrid.h"
#include "script/screenquery.h"

#include <QtTest>

class TstScreenQuery : public QObject
{
    Q_OBJECT

private slots:
    void rowText();
    void find_data();
    void find();
    void colors_data();
    void colors();
    void dump();
};

namespace {

// A 3 x 12 grid with two rows shown and a third written after the last Refresh.
void MakeGrid(CCharGrid &grid)
{
    grid.Create(nullptr, 3, 12);
    grid.SetText(0, 0, 12, "  Volume  55", CELL_COLOR_KEEP, CELL_COLOR_KEEP);
    grid.SetText(1, 0, 12, "Mode  Auto", CELL_COLOR_KEEP, CELL_COLOR_KEEP);
    grid.Refresh();
    // Must stay after Refresh: rowText, the "model only" search and dump expect this row to read
    // as blank.
    grid.SetText(2, 0, 12, "not shown", CELL_COLOR_KEEP, CELL_COLOR_KEEP);
}

} // namespace

void TstScreenQuery::rowText()
{
    CCharGrid grid(18);
    MakeGrid(grid);
    QCOMPARE(ScreenRowText(grid, 0), std::string("  Volume  55"));
    QCOMPARE(ScreenRowText(grid, 1), std::string("Mode  Auto")); // trailing blanks dropped
    QCOMPARE(ScreenRowText(grid, 2), std::string());             // written, not yet shown
    QCOMPARE(ScreenRowText(grid, 3), std::string());             // outside
}

void TstScreenQuery::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<uint>("row");
    QTest::addColumn<uint>("col");

    QTest::newRow("first row") << "Volume" << true << 0u << 2u;
    QTest::newRow("second row, column 0") << "Mode" << true << 1u << 0u;
    // "Mode  Auto" fills columns 0 to 9 of 12, so "Auto  " ends on column 11 and is found, while a
    // third blank would need column 12.
    QTest::newRow("blanks at the row's end") << "Auto  " << true << 1u << 6u;
    QTest::newRow("not across rows") << "55Mode" << false << 0u << 0u;
    QTest::newRow("past the row's end") << "Auto   " << false << 0u << 0u;
    QTest::newRow("model only") << "shown" << false << 0u << 0u;
    QTest::newRow("empty") << "" << false << 0u << 0u;
    QTest::newRow("letter case counts") << "volume" << false << 0u << 0u;
}

void TstScreenQuery::find()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(uint, row);
    QFETCH(uint, col);
    CCharGrid grid(18);
    MakeGrid(grid);
    // 99 lies outside the grid, so a search that returns true without setting the position fails
    // the comparisons below.
    unsigned nRow = 99, nCol = 99;
    QCOMPARE(FindScreenText(grid, text.toStdString(), nRow, nCol), found);
    if (found) {
        QCOMPARE(nRow, row);
        QCOMPARE(nCol, col);
    }
}

void TstScreenQuery::colors_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("rgb");

    QTest::newRow("red") << 0x0000FF << 0xFF0000;
    QTest::newRow("blue") << 0xFF0000 << 0x0000FF;
    // A cell colour holds red in its low byte: 0x123456 is blue 12, green 34, red 56, which gives
    // 0x563412.
    QTest::newRow("mixed") << 0x123456 << 0x563412;
    QTest::newRow("the default colour") << int(CELL_COLOR_DEFAULT) << 0xF0E0D0; // from 0xD0E0F0
}

void TstScreenQuery::colors()
{
    QFETCH(int, cell);
    QFETCH(int, rgb);
    QCOMPARE(CellColorRgb(cell, 0xD0E0F0), rgb);
}

void TstScreenQuery::dump()
{
    CCharGrid grid(18);
    MakeGrid(grid);
    // Rows count from 1 here and are padded to the 12 columns.
    QCOMPARE(ScreenDump(grid, "Menu"), std::string("title: Menu\n"
                                                   " 1 |  Volume  55|\n"
                                                   " 2 |Mode  Auto  |\n"
                                                   " 3 |            |\n"));
}

QTEST_APPLESS_MAIN(TstScreenQuery)
#include "tst_screenquery.moc"
