#include "console/chargridview.h"

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

namespace {

// COLORREF values are 0x00BBGGRR.
constexpr int32_t CR_RED = 0x0000FF;
constexpr int32_t CR_GREEN = 0x00FF00;
constexpr int32_t CR_BLUE = 0xFF0000;
constexpr int32_t CR_YELLOW = 0x00FFFF;
constexpr int32_t CR_BLACK = 0x000000;
constexpr int32_t CR_WHITE = 0xFFFFFF;

// Records what each paint event was asked to cover.
class CProbeView : public CCharGridView
{
public:
    using CCharGridView::CCharGridView;

    QRegion m_rgnPainted;
    int m_nPaints = 0;

protected:
    void paintEvent(QPaintEvent *pEvent) override
    {
        m_rgnPainted += pEvent->region();
        ++m_nPaints;
        CCharGridView::paintEvent(pEvent);
    }
};

QRect CellQRect(const CCharGrid &grid, unsigned nRow, unsigned nCol)
{
    const GridRect rc = grid.CellRect(nRow, nCol);
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

QImage Render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// Pixels of rc in image that are not rgb.
int CountOther(const QImage &image, const QRect &rc, QRgb rgb)
{
    int n = 0;
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (rgb & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace

class TstCharGridView : public QObject
{
    Q_OBJECT

private slots:
    void sizeFollowsGrid();
    void font_data();
    void font();
    void displayChar_data();
    void displayChar();
    void refreshRepaintsExactlyChangedCells();
    void cellBackAndInk_data();
    void cellBackAndInk();
    void defaultColorsArePaintedAsHandedIn();
    void accessibleText();
};

void TstCharGridView::sizeFollowsGrid()
{
    CCharGrid grid(18);
    CCharGridView view(grid);
    grid.Create(&view, 16, 40);
    QCOMPARE(view.ClientSize(), QSize(756, 516));
    QCOMPARE(view.sizeHint(), QSize(756, 516));
    QCOMPARE(view.size(), QSize(756, 516));
    QCOMPARE(view.GridFont().pixelSize(), 30);
    grid.Destroy();
    QCOMPARE(view.size(), QSize(36, 36));
}

void TstCharGridView::font_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("L 8") << 8 << 13;
    QTest::newRow("L 18") << 18 << 30;
    QTest::newRow("L 30") << 30 << 50;
    // Not Courier's proportions: the face has to be stretched to the cell.
    QTest::newRow("narrow cell") << 12 << 30;
    QTest::newRow("wide cell") << 26 << 30;
}

void TstCharGridView::font()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const QFont font = MakeGridFont(width, height);
    QVERIFY(font.bold());
    QVERIFY(QFontInfo(font).fixedPitch());
    QCOMPARE(font.pixelSize(), height);
    const QFontMetricsF fm(font);
    for (QChar ch : {QLatin1Char('M'), QLatin1Char('i'), QLatin1Char('W')})
        QVERIFY2(qAbs(fm.horizontalAdvance(ch) - width) < 0.75,
                 qPrintable(QStringLiteral("%1: advance %2").arg(ch).arg(fm.horizontalAdvance(ch))));
}

void TstCharGridView::displayChar_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("letter") << 0x41 << 0x41;
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("no character") << 0x81 << 0xFFFD;
    QTest::newRow("control") << 0x01 << 0xFFFD;
    QTest::newRow("delete") << 0x7F << 0xFFFD;
    QTest::newRow("e acute") << 0xE9 << 0xE9;
}

void TstCharGridView::displayChar()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(GridDisplayChar(char(byte)).unicode(), char16_t(unicode));
}

void TstCharGridView::refreshRepaintsExactlyChangedCells()
{
    CCharGrid grid(18);
    CProbeView view(grid);
    grid.Create(&view, 6, 8);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.m_nPaints > 0);
    QCoreApplication::processEvents();

    view.m_rgnPainted = QRegion();
    view.m_nPaints = 0;
    grid.SetText(1, 2, 2, "AB", -1, -1);
    grid.SetColors(4, 7, 1, CR_RED, -2); // colour only
    grid.SetText(3, 3, 1, " ", -1, -1);  // unchanged
    grid.Refresh();
    QTRY_VERIFY(view.m_nPaints > 0);
    const QRegion expected = QRegion(CellQRect(grid, 1, 2)) + CellQRect(grid, 1, 3) + CellQRect(grid, 4, 7);
    QCOMPARE(view.m_rgnPainted, expected);

    view.m_rgnPainted = QRegion();
    view.m_nPaints = 0;
    grid.Refresh();
    QTest::qWait(50);
    QCOMPARE(view.m_nPaints, 0);
}

void TstCharGridView::cellBackAndInk_data()
{
    QTest::addColumn<char>("ch");
    QTest::newRow("wide letter") << 'W';
    QTest::newRow("at sign") << '@';
    QTest::newRow("descender") << 'g';
    QTest::newRow("placeholder") << char(0x81);
    QTest::newRow("euro") << char(0x80);
}

void TstCharGridView::cellBackAndInk()
{
    QFETCH(char, ch);
    CCharGrid grid(18);
    CCharGridView view(grid);
    view.SetDefaultColors(CR_BLACK, CR_WHITE);
    grid.Create(&view, 3, 3);
    // The character sits in the last column, where nothing painted later would hide a
    // spill into the margin; its other neighbours are blank on another colour.
    grid.Clear(CR_BLACK, CR_GREEN);
    const char text[] = {ch, '\0'};
    grid.SetText(1, 2, 1, text, CR_BLUE, CR_RED);
    grid.Refresh();

    const QImage image = Render(view);
    const QRect rcCell = CellQRect(grid, 1, 2);
    const int nInk = CountOther(image, rcCell, qRgb(255, 0, 0));
    QVERIFY2(nInk > 10, qPrintable(QStringLiteral("ink pixels %1").arg(nInk)));
    QVERIFY(nInk < rcCell.width() * rcCell.height() * 3 / 4); // the back colour shows around it
    for (const auto &[nRow, nCol] : {std::pair{0u, 2u}, {1u, 1u}, {2u, 2u}})
        QCOMPARE(CountOther(image, CellQRect(grid, nRow, nCol), qRgb(0, 255, 0)), 0);
    const QRect rcMargin(rcCell.right() + 1, 0, grid.m_nMarginX, view.height());
    QCOMPARE(CountOther(image, rcMargin, qRgb(255, 255, 255)), 0);
}

void TstCharGridView::defaultColorsArePaintedAsHandedIn()
{
    CCharGrid grid(18);
    CCharGridView view(grid);
    view.SetDefaultColors(CR_BLUE, CR_YELLOW);
    grid.Create(&view, 2, 2);
    grid.SetText(0, 0, 1, "H", CELL_COLOR_DEFAULT, CELL_COLOR_DEFAULT);
    grid.SetColors(1, 1, 1, CR_BLACK, CR_GREEN);
    grid.Refresh();

    QImage image = Render(view);
    QCOMPARE(CountOther(image, CellQRect(grid, 0, 1), qRgb(255, 255, 0)), 0);
    QCOMPARE(CountOther(image, QRect(0, 0, 18, 18), qRgb(255, 255, 0)), 0); // margin
    QCOMPARE(CountOther(image, CellQRect(grid, 1, 1), qRgb(0, 255, 0)), 0);
    // The default text colour is the ink's colour: the darkest ink pixel is pure blue.
    const QRect rcH = CellQRect(grid, 0, 0);
    bool bBlue = false;
    for (int y = rcH.top(); y <= rcH.bottom(); ++y)
        for (int x = rcH.left(); x <= rcH.right(); ++x)
            bBlue = bBlue || (image.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
    QVERIFY(bBlue);

    // Looked up when painting: new defaults show without a Refresh.
    view.SetDefaultColors(CR_BLUE, CR_RED);
    image = Render(view);
    QCOMPARE(CountOther(image, CellQRect(grid, 0, 1), qRgb(255, 0, 0)), 0);
    QCOMPARE(CountOther(image, CellQRect(grid, 1, 1), qRgb(0, 255, 0)), 0);
}

void TstCharGridView::accessibleText()
{
    CCharGrid grid(18);
    CCharGridView view(grid);
    grid.Create(&view, 2, 3);
    grid.SetText(0, 0, 3, "AB", -1, -1);
    grid.SetText(1, 0, 3, "\x80x", -1, -1);

    QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(pAccessible);
    QCOMPARE(pAccessible->role(), QAccessible::StaticText);
    QCOMPARE(pAccessible->text(QAccessible::Name), QStringLiteral("   \n   "));
    grid.Refresh();
    QCOMPARE(pAccessible->text(QAccessible::Name), QStringLiteral("AB \n\u20ACx "));
    QCOMPARE(pAccessible->text(QAccessible::Value), pAccessible->text(QAccessible::Name));
}

QTEST_MAIN(TstCharGridView)
#include "tst_chargridview.moc"
