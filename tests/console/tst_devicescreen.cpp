/*
 * Feeds command lines that begin with "QZ" to a CDeviceScreen and checks the reply, the cells, the
 * three areas, the title and the calls to the host. The fixture builds a fresh screen on a 16 by
 * 40 grid before each test, and Send passes one line in and hands back the reply. Commands change
 * the model cells and the title first; "S" then brings them to the view cells and the host's
 * caption, so tests look at the two sides separately. Tests that need another grid, or none, build
 * their own screen on the same fake host.
 */
#include "console/devicescreen.h"

#include <QtTest>

#include <vector>

namespace {

// Stands in for the console window and records what the screen asks of it. The call counter shows
// a repeated SetCaption with the same text, which the caption alone would hide.
class CFakeScreenHost : public IScreenHost
{
public:
    std::string GetCaption() const override { return m_strCaption; }
    void SetCaption(const std::string &strBytes) override
    {
        m_strCaption = strBytes;
        ++m_nSetCaption;
    }
    void EndConsole() override { ++m_nEndConsole; }

    std::string m_strCaption = "Device Configuration";
    int m_nSetCaption = 0;
    int m_nEndConsole = 0;
};

constexpr int32_t MAIN_BACK = 0x00C0C0C0;
// The limits in the reply table come from these two sizes: row 15 and column 39 are the last valid
// ones, so changing a size means changing the table as well.
constexpr unsigned ROWS = 16;
constexpr unsigned COLS = 40;

// Model snapshot: every cell plus the three areas and the title.
struct Snapshot
{
    std::vector<CharCell> cells;
    std::vector<int> rects;
    std::string strTitle;
    // The defaulted comparison covers each member, so a field added here takes part in the
    // "nothing changed" checks without further work, provided Take fills it.
    bool operator==(const Snapshot &) const = default;
};

// Cells are stored row by row and the areas in a fixed order, so two snapshots of one screen
// compare position by position. It reads the model cells and not the view cells, so a change to
// the view alone would go unnoticed.
Snapshot Take(const CDeviceScreen &screen)
{
    Snapshot s;
    for (unsigned r = 0; r < screen.m_grid.m_nRows; ++r)
        for (unsigned c = 0; c < screen.m_grid.m_nCols; ++c)
            s.cells.push_back(screen.m_grid.Cell(r, c));
    for (const GridRect &rc : {screen.m_rcWindow, screen.m_rcSecond, screen.m_rcSelect})
        s.rects.insert(s.rects.end(), {rc.left, rc.top, rc.right, rc.bottom});
    s.strTitle = screen.m_strTitle;
    return s;
}

// Latin-1 turns each cell byte into exactly one character, so the string's length equals the
// column count and its index is the column.
QString RowText(const CDeviceScreen &screen, unsigned nRow)
{
    QString str;
    for (unsigned c = 0; c < screen.m_grid.m_nCols; ++c)
        str += QChar::fromLatin1(screen.m_grid.Cell(nRow, c).ch);
    return str;
}

// Right and bottom are exclusive: an area at row 2, column 3 with 4 rows and 10 columns has the
// edges 3, 2, 13, 6.
bool IsRect(const GridRect &rc, int left, int top, int right, int bottom)
{
    return rc.left == left && rc.top == top && rc.right == right && rc.bottom == bottom;
}

} // namespace

class TstDeviceScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void beforeCreate_data();
    void beforeCreate();
    void textRow();
    void statusLine_data();
    void statusLine();
    void windowArea();
    void windowOfHeightZeroForgetsSelection();
    void selectionMoves();
    void secondHighlightRestoresNormal();
    void nothingShownUntilShow();
    void showSetsCaptionOnlyWhenItDiffers();
    void clearKeepsTitle();
    void exitEndsConsole();
    void colourScheme();
    void resetAreas();

private:
    std::string Send(const std::string &strLine);
    // Colours of the cells [nCol, nCol + nCount) of a row.
    bool RowColours(unsigned nRow, unsigned nCol, unsigned nCount, int32_t crText, int32_t crBack) const;

    CFakeScreenHost m_host;
    // Owned by the fixture: init creates it and cleanup deletes it, so it is valid only while a
    // test runs.
    CDeviceScreen *m_pScreen = nullptr;
};

void TstDeviceScreen::init()
{
    // Assigning a new fake puts the caption and both counters back to their start values, so that
    // counts from an earlier test do not leak into this one.
    m_host = CFakeScreenHost();
    m_pScreen = new CDeviceScreen(18, m_host);
    // The grid has no cells before Create, so it must come before the first command that addresses
    // a row or an area.
    m_pScreen->m_grid.Create(nullptr, ROWS, COLS);
    m_pScreen->InitColors(MAIN_BACK);
    m_pScreen->ResetAreas();
}

void TstDeviceScreen::cleanup()
{
    // Qt Test calls cleanup after a failed test too, so the screen is released even when a check
    // returns early.
    delete m_pScreen;
    m_pScreen = nullptr;
}

// The reply starts as "U", so a line the screen does not take as its own shows up as an unchanged
// "U", apart from "A" for accepted and "N" for refused.
std::string TstDeviceScreen::Send(const std::string &strLine)
{
    std::string strReply = "U";
    m_pScreen->OnDeviceCommand(strLine, strReply);
    return strReply;
}

// Stops at the first cell that differs and logs its position and colours, since the QVERIFY around
// the call reports only true or false. A count of 0 yields true. The caller keeps nCol + nCount
// within the grid's width.
bool TstDeviceScreen::RowColours(unsigned nRow, unsigned nCol, unsigned nCount, int32_t crText,
                                 int32_t crBack) const
{
    for (unsigned c = nCol; c < nCol + nCount; ++c) {
        const CharCell &cell = m_pScreen->m_grid.Cell(nRow, c);
        if (cell.crText != crText || cell.crBack != crBack) {
            qWarning("row %u col %u: %x/%x, expected %x/%x", nRow, c, cell.crText, cell.crBack, crText,
                     crBack);
            return false;
        }
    }
    return true;
}

// Three outcomes are covered: "U" for a line without the exact prefix or with an unknown letter,
// "N" for a known letter with bad or out-of-range fields, and "A" for a command that was carried
// out. Case matters in the prefix and in the letter.
void TstDeviceScreen::replies_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("empty") << QByteArray("") << QByteArray("U");
    QTest::newRow("one byte") << QByteArray("Q") << QByteArray("U");
    QTest::newRow("prefix alone") << QByteArray("QZ") << QByteArray("U");
    QTest::newRow("not the prefix") << QByteArray("QYC") << QByteArray("U");
    QTest::newRow("prefix in lower case") << QByteArray("qzC") << QByteArray("U");
    QTest::newRow("letter in lower case") << QByteArray("QZc") << QByteArray("U");
    QTest::newRow("lower-case t with fields") << QByteArray("QZt05abc") << QByteArray("U");
    QTest::newRow("unknown letter") << QByteArray("QZQ") << QByteArray("U");
    QTest::newRow("prefix not at start") << QByteArray(" QZC") << QByteArray("U");

    QTest::newRow("C") << QByteArray("QZC") << QByteArray("A");
    QTest::newRow("S") << QByteArray("QZS") << QByteArray("A");
    QTest::newRow("C with trailing bytes") << QByteArray("QZCxyz") << QByteArray("A");

    QTest::newRow("T row 05") << QByteArray("QZT05abc") << QByteArray("A");
    QTest::newRow("T last row") << QByteArray("QZT15abc") << QByteArray("A");
    QTest::newRow("T row 16 of 16") << QByteArray("QZT16abc") << QByteArray("N");
    QTest::newRow("T row 97") << QByteArray("QZT97abc") << QByteArray("N");
    // The row is a field of exactly two digits, so a single digit is refused whether the line ends
    // there or text follows.
    QTest::newRow("T one-digit row") << QByteArray("QZT5") << QByteArray("N");
    QTest::newRow("T one digit then text") << QByteArray("QZT5 abc") << QByteArray("N");
    QTest::newRow("T no row") << QByteArray("QZT") << QByteArray("N");
    QTest::newRow("T signed row") << QByteArray("QZT-1abc") << QByteArray("N");
    QTest::newRow("T row, no text") << QByteArray("QZT05") << QByteArray("A");
    // Rows 98 and 99 lie outside this 16-row grid but are accepted, because they address the
    // status line and the title. Row 97 has no such meaning and is refused.
    QTest::newRow("T empty title") << QByteArray("QZT99") << QByteArray("A");
    QTest::newRow("T empty status") << QByteArray("QZT98") << QByteArray("A");

    QTest::newRow("A valid") << QByteArray("QZA051203") << QByteArray("A");
    QTest::newRow("A short length field") << QByteArray("QZA05123") << QByteArray("N");
    QTest::newRow("A non-digit") << QByteArray("QZA05x203") << QByteArray("N");
    // The literal is split because a hex escape takes in as many hex digits as follow: unsplit,
    // "\xB2203" would be read as one oversized character.
    QTest::newRow("A byte above 0x7F") << QByteArray("QZA05\xB2"
                                                     "203")
                                       << QByteArray("N");
    // The fields are row, column and length, two digits each. Column 0 plus length 40 gives 40,
    // which just fits, while length 41 in the next row does not.
    QTest::newRow("A to the last column") << QByteArray("QZA150040") << QByteArray("A");
    QTest::newRow("A one column too far") << QByteArray("QZA000041") << QByteArray("N");
    QTest::newRow("A row below the grid") << QByteArray("QZA160001") << QByteArray("N");
    // Column 40 is past the last cell, yet 40 + 0 does not exceed the width of 40, so an empty run
    // there is accepted.
    QTest::newRow("A length 0 at the right edge") << QByteArray("QZA004000") << QByteArray("A");
    QTest::newRow("B valid") << QByteArray("QZB051203") << QByteArray("A");
    // Column 39 plus length 2 gives 41, one more than the 40 columns.
    QTest::newRow("B one column too far") << QByteArray("QZB003902") << QByteArray("N");
    QTest::newRow("B short") << QByteArray("QZB0512") << QByteArray("N");

    QTest::newRow("W whole grid") << QByteArray("QZW00001640") << QByteArray("A");
    // The fields are top, left, height and width. Here 15 + 1 = 16 rows and 39 + 1 = 40 columns,
    // so both edges meet the grid's limits exactly.
    QTest::newRow("W ends at the last cell") << QByteArray("QZW15390101") << QByteArray("A");
    QTest::newRow("W one row too many") << QByteArray("QZW00001740") << QByteArray("N");
    QTest::newRow("W one column too many") << QByteArray("QZW00001641") << QByteArray("N");
    QTest::newRow("W short width field") << QByteArray("QZW0000164") << QByteArray("N");
    QTest::newRow("W non-digit height") << QByteArray("QZW0000 540") << QByteArray("N");
}

// A refused command changes nothing at all.
void TstDeviceScreen::replies()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);

    // Some state a wrong command would disturb.
    QCOMPARE(Send("QZT03 Contrast"), "A");
    QCOMPARE(Send("QZW02000530"), "A");
    QCOMPARE(Send("QZA030030"), "A");
    QCOMPARE(Send("QZB100005"), "A");
    QCOMPARE(Send("QZT99Main"), "A");
    const Snapshot before = Take(*m_pScreen);

    QCOMPARE(Send(line.toStdString()), reply.toStdString());
    // Accepted commands may change the model, so the snapshot is compared only for "N" and "U".
    // This also shows that the fields are checked before anything is painted.
    if (reply != "A")
        QVERIFY(Take(*m_pScreen) == before);
    // "X" is left out of the table because it would raise this count; it has a test of its own.
    QCOMPARE(m_host.m_nEndConsole, 0);
}

// With 0 rows and 0 columns an area of size 0 still fits, while a single cell does not. The status
// line and the title need no addressable row and are accepted.
void TstDeviceScreen::beforeCreate_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("T text row") << QByteArray("QZT00abc") << QByteArray("N");
    QTest::newRow("T status") << QByteArray("QZT98  MENU") << QByteArray("A");
    QTest::newRow("T title") << QByteArray("QZT99Main") << QByteArray("A");
    QTest::newRow("W empty") << QByteArray("QZW00000000") << QByteArray("A");
    QTest::newRow("W") << QByteArray("QZW00000101") << QByteArray("N");
    QTest::newRow("A") << QByteArray("QZA000001") << QByteArray("N");
    QTest::newRow("B") << QByteArray("QZB000001") << QByteArray("N");
    QTest::newRow("C") << QByteArray("QZC") << QByteArray("A");
    QTest::newRow("S") << QByteArray("QZS") << QByteArray("A");
}

// During the handshake the grid has no cells yet.
void TstDeviceScreen::beforeCreate()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    // This screen deliberately skips Create, InitColors and ResetAreas, so the commands must cope
    // with a newly constructed object.
    CDeviceScreen screen(18, m_host);
    std::string strReply = "U";
    screen.OnDeviceCommand(line.toStdString(), strReply);
    QCOMPARE(strReply, reply.toStdString());
}

void TstDeviceScreen::textRow()
{
    QCOMPARE(Send("QZW05000140"), "A"); // colours the row, which T must keep
    QCOMPARE(Send("QZT05 Contrast"), "A");
    QCOMPARE(RowText(*m_pScreen, 5), QString(" Contrast").leftJustified(COLS));
    QVERIFY(RowColours(5, 0, COLS, m_pScreen->m_crWindowText, m_pScreen->m_crWindowBack));

    // A shorter text pads with blanks, a longer one is cut at the row's width.
    QCOMPARE(Send("QZT05ab"), "A");
    QCOMPARE(RowText(*m_pScreen, 5), QString("ab").leftJustified(COLS));
    const std::string strLong(50, 'x');
    QCOMPARE(Send("QZT05" + strLong), "A");
    QCOMPARE(RowText(*m_pScreen, 5), QString(COLS, 'x'));
    // The 10 characters beyond column 40 must not wrap into the next row.
    QCOMPARE(RowText(*m_pScreen, 6), QString(COLS, ' '));
}

// The highlight starts one column before the first non-blank and ends one column after the text,
// trailing blanks included. "  MENU  " has its first letter at column 2 and 8 characters, so
// columns 1 to 8 are lit. Without a free column on both sides, or without a non-blank, nothing is
// lit.
void TstDeviceScreen::statusLine_data()
{
    QTest::addColumn<uint>("rows");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("first"); // first highlighted column, -1 none
    QTest::addColumn<int>("count");

    QTest::newRow("two blanks, MENU, two blanks") << ROWS << QByteArray("  MENU  ") << 1 << 8;
    QTest::newRow("trailing blanks count") << ROWS << QByteArray(" A   ") << 0 << 6;
    QTest::newRow("text at column 0") << ROWS << QByteArray("MENU") << -1 << 0;
    QTest::newRow("all blanks") << ROWS << QByteArray("    ") << -1 << 0;
    QTest::newRow("empty") << ROWS << QByteArray("") << -1 << 0;
    // The text takes 39 columns, 0 to 38, and column 39 is left for the margin, so all 40 are lit.
    // One more character leaves no margin and no highlight.
    QTest::newRow("one column short of the row") << ROWS << (" " + QByteArray(38, 'x')) << 0 << 40;
    QTest::newRow("fills the row") << ROWS << (" " + QByteArray(39, 'x')) << -1 << 0;
    // 98 is the status line even where a row 98 exists.
    QTest::newRow("99-row grid") << 99u << QByteArray("  MENU  ") << 1 << 8;
}

void TstDeviceScreen::statusLine()
{
    QFETCH(uint, rows);
    QFETCH(QByteArray, text);
    QFETCH(int, first);
    QFETCH(int, count);

    // Builds its own screen because the row count varies with the data; the fixture's grid is
    // always 16 rows high.
    CDeviceScreen screen(18, m_host);
    screen.m_grid.Create(nullptr, rows, COLS);
    screen.InitColors(MAIN_BACK);
    std::string strReply;
    screen.OnDeviceCommand("QZT98" + text.toStdString(), strReply);
    QCOMPARE(strReply, "A");

    const unsigned nLast = rows - 1;
    QCOMPARE(RowText(screen, nLast), QString::fromLatin1(text.left(COLS)).leftJustified(COLS));
    for (int c = 0; c < int(COLS); ++c) {
        const bool bLit = first >= 0 && c >= first && c < first + count;
        const CharCell &cell = screen.m_grid.Cell(nLast, c);
        // The grid is new, so cells outside the highlight must still have the default colours; the
        // status line may not paint them with the normal ones.
        QVERIFY2(cell.crBack == (bLit ? screen.m_crStatusBack : CELL_COLOR_DEFAULT) &&
                     cell.crText == (bLit ? screen.m_crStatusText : CELL_COLOR_DEFAULT),
                 qPrintable(QStringLiteral("column %1").arg(c)));
    }
    QVERIFY(screen.m_strTitle.empty());
}

void TstDeviceScreen::windowArea()
{
    const CDeviceScreen &s = *m_pScreen;
    QCOMPARE(Send("QZW02030410"), "A"); // rows 2..5, columns 3..12
    // Right is 3 + 10 = 13 and bottom is 2 + 4 = 6, both one past the last cell inside.
    QVERIFY(IsRect(s.m_rcWindow, 3, 2, 13, 6));
    for (unsigned r = 0; r < ROWS; ++r) {
        const bool bIn = r >= 2 && r < 6;
        QVERIFY(RowColours(r, 3, 10, bIn ? s.m_crWindowText : CELL_COLOR_DEFAULT,
                           bIn ? s.m_crWindowBack : CELL_COLOR_DEFAULT));
        QVERIFY(RowColours(r, 0, 3, CELL_COLOR_DEFAULT, CELL_COLOR_DEFAULT));
        QVERIFY(RowColours(r, 13, COLS - 13, CELL_COLOR_DEFAULT, CELL_COLOR_DEFAULT));
    }

    // Moving it: the old area goes back to normal, the overlap takes the window colours.
    QCOMPARE(Send("QZW04000240"), "A");
    // Rows 2 and 3 belonged only to the old area. They get the normal colours, not the default
    // ones they had before the first window was set.
    QVERIFY(RowColours(2, 3, 10, s.m_crNormalText, s.m_crNormalBack));
    QVERIFY(RowColours(3, 3, 10, s.m_crNormalText, s.m_crNormalBack));
    QVERIFY(RowColours(4, 0, COLS, s.m_crWindowText, s.m_crWindowBack));
    QVERIFY(RowColours(5, 0, COLS, s.m_crWindowText, s.m_crWindowBack));
    // The new area covers rows 4 and 5, and the old one ended at row 5 as well, so row 6 was never
    // painted and keeps its defaults.
    QVERIFY(RowColours(6, 0, COLS, CELL_COLOR_DEFAULT, CELL_COLOR_DEFAULT));
}

void TstDeviceScreen::windowOfHeightZeroForgetsSelection()
{
    const CDeviceScreen &s = *m_pScreen;
    QCOMPARE(Send("QZW00000540"), "A");
    QCOMPARE(Send("QZA010040"), "A");
    // Height 0 with width 40 is an accepted way to remove the window, and the selection inside it
    // goes too.
    QCOMPARE(Send("QZW00000040"), "A");
    QVERIFY(IsRectEmpty(s.m_rcWindow));
    QVERIFY(IsRectEmpty(s.m_rcSelect));
    for (unsigned r = 0; r < 5; ++r)
        QVERIFY(RowColours(r, 0, COLS, s.m_crNormalText, s.m_crNormalBack));

    // The forgotten selection is not repainted by the next one.
    QCOMPARE(Send("QZA030005"), "A");
    // Had the old selection been kept, moving it would have painted row 1 again as something left
    // behind.
    QVERIFY(RowColours(1, 0, COLS, s.m_crNormalText, s.m_crNormalBack));
    QVERIFY(RowColours(3, 0, 5, s.m_crSelectText, s.m_crSelectBack));
}

void TstDeviceScreen::selectionMoves()
{
    const CDeviceScreen &s = *m_pScreen;
    QCOMPARE(Send("QZW00000540"), "A");
    QCOMPARE(Send("QZA010230"), "A");
    QVERIFY(IsRect(s.m_rcSelect, 2, 1, 32, 2));
    QVERIFY(RowColours(1, 2, 30, s.m_crSelectText, s.m_crSelectBack));
    // The selection starts at column 2, so the two cells before it keep the window's colours.
    QVERIFY(RowColours(1, 0, 2, s.m_crWindowText, s.m_crWindowBack));

    QCOMPARE(Send("QZA020230"), "A");
    QVERIFY(RowColours(1, 0, COLS, s.m_crWindowText, s.m_crWindowBack));
    QVERIFY(RowColours(2, 2, 30, s.m_crSelectText, s.m_crSelectBack));

    // Length 0 removes it; its cells return to the window colours.
    QCOMPARE(Send("QZA020200"), "A");
    QVERIFY(IsRectEmpty(s.m_rcSelect));
    QVERIFY(RowColours(2, 0, COLS, s.m_crWindowText, s.m_crWindowBack));
}

// The second highlight works like the selection but leaves normal colours behind, where the
// selection leaves the window's. It has its own area, so the selection stays empty.
void TstDeviceScreen::secondHighlightRestoresNormal()
{
    const CDeviceScreen &s = *m_pScreen;
    QCOMPARE(Send("QZB030010"), "A");
    QVERIFY(RowColours(3, 0, 10, s.m_crSecondText, s.m_crSecondBack));
    QCOMPARE(Send("QZB040010"), "A");
    QVERIFY(RowColours(3, 0, 10, s.m_crNormalText, s.m_crNormalBack));
    QVERIFY(RowColours(4, 0, 10, s.m_crSecondText, s.m_crSecondBack));
    QVERIFY(IsRect(s.m_rcSecond, 0, 4, 10, 5));
    QVERIFY(IsRectEmpty(s.m_rcSelect));
}

void TstDeviceScreen::nothingShownUntilShow()
{
    const CCharGrid &grid = m_pScreen->m_grid;
    QCOMPARE(Send("QZT01Hello"), "A");
    QCOMPARE(Send("QZW00000240"), "A");
    QCOMPARE(Send("QZT99Title"), "A");
    // The model already holds 'H' at this cell, so a default view cell proves that text is held
    // back until the show command. The next check does the same for the window's colours.
    QCOMPARE(grid.ViewCell(1, 0), CharCell());
    QCOMPARE(grid.ViewCell(0, 5), CharCell());
    QCOMPARE(m_host.m_strCaption, std::string("Device Configuration"));

    QCOMPARE(Send("QZS"), "A");
    for (unsigned r = 0; r < ROWS; ++r)
        for (unsigned c = 0; c < COLS; ++c)
            QVERIFY(grid.ViewCell(r, c) == grid.Cell(r, c));
    QCOMPARE(grid.ViewCell(1, 0).ch, 'H');
    QCOMPARE(m_host.m_strCaption, std::string("Title"));
}

void TstDeviceScreen::showSetsCaptionOnlyWhenItDiffers()
{
    // No title yet: the first show empties the caption.
    QCOMPARE(Send("QZS"), "A");
    // The caption starts as "Device Configuration", which differs from the empty title, so the
    // first show makes one call.
    QCOMPARE(m_host.m_strCaption, std::string());
    QCOMPARE(m_host.m_nSetCaption, 1);

    QCOMPARE(Send("QZT99Men\xFC"), "A"); // bytes, not characters
    QCOMPARE(Send("QZS"), "A");
    QCOMPARE(Send("QZS"), "A");
    QCOMPARE(m_host.m_strCaption, std::string("Men\xFC"));
    // Two shows followed the new title but added only one call, because the second found the
    // caption already equal.
    QCOMPARE(m_host.m_nSetCaption, 2);
    QCOMPARE(m_pScreen->m_strTitle, std::string("Men\xFC"));
}

// Clearing empties the three areas and fills each cell with a blank in the normal colours, but
// leaves both the title and the view alone.
void TstDeviceScreen::clearKeepsTitle()
{
    const CDeviceScreen &s = *m_pScreen;
    QCOMPARE(Send("QZT99Main"), "A");
    QCOMPARE(Send("QZT02abc"), "A");
    QCOMPARE(Send("QZW00000540"), "A");
    QCOMPARE(Send("QZA010040"), "A");
    QCOMPARE(Send("QZB100005"), "A");
    QCOMPARE(Send("QZS"), "A");

    QCOMPARE(Send("QZC"), "A");
    QVERIFY(IsRectEmpty(s.m_rcWindow) && IsRectEmpty(s.m_rcSelect) && IsRectEmpty(s.m_rcSecond));
    QCOMPARE(s.m_strTitle, std::string("Main"));
    for (unsigned r = 0; r < ROWS; ++r) {
        QCOMPARE(RowText(s, r), QString(COLS, ' '));
        QVERIFY(RowColours(r, 0, COLS, s.m_crNormalText, s.m_crNormalBack));
    }
    QCOMPARE(s.m_grid.ViewCell(2, 0).ch, 'a'); // still shown until the next "S"
}

// Ending the console is reported to the host exactly once and leaves the model as it was.
void TstDeviceScreen::exitEndsConsole()
{
    const Snapshot before = Take(*m_pScreen);
    QCOMPARE(Send("QZX"), "A");
    QCOMPARE(m_host.m_nEndConsole, 1);
    QVERIFY(Take(*m_pScreen) == before);
}

void TstDeviceScreen::colourScheme()
{
    const CDeviceScreen &s = *m_pScreen;
    // Red is in the lowest byte and blue in the third: 0x12, 0x34, 0x56 becomes 0x00563412. Read
    // that way, 0x00FF9999 is red 0x99, green 0x99 and blue 0xFF.
    QCOMPARE(RgbColor(0x12, 0x34, 0x56), int32_t(0x00563412));
    QCOMPARE(s.m_crNormalText, int32_t(0));
    QCOMPARE(s.m_crNormalBack, MAIN_BACK);
    QCOMPARE(s.m_crSecondText, int32_t(0));
    QCOMPARE(s.m_crSecondBack, int32_t(0x00FF9999));
    QCOMPARE(s.m_crSelectText, int32_t(0x00FFFFFF));
    QCOMPARE(s.m_crSelectBack, int32_t(0x00FF5555));
    QCOMPARE(s.m_crWindowText, int32_t(0));
    QCOMPARE(s.m_crWindowBack, int32_t(0x00FF9999));
    QCOMPARE(s.m_crStatusText, int32_t(0));
    QCOMPARE(s.m_crStatusBack, int32_t(0x00FF9999));
}

// Unlike the clear command, ResetAreas empties the title along with the three areas.
void TstDeviceScreen::resetAreas()
{
    QCOMPARE(Send("QZT99Main"), "A");
    QCOMPARE(Send("QZW00000540"), "A");
    QCOMPARE(Send("QZA010040"), "A");
    QCOMPARE(Send("QZB100005"), "A");
    m_pScreen->ResetAreas();
    QVERIFY(IsRectEmpty(m_pScreen->m_rcWindow) && IsRectEmpty(m_pScreen->m_rcSelect) &&
            IsRectEmpty(m_pScreen->m_rcSecond));
    QVERIFY(m_pScreen->m_strTitle.empty());
}

// The screen and its grid model are tested without widgets, so an application object without a GUI
// is enough.
QTEST_GUILESS_MAIN(TstDeviceScreen)
#include "tst_devicescreen.moc"
