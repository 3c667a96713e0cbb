/*
 * Checks CCharGridView, the widget that shows a CCharGrid, by what can be seen from outside: its
 * size and font, rendered pixels, repainted regions, accessibility events, the clipboard and saved
 * files. The view takes the grid in its constructor and is then handed to Create as the grid's
 * surface, so Create and Destroy resize it and Refresh makes it repaint. ScreenShown is a
 * separate, later step that announces changed text and the highlight to assistive technology. Two
 * small subclasses record paint events and announcements before passing them on, and replaceable
 * callbacks take the place of the file dialog and the message box.
 */
#include "console/chargridview.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>

#include <memory>
#include <vector>

namespace {

// COLORREF values are 0x00BBGGRR.
constexpr int32_t CR_RED = 0x0000FF;
constexpr int32_t CR_GREEN = 0x00FF00;
constexpr int32_t CR_BLUE = 0xFF0000;
// Red and green bytes together. QRgb has red and blue the other way round, so the pixel checks
// spell this colour qRgb(255, 255, 0).
constexpr int32_t CR_YELLOW = 0x00FFFF;
constexpr int32_t CR_BLACK = 0x000000;
constexpr int32_t CR_WHITE = 0xFFFFFF;

// Records what each paint event was asked to cover.
class CProbeView : public CCharGridView
{
public:
    using CCharGridView::CCharGridView;

    // A union of regions, because Qt may deliver one refresh as several paint events or merge
    // several updates into one. Tests reset both members before the step they measure.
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

// GridRect ends one past the cell, whereas QRect::right() and bottom() name the last pixel inside.
// Building the QRect from width and height keeps the two conventions apart.
QRect CellQRect(const CCharGrid &grid, unsigned nRow, unsigned nCol)
{
    const GridRect rc = grid.CellRect(nRow, nCol);
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

QImage Render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    // No test paints in magenta, so a pixel that nothing painted is counted as wrong instead of
    // passing by chance.
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// Pixels of rc in image that are not rgb.
int CountOther(const QImage &image, const QRect &rc, QRgb rgb)
{
    // Both loops include their end because QRect's right() and bottom() are inside the rectangle.
    // The top byte is masked off, so only red, green and blue are compared. rc must lie within the
    // image.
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
    void fontHeightIsTheCellHeight();
    void displayChar_data();
    void displayChar();
    void refreshRepaintsExactlyChangedCells();
    void cellBackAndInk_data();
    void cellBackAndInk();
    void defaultColorsArePaintedAsHandedIn();
    void accessibleRows();
    void selectionIsTheHighlight();
    void changedRowsAnnounced();
    void copyScreenAsText();
    void saveScreenAsPng();
    void saveScreenRefusesPipes_data();
    void saveScreenRefusesPipes();
};

void TstCharGridView::sizeFollowsGrid()
{
    CCharGrid grid(18);
    CCharGridView view(grid);
    grid.Create(&view, 16, 40);
    // The same size that the grid's own test expects for 16 x 40 cells: 18 + 40 * 18 + 18 = 756
    // and 18 + 16 * 30 + 18 = 516.
    QCOMPARE(view.ClientSize(), QSize(756, 516));
    QCOMPARE(view.sizeHint(), QSize(756, 516));
    QCOMPARE(view.size(), QSize(756, 516));
    QCOMPARE(view.GridFont().pixelSize(), 30);
    grid.Destroy();
    // Without cells just the two margins remain, 18 + 18 each way.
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
    // A letter size of 18 goes with a height of 30, so 12 and 26 ask for the face to be squeezed
    // and widened at that same height.
    QTest::newRow("wide cell") << 26 << 30;
}

void TstCharGridView::font()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const QFont font = MakeGridFont(width, height);
    QVERIFY(font.bold());
    // QFontInfo describes the font actually found, while QFont only repeats what was asked for.
    QVERIFY(QFontInfo(font).fixedPitch());
    QCOMPARE(font.pixelSize(), height);
    const QFontMetricsF fm(font);
#ifdef Q_OS_WIN
    // GDI hints a stretched face to whole-pixel advances.
    const qreal dSlack = 1.01;
#else
    const qreal dSlack = 0.75;
#endif
    // In a proportional face i is much narrower than M and W. If all three advance by the cell
    // width, the letters stay in their columns.
    for (QChar ch : {QLatin1Char('M'), QLatin1Char('i'), QLatin1Char('W')})
        QVERIFY2(qAbs(fm.horizontalAdvance(ch) - width) < dSlack,
                 qPrintable(QStringLiteral("%1: advance %2").arg(ch).arg(fm.horizontalAdvance(ch))));
}

// Goes through every letter size from 8 to 30, so the rounding of the cell height is met at each
// step and font and grid can't drift apart at some sizes only.
void TstCharGridView::fontHeightIsTheCellHeight()
{
    // Sized in pixels, not points: the letters fill their cells whatever the screen's resolution.
    for (int nLetter = 8; nLetter <= 30; ++nLetter) {
        CCharGrid grid(nLetter);
        CCharGridView view(grid);
        grid.Create(&view, 2, 2);
        const GridRect cell = grid.CellRect(0, 0);
        QVERIFY2(
            view.GridFont().pixelSize() == cell.bottom - cell.top,
            qPrintable(QStringLiteral("L=%1: font %2 px").arg(nLetter).arg(view.GridFont().pixelSize())));
        grid.Destroy();
    }
}

void TstCharGridView::displayChar_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("letter") << 0x41 << 0x41;
    // 0x80 is the euro sign in Windows-1252, and 0x81 below has no character there. Bytes that
    // can't be shown become U+FFFD, the replacement character.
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
    // Where char is signed, 0x80 and 0xE9 arrive as negative numbers. The lookup must still treat
    // them as bytes, or the last rows would come out wrong.
    QCOMPARE(GridDisplayChar(char(byte)).unicode(), char16_t(unicode));
}

// Paint events arrive later through the event loop, so the test first lets the initial ones pass,
// then starts counting and waits for the next.
void TstCharGridView::refreshRepaintsExactlyChangedCells()
{
    CCharGrid grid(18);
    CProbeView view(grid);
    grid.Create(&view, 6, 8);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.m_nPaints > 0);
    // Lets paint events still queued from showing the window run now; they would otherwise be
    // added to the region measured below.
    QCoreApplication::processEvents();

    view.m_rgnPainted = QRegion();
    view.m_nPaints = 0;
    grid.SetText(1, 2, 2, "AB", -1, -1);
    // -2 is the keep value, so just the text colour changes. The cell is blank, but it still has
    // to be repainted.
    grid.SetColors(4, 7, 1, CR_RED, -2); // colour only
    grid.SetText(3, 3, 1, " ", -1, -1);  // unchanged
    grid.Refresh();
    QTRY_VERIFY(view.m_nPaints > 0);
    // Exactly three cells: two neighbours from the text and the one with a new colour. The blank
    // written over a blank at (3, 3) must not be among them.
    const QRegion expected = QRegion(CellQRect(grid, 1, 2)) + CellQRect(grid, 1, 3) + CellQRect(grid, 4, 7);
    QCOMPARE(view.m_rgnPainted, expected);

    view.m_rgnPainted = QRegion();
    view.m_nPaints = 0;
    grid.Refresh();
    // That something does not happen can only be seen by giving it time, so the event loop runs
    // for 50 ms before the count is checked.
    QTest::qWait(50);
    QCOMPARE(view.m_nPaints, 0);
}

void TstCharGridView::cellBackAndInk_data()
{
    QTest::addColumn<char>("ch");
    QTest::newRow("wide letter") << 'W';
    QTest::newRow("at sign") << '@';
    QTest::newRow("descender") << 'g';
    // The byte without a character is drawn as a visible placeholder, so it too must leave ink and
    // stay inside its cell.
    QTest::newRow("placeholder") << char(0x81);
    QTest::newRow("euro") << char(0x80);
}

void TstCharGridView::cellBackAndInk()
{
    QFETCH(char, ch);
    CCharGrid grid(18);
    CCharGridView view(grid);
    // The default back colour is white, which is what the margin must show; the cells get explicit
    // colours below.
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
    // Every pixel that isn't the pure red background counts as ink, including the blended edges of
    // the letter.
    const int nInk = CountOther(image, rcCell, qRgb(255, 0, 0));
    QVERIFY2(nInk > 10, qPrintable(QStringLiteral("ink pixels %1").arg(nInk)));
    // The cell has 18 * 30 = 540 pixels, so the ink has to stay below 405.
    QVERIFY(nInk < rcCell.width() * rcCell.height() * 3 / 4); // the back colour shows around it
    // The cells above, to the left and below; a single pixel that isn't green means that the
    // letter spilled over or the back colour reached too far.
    for (const auto &[nRow, nCol] : {std::pair{0u, 2u}, {1u, 1u}, {2u, 2u}})
        QCOMPARE(CountOther(image, CellQRect(grid, nRow, nCol), qRgb(0, 255, 0)), 0);
    // The strip right of the last column: the cell ends at x = 71, so it covers x = 72 to 89 over
    // the full height of the 90 pixel wide view.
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
    // Cell (0, 1) was never written and so still has default colours; it must show the same yellow
    // as the margin.
    QCOMPARE(CountOther(image, CellQRect(grid, 0, 1), qRgb(255, 255, 0)), 0);
    QCOMPARE(CountOther(image, QRect(0, 0, 18, 18), qRgb(255, 255, 0)), 0); // margin
    QCOMPARE(CountOther(image, CellQRect(grid, 1, 1), qRgb(0, 255, 0)), 0);
    // The default text colour is the ink's colour: the darkest ink pixel is pure blue.
    const QRect rcH = CellQRect(grid, 0, 0);
    // Edge pixels are blends of blue and yellow, so the search is for one pixel in the full text
    // colour. As a QRgb, 0x0000FF is blue.
    bool bBlue = false;
    for (int y = rcH.top(); y <= rcH.bottom(); ++y)
        for (int x = rcH.left(); x <= rcH.right(); ++x)
            bBlue = bBlue || (image.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
    QVERIFY(bBlue);

    // Looked up when painting: new defaults show without a Refresh.
    view.SetDefaultColors(CR_BLUE, CR_RED);
    // The cells hold -1 and not a colour, so only those with a default follow the change. Cell (1,
    // 1) was given green itself and keeps it.
    image = Render(view);
    QCOMPARE(CountOther(image, CellQRect(grid, 0, 1), qRgb(255, 0, 0)), 0);
    QCOMPARE(CountOther(image, CellQRect(grid, 1, 1), qRgb(0, 255, 0)), 0);
}

// Records what the view tells assistive technology. (The offscreen platform has no
// accessibility bridge, so Qt itself would pass nothing on.)
class CAnnounceView : public CCharGridView
{
public:
    using CCharGridView::CCharGridView;

    // Removed and inserted text are kept as a pair, as the view reports a changed row by replacing
    // its old text at nPosition.
    struct Update
    {
        int nPosition;
        QString strRemoved, strInserted;
    };
    std::vector<Update> m_updates;
    std::vector<std::pair<int, int>> m_selections;
    int m_nDescriptionChanges = 0;

protected:
    // The event type decides which class the event really is, so each cast comes after its type
    // check. A QCOMPARE that fails here marks the test as failed and returns from this method
    // only.
    void Announce(QAccessibleEvent &event) override
    {
        QCOMPARE(event.object(), static_cast<QObject *>(this));
        if (event.type() == QAccessible::TextUpdated) {
            auto &update = static_cast<QAccessibleTextUpdateEvent &>(event);
            m_updates.push_back({update.changePosition(), update.textRemoved(), update.textInserted()});
        } else if (event.type() == QAccessible::TextSelectionChanged) {
            auto &selection = static_cast<QAccessibleTextSelectionEvent &>(event);
            m_selections.push_back({selection.selectionStart(), selection.selectionEnd()});
        } else if (event.type() == QAccessible::DescriptionChanged) {
            ++m_nDescriptionChanges;
        }
        CCharGridView::Announce(event);
    }
};

void TstCharGridView::accessibleRows()
{
    CCharGrid grid(18);
    CCharGridView view(grid);
    view.setWindowTitle(QStringLiteral("Main menu"));
    grid.Create(&view, 3, 4);
    grid.SetText(0, 0, 4, "AB", -1, -1);
    // The escape ends at the x, which is no hex digit, so this is byte 0x80 followed by the letter
    // x. A letter from a to f would have been read as part of the number.
    grid.SetText(1, 0, 4, "\x80x", -1, -1);

    // Qt owns the interface and keeps it with the widget, so the test must not delete it.
    QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(pAccessible);
    QAccessibleTextInterface *pText = pAccessible->textInterface();
    QVERIFY(pText);
    QCOMPARE(pAccessible->text(QAccessible::Name), QStringLiteral("Main menu"));
    QVERIFY(pAccessible->state().readOnly && pAccessible->state().multiLine);
    QCOMPARE(pText->text(0, pText->characterCount()), QStringLiteral("    \n    \n    "));
    grid.Refresh(); // the text is what the view shows, not the model
    // Three rows of four cells and two line breaks: 3 * 4 + 2 = 14. Each row therefore starts 5
    // after the one before, and cell (r, c) has offset r * 5 + c.
    QCOMPARE(pText->characterCount(), 14);
    QCOMPARE(pText->text(0, 14), QStringLiteral("AB  \n\u20ACx  \n    "));

    // One line per row, wherever in the row the offset falls.
    int nStart = -1, nEnd = -1;
    // Offset 6 is 1 * 5 + 1, the x in the second row, yet the line found starts at 5. The text is
    // trimmed because the row is padded with blanks and may carry its line break.
    QCOMPARE(pText->textAtOffset(6, QAccessible::LineBoundary, &nStart, &nEnd).trimmed(),
             QStringLiteral("\u20ACx"));
    QCOMPARE(nStart, 5);
    QCOMPARE(pText->textAtOffset(1, QAccessible::LineBoundary, &nStart, &nEnd).trimmed(),
             QStringLiteral("AB"));
    QCOMPARE(nStart, 0);

    // Characters are where the cells are.
    const QRect rcCell = pText->characterRect(6);
    // Accessibility works in screen coordinates, hence mapToGlobal. offsetAtPoint has to lead back
    // from the middle of that rectangle to the same offset.
    QCOMPARE(rcCell, QRect(view.mapToGlobal(CellQRect(grid, 1, 1).topLeft()), CellQRect(grid, 1, 1).size()));
    QCOMPARE(pText->offsetAtPoint(rcCell.center()), 6);
    QCOMPARE(pText->characterRect(4), QRect()); // the line break has no cell
}

void TstCharGridView::selectionIsTheHighlight()
{
    CCharGrid grid(18);
    CAnnounceView view(grid);
    grid.Create(&view, 3, 4);
    QAccessibleTextInterface *pText = QAccessible::queryAccessibleInterface(&view)->textInterface();
    QCOMPARE(pText->selectionCount(), 0);

    // The rectangle counts cells, not pixels, and its right and bottom edges are exclusive. With
    // five offsets a row it runs from 2 * 5 + 1 = 11 to 2 * 5 + 4 = 14.
    view.ScreenShown(GridRect{1, 2, 4, 3}); // row 2, columns 1..3
    int nStart = -1, nEnd = -1;
    QCOMPARE(pText->selectionCount(), 1);
    pText->selection(0, &nStart, &nEnd);
    QCOMPARE(nStart, 11);
    QCOMPARE(nEnd, 14);
    QCOMPARE(pText->cursorPosition(), 11);
    QCOMPARE(view.m_selections, (std::vector<std::pair<int, int>>{{11, 14}}));

    // Unmoved, it is not announced again; gone, it is.
    view.ScreenShown(GridRect{1, 2, 4, 3});
    QCOMPARE(view.m_selections.size(), size_t(1));
    // An empty rectangle means no highlight. Its disappearance is one more event, which makes two
    // in all.
    view.ScreenShown(GridRect{});
    QCOMPARE(pText->selectionCount(), 0);
    QCOMPARE(view.m_selections.size(), size_t(2));
    // The device owns it: setting it from outside changes nothing.
    pText->setSelection(0, 0, 3);
    QCOMPARE(pText->selectionCount(), 0);
}

// Announcing takes two steps: Refresh updates what is seen, and ScreenShown compares each row with
// the text last announced and reports the rows that differ.
void TstCharGridView::changedRowsAnnounced()
{
    CCharGrid grid(18);
    CAnnounceView view(grid);
    grid.Create(&view, 3, 4);
    QCOMPARE(view.m_updates.size(), size_t(1)); // the new grid, once
    view.m_updates.clear();

    grid.SetText(0, 0, 4, "Menu", -1, -1);
    grid.SetText(2, 0, 4, "Exit", -1, -1);
    grid.Refresh();
    QVERIFY(view.m_updates.empty()); // nothing before "S" has shown the screen
    view.ScreenShown(GridRect{});
    // Row 1 stayed blank and is left out. Row 2 starts at 2 * 5 = 10, the position of the second
    // update.
    QCOMPARE(view.m_updates.size(), size_t(2));
    QCOMPARE(view.m_updates[0].nPosition, 0);
    QCOMPARE(view.m_updates[0].strRemoved, QStringLiteral("    "));
    QCOMPARE(view.m_updates[0].strInserted, QStringLiteral("Menu"));
    QCOMPARE(view.m_updates[1].nPosition, 10);
    QCOMPARE(view.m_updates[1].strInserted, QStringLiteral("Exit"));

    // A colour change alone is no new text; a shown screen with no change says nothing.
    view.m_updates.clear();
    // After this refresh the pixels differ but the row still reads Menu, and that is what decides.
    grid.SetColors(0, 0, 4, CR_RED, CR_BLUE);
    grid.Refresh();
    view.ScreenShown(GridRect{});
    QVERIFY(view.m_updates.empty());
    grid.SetText(2, 0, 4, "Quit", -1, -1);
    grid.Refresh();
    view.ScreenShown(GridRect{});
    QCOMPARE(view.m_updates.size(), size_t(1));
    // The removed text is what the previous ScreenShown announced, so the view has to remember it
    // between screens.
    QCOMPARE(view.m_updates[0].strRemoved, QStringLiteral("Exit"));
    QCOMPARE(view.m_updates[0].strInserted, QStringLiteral("Quit"));
}

void TstCharGridView::copyScreenAsText()
{
    CCharGrid grid(18);
    CCharGridView view(grid);
    grid.Create(&view, 3, 6);
    grid.SetText(0, 0, 6, " Menu ", -1, -1);
    grid.SetText(2, 0, 6, "\x80 x", -1, -1);
    grid.Refresh();
    // Blanks at the end of a row are dropped and those at its start are kept. The empty middle row
    // still gives its line break, so the rows keep their places.
    QCOMPARE(view.ScreenText(), QStringLiteral(" Menu\n\n\u20AC x"));

    // The caller owns the menu. The tests below rely on the order of its two actions, copy first
    // and save second.
    std::unique_ptr<QMenu> pMenu(view.CreateContextMenu());
    const QList<QAction *> actions = pMenu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Copy screen as text"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Save screen as PNG\u2026"));
    // Emptied first, so that text left by someone else can't make the comparison pass.
    QGuiApplication::clipboard()->clear();
    actions[0]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), view.ScreenText());
}

void TstCharGridView::saveScreenAsPng()
{
    CCharGrid grid(10);
    CCharGridView view(grid);
    grid.Create(&view, 2, 5);
    grid.SetText(0, 0, 5, "Hello", CR_WHITE, CR_BLUE);
    grid.Refresh();
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("screen.png"));
    std::vector<std::pair<std::string, std::string>> messages;
    // With both callbacks replaced the action runs from start to end without a dialog. They refer
    // to local variables of this test, so those must live as long as the view may call them.
    view.m_showMessage = [&](const std::string &strText, const std::string &strDetail) {
        messages.push_back({strText, strDetail});
    };
    view.m_chooseImagePath = [&] { return strPath; };

    std::unique_ptr<QMenu> pMenu(view.CreateContextMenu());
    pMenu->actions()[1]->trigger();
    QVERIFY(messages.empty());
    const QImage image(strPath, "png");
    QCOMPARE(image.size(), view.size());
    // The top left corner of a cell lies outside the H, so the saved file must show the back
    // colour there, CR_BLUE, and not the ink.
    QCOMPARE(image.pixel(CellQRect(grid, 0, 0).topLeft()) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);

    // A path that can't be written: the program's message names it.
    const QString strBad = dir.filePath(QStringLiteral("no/such/folder/screen.png"));
    view.m_chooseImagePath = [&] { return strBad; };
    pMenu->actions()[1]->trigger();
    QCOMPARE(messages.size(), size_t(1));
    QCOMPARE(messages[0].first, std::string("Failed to open file!"));
    // rfind with position 0 can match only at the very start, so this asks whether the detail
    // begins with the path and a colon.
    QVERIFY2(messages[0].second.rfind(QDir::toNativeSeparators(strBad).toStdString() + ": ", 0) == 0,
             messages[0].second.c_str());
    // There must be something after the path, the colon and the space: the reason itself.
    QVERIFY(messages[0].second.size() > static_cast<size_t>(strBad.size()) + 2);
    // The system's reason, not the image writer's words about a "device".
    QVERIFY2(messages[0].second.find("device") == std::string::npos, messages[0].second.c_str());

    // Cancelled: nothing written, nothing said.
    view.m_chooseImagePath = [] { return QString(); };
    // An empty path stands for a cancelled dialog. The count stays at the one message from the
    // failed write.
    pMenu->actions()[1]->trigger();
    QCOMPARE(messages.size(), size_t(1));
}

void TstCharGridView::saveScreenRefusesPipes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe with a reader") << QStringLiteral("fifo-read");
    QTest::newRow("pipe without a reader") << QStringLiteral("fifo");
    QTest::newRow("socket") << QStringLiteral("socket");
}

// Puts a pipe or a socket where the picture should go, triggers the save and checks that it is
// refused with a message and that the special file is still there.
void TstCharGridView::saveScreenRefusesPipes()
{
#ifndef Q_OS_LINUX
    QSKIP("FIFOs and sockets in the file system are POSIX's");
#else
    // Opening a pipe without a reader blocked the window until one came; one with a reader
    // took the picture. Either way the window was not its own; a pipe is refused at once.
    QFETCH(QString, kind);
    CCharGrid grid(10);
    CCharGridView view(grid);
    grid.Create(&view, 2, 5);
    grid.Refresh();
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("screen.png"));
    const QByteArray path = QFile::encodeName(strPath);
    int fdReader = -1;
    int fdSocket = -1;
    if (kind == QLatin1String("socket")) {
        fdSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path is an array of fixed size. Strictly smaller leaves room for the terminating
        // zero, which is there because addr was zeroed.
        QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        // Binding is what creates the socket's entry in the file system, at the path the view will
        // be asked to save to.
        QVERIFY(::bind(fdSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
    } else {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        // O_NONBLOCK lets the open return although no writer exists yet; without it the test
        // itself would wait here. It also keeps the read below from waiting.
        if (kind == QLatin1String("fifo-read"))
            fdReader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    }
    std::vector<std::string> details;
    view.m_showMessage = [&](const std::string &, const std::string &strDetail) {
        details.push_back(strDetail);
    };
    view.m_chooseImagePath = [&] { return strPath; };
    std::unique_ptr<QMenu> pMenu(view.CreateContextMenu());
    pMenu->actions()[1]->trigger();
    char ch;
    // One byte is enough to show that image data went into the pipe. With no writer the read
    // returns 0, which counts as nothing read.
    const bool bSomethingRead = fdReader >= 0 && ::read(fdReader, &ch, 1) == 1;
    if (fdReader >= 0)
        ::close(fdReader);
    if (fdSocket >= 0)
        ::close(fdSocket);
    // The descriptors are closed before these checks because a failing QVERIFY leaves the function
    // at once.
    QVERIFY(!bSomethingRead);
    QCOMPARE(details.size(), size_t(1));
    QVERIFY2(details[0].find("pipe or socket") != std::string::npos, details[0].c_str());
    // The pipe stays what it was.
    struct stat st;
    QVERIFY(::stat(path.constData(), &st) == 0);
    // A regular file here would mean that the save had replaced the pipe or socket with a picture.
    QVERIFY(!S_ISREG(st.st_mode));
#endif
}

// Widgets, fonts and the clipboard need a full application object, unlike the grid's own test,
// which does without one.
QTEST_MAIN(TstCharGridView)
#include "tst_chargridview.moc"
