/*
 * Paints the grid's view layer and presents the same cells as text to assistive technology, the
 * clipboard and PNG files. Refresh on the grid leads to InvalidateCells, which schedules a repaint
 * and marks the row; paintEvent later draws from the view cells, taking glyphs from a cache of
 * rendered cells. ScreenShown then compares the marked rows with the text last announced and sends
 * events for real differences. GridResized must run when the grid's size or metrics change, since
 * it renews the font, the cache and the announced rows together.
 */
#include "console/chargridview.h"
#include "console/fileiconprovider.h"

#include "console/codepagetext.h"
#include "engine/cp1252.h"
#include "engine/stringtable.h"
#include "platform/wholefile.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Enough for every character in a few dozen colour pairs; a screen rarely uses more.
constexpr qsizetype CELL_CACHE_LIMIT = 8192;

// The lowest byte is red, so 0x0000FF gives pure red. CELL_COLOR_DEFAULT has to be resolved before
// the call: -1 would come out as white.
QRgb RgbFromColorRef(int32_t cr)
{
    return qRgb(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

// The grid as assistive technology reads it: one line of text per row, the selection
// highlight as the text selection and the caret at its start, so a screen reader
// follows the device's menu cursor.
class CCharGridAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CCharGridAccessible(CCharGridView *pView) : QAccessibleWidget(pView, QAccessible::EditableText)
    {
    }

    // Qt finds the text interface through this call. The cast to the base is needed because, with
    // two base classes, its address can differ from that of the object itself.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = true;
        st.multiLine = true;
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name or description set on the widget wins; otherwise the window title and
        // the current notice stand in for them.
        if (t == QAccessible::Name && View()->accessibleName().isEmpty())
            return View()->window()->windowTitle();
        if (t == QAccessible::Description && View()->accessibleDescription().isEmpty())
            return View()->Notice();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int nSelection, int *pStart, int *pEnd) const override
    {
        *pStart = *pEnd = 0;
        if (nSelection == 0 && selectionCount() == 1) {
            // The rectangle counts cells, not pixels. The range covers the top row of the
            // highlight: on 80 columns, top 2, left 3 and right 10 give 2 * 81 + 3 = 165 up to
            // 172, end exclusive.
            const GridRect &rc = View()->Selection();
            *pStart = Offset(unsigned(rc.top), unsigned(rc.left));
            *pEnd = *pStart + (rc.right - rc.left);
        }
    }
    int selectionCount() const override
    {
        const GridRect &rc = View()->Selection();
        return rc.right > rc.left && rc.bottom > rc.top ? 1 : 0;
    }
    // The device owns the selection and the cursor; nothing here moves them.
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override
    {
        // With no highlight, selection leaves both values at 0, so the caret is reported at the
        // start of the text.
        int nStart = 0, nEnd = 0;
        selection(0, &nStart, &nEnd);
        return nStart;
    }
    void setCursorPosition(int) override {}
    QString text(int nStart, int nEnd) const override { return View()->Text().mid(nStart, nEnd - nStart); }
    int characterCount() const override
    {
        const CCharGrid &grid = Grid();
        // Each row counts its columns plus a newline, except the last, which has none: 25 x 80
        // gives 25 * 81 - 1 = 2024. An empty grid is handled apart, as the formula would give -1.
        return grid.m_nRows ? int(grid.m_nRows * (grid.m_nCols + 1) - 1) : 0;
    }
    QRect characterRect(int nOffset) const override
    {
        const CCharGrid &grid = Grid();
        const int nStride = int(grid.m_nCols) + 1;
        // The newline after a row has an offset but no cell, so it gets an empty rectangle, as
        // does an offset outside the text.
        if (nOffset < 0 || nOffset >= characterCount() || nOffset % nStride == int(grid.m_nCols))
            return QRect();
        const GridRect rc = grid.CellRect(unsigned(nOffset / nStride), unsigned(nOffset % nStride));
        return QRect(View()->mapToGlobal(QPoint(rc.left, rc.top)),
                     QSize(rc.right - rc.left, rc.bottom - rc.top));
    }
    int offsetAtPoint(const QPoint &pt) const override
    {
        const CCharGrid &grid = Grid();
        const QPoint local = View()->mapFromGlobal(pt);
        const int nCol = (local.x() - grid.m_nMarginX) / std::max(1, grid.m_nCellWidth);
        const int nRow = (local.y() - grid.m_nMarginY) / std::max(1, grid.m_nCellHeight);
        // The margin has to be tested on the pixel position: integer division rounds toward zero,
        // so a point just left of the grid would otherwise count as column 0.
        if (local.x() < grid.m_nMarginX || local.y() < grid.m_nMarginY || nCol >= int(grid.m_nCols) ||
            nRow >= int(grid.m_nRows))
            return -1;
        return Offset(unsigned(nRow), unsigned(nCol));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int nOffset, int *pStart, int *pEnd) const override
    {
        *pStart = nOffset;
        *pEnd = nOffset;
        return QString();
    }

private:
    const CCharGridView *View() const { return static_cast<const CCharGridView *>(widget()); }
    const CCharGrid &Grid() const { return View()->Grid(); }
    // Must agree with the layout of Text, where the extra 1 per row is the newline.
    int Offset(unsigned nRow, unsigned nCol) const { return int(nRow * (Grid().m_nCols + 1) + nCol); }
};

QAccessibleInterface *GridAccessibleFactory(const QString &strClass, QObject *pObject)
{
    // Qt asks with the names of base classes too, so a class derived from the view gets this
    // interface as well. Null leaves other objects to other factories.
    if (strClass == QLatin1String(CCharGridView::staticMetaObject.className()) && pObject &&
        pObject->isWidgetType())
        return new CCharGridAccessible(static_cast<CCharGridView *>(pObject));
    return nullptr;
}

} // namespace

QFont MakeGridFont(int nCellWidth, int nCellHeight)
{
    QFont font;
    const QStringList families = QFontDatabase::families();
    bool bFound = false;
    // Liberation Mono has the metrics of Courier New, so either gives the same layout.
    for (const QString &strFamily : {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}) {
        // The first installed family wins, so the order of the list is the order of preference;
        // without either, the system's fixed font is used.
        if (families.contains(strFamily)) {
            font = QFont(strFamily);
            bFound = true;
            break;
        }
    }
    if (!bFound)
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setKerning(false);
    font.setPixelSize(std::max(1, nCellHeight));

    // Another face may be wider or narrower than Courier's 0.6 em; stretch it to the cell.
    const qreal dAdvance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
    // Differences under half a pixel are left alone. For a 12 pixel cell, a face advancing 10
    // pixels gets a stretch of 120 percent; one advancing 12 is not stretched. The clamp keeps the
    // value within the range QFont accepts.
    if (dAdvance > 0 && std::abs(dAdvance - nCellWidth) >= 0.5)
        font.setStretch(std::clamp(qRound(100.0 * nCellWidth / dAdvance), 1, 4000));
    return font;
}

QChar GridDisplayChar(char ch)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // bytes, hence the conversion first.
    const auto by = static_cast<unsigned char>(ch);
    if (by < 0x20 || by == 0x7F)
        return QChar(CP1252_PLACEHOLDER);
    return QChar(Cp1252ToUnicode(by));
}

CCharGridView::CCharGridView(const CCharGrid &grid, QWidget *pParent)
    : QWidget(pParent), m_grid(grid), m_font(MakeGridFont(grid.m_nCellWidth, grid.m_nCellHeight))
{
    // The static initialiser runs once per process, however many views are created.
    static const bool s_bFactory = [] {
        QAccessible::installFactory(GridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(s_bFactory);

    // Every pixel is painted, margins included; keys and clicks belong to the dialog.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    const QFontMetrics fm(m_font);
    // Centre the line box on the cell so descenders stay inside it.
    m_nAscent = (m_grid.m_nCellHeight + fm.ascent() - fm.descent()) / 2;
    setFixedSize(ClientSize());
}

void CCharGridView::SetDefaultColors(int32_t crText, int32_t crBack)
{
    if (crText == m_crText && crBack == m_crBack)
        return;
    // Default colours are resolved while painting, so a repaint is enough. The cell cache can
    // stay, since its keys hold the resolved colours.
    m_crText = crText;
    m_crBack = crBack;
    update();
}

QSize CCharGridView::ClientSize() const
{
    const GridSize size = m_grid.ClientSize();
    return QSize(size.cx, size.cy);
}

QSize CCharGridView::sizeHint() const
{
    return ClientSize();
}

QString CCharGridView::RowText(unsigned nRow) const
{
    // The string starts uninitialised; the loop must write all of its characters. A row outside
    // the grid reads as blanks, because ViewCell returns a blank cell there.
    QString str(qsizetype(m_grid.m_nCols), Qt::Uninitialized);
    QChar *pChars = str.data();
    for (unsigned nCol = 0; nCol < m_grid.m_nCols; ++nCol)
        pChars[nCol] = GridDisplayChar(m_grid.ViewCell(nRow, nCol).ch);
    return str;
}

QStringList CCharGridView::Rows() const
{
    QStringList rows;
    rows.reserve(int(m_grid.m_nRows));
    for (unsigned nRow = 0; nRow < m_grid.m_nRows; ++nRow)
        rows += RowText(nRow);
    return rows;
}

QString CCharGridView::Text() const
{
    return Rows().join(QLatin1Char('\n'));
}

QString CCharGridView::ScreenText() const
{
    QStringList rows = Rows();
    for (QString &str : rows) {
        qsizetype n = str.size();
        // An entirely blank row becomes an empty line and is kept, so line numbers still match the
        // rows of the screen.
        while (n > 0 && str.at(n - 1) == QLatin1Char(' '))
            --n;
        str.truncate(n);
    }
    return rows.join(QLatin1Char('\n'));
}

bool CCharGridView::SaveScreenPng(const QString &strPath, QString &strError)
{
    // Made in memory first, so the file is opened only to be written at once; the open
    // never waits (a pipe is refused) and its failure reads as the system's reason.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // grab renders through paintEvent, so dimming and a notice, when present, appear in the image.
    // If encoding fails, the function returns before the target file is touched.
    if (!writer.write(grab().toImage())) {
        strError = writer.errorString();
        return false;
    }
    const int nErr = WriteWholeFile(strPath.toStdString(), png.toStdString());
    if (nErr)
        strError = QString::fromStdString(WholeFileErrorText(nErr));
    return nErr == 0;
}

QString CCharGridView::ChooseImagePath()
{
    // Declared before the dialog so that it is destroyed after it: the dialog keeps a pointer to
    // the provider without owning it.
    CNameOnlyIconProvider icons;
    QFileDialog dlg(this, tr("Save screen as PNG"), QString(), tr("PNG images (*.png)"));
    dlg.setIconProvider(&icons);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("png"));
    dlg.selectFile(QStringLiteral("screen.png"));
    // Cancelling gives an empty string, which SaveScreenAsked takes as nothing to do.
    return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
}

void CCharGridView::InvalidateCells(unsigned nRow, unsigned nCol, unsigned nCount)
{
    if (!nCount)
        return;
    // Cells of a run are adjacent and equally wide, so one rectangle covers them: 3 cells of 12
    // pixels make 36.
    const GridRect rcFirst = m_grid.CellRect(nRow, nCol);
    update(QRect(rcFirst.left, rcFirst.top, int(nCount) * m_grid.m_nCellWidth, rcFirst.bottom - rcFirst.top));
    // The flag is read by the next ScreenShown. The vector gets its size in GridResized, hence the
    // bounds check.
    if (nRow < m_changedRows.size())
        m_changedRows[nRow] = true;
}

void CCharGridView::GridResized()
{
    // The console may have given the grid a smaller letter size to fit the screen.
    if (m_font.pixelSize() != std::max(1, m_grid.m_nCellHeight)) {
        m_font = MakeGridFont(m_grid.m_nCellWidth, m_grid.m_nCellHeight);
        const QFontMetrics fm(m_font);
        m_nAscent = (m_grid.m_nCellHeight + fm.ascent() - fm.descent()) / 2;
        // The cache key holds no cell size or font, so images made with the old metrics would be
        // found again and drawn at the wrong size.
        m_cache.clear();
    }
    setFixedSize(ClientSize());
    updateGeometry();
    update();
    // A new grid is a new text: assistive technology hears it once, whole.
    const QString strOld = m_announcedRows.join(QLatin1Char('\n'));
    m_announcedRows = Rows();
    m_changedRows.assign(m_grid.m_nRows, false);
    // The old highlight was given in cells of the previous grid and means nothing in the new one.
    // It is reset before the event goes out, as a listener may ask for the selection in response.
    m_rcSelect = GridRect{};
    QAccessibleTextUpdateEvent event(this, 0, strOld, m_announcedRows.join(QLatin1Char('\n')));
    Announce(event);
}

void CCharGridView::ScreenShown(const GridRect &rcSelect)
{
    const bool bSelectionMoved = rcSelect.left != m_rcSelect.left || rcSelect.top != m_rcSelect.top ||
                                 rcSelect.right != m_rcSelect.right || rcSelect.bottom != m_rcSelect.bottom;
    // Stored before any event is sent, because the accessible interface reads the selection back
    // from the view. Refresh should have run by now, as the rows below are read from the view
    // layer.
    m_rcSelect = rcSelect;
    // Only a row Refresh repainted can read differently; the others are not rebuilt.
    const int nStride = int(m_grid.m_nCols) + 1;
    for (unsigned nRow = 0; nRow < m_changedRows.size(); ++nRow) {
        if (!m_changedRows[nRow])
            continue;
        m_changedRows[nRow] = false;
        QString strRow = RowText(nRow);
        const int nIndex = int(nRow);
        const QString strOld = m_announcedRows.value(nIndex, QString(strRow.size(), QLatin1Char(' ')));
        // A change of colour alone marks the row but leaves its text the same, so it is not
        // announced.
        if (strOld == strRow)
            continue;
        // The event carries the row's offset in the whole text: row 2 of an 80-column grid starts
        // at 162.
        QAccessibleTextUpdateEvent event(this, nIndex * nStride, strOld, strRow);
        Announce(event);
        if (nIndex < m_announcedRows.size())
            m_announcedRows[nIndex] = std::move(strRow);
    }
    if (bSelectionMoved) {
        // The offsets come from the accessible interface itself, so the event agrees with what a
        // later query returns. Without an interface they stay 0.
        QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(this);
        QAccessibleTextInterface *pText = pAccessible ? pAccessible->textInterface() : nullptr;
        int nStart = 0, nEnd = 0;
        if (pText)
            pText->selection(0, &nStart, &nEnd);
        QAccessibleTextSelectionEvent selection(this, nStart, nEnd);
        // Qt's selection event puts the cursor at the end of the range by default, while
        // cursorPosition reports the start.
        selection.setCursorPosition(nStart);
        Announce(selection);
    }
}

// The view's own events all pass through here, so an override receives them even while
// accessibility is inactive.
void CCharGridView::Announce(QAccessibleEvent &event)
{
    // Handing an event over looks up the view's accessible interface first, at every show
    // command; with no assistive technology listening that is all it would do.
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

void CCharGridView::SetNotice(const QString &strNotice)
{
    if (strNotice == m_strNotice)
        return;
    m_strNotice = strNotice;
    update();
    // The notice doubles as the accessible description, so a new text is announced as a changed
    // description. The equality test above keeps a repeated notice from being announced again.
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    Announce(event);
}

void CCharGridView::SetDimmed(bool bDimmed)
{
    if (bDimmed == m_bDimmed)
        return;
    m_bDimmed = bDimmed;
    update();
}

QMenu *CCharGridView::CreateContextMenu()
{
    auto *pMenu = new QMenu(this);
    // The text is read when the action is triggered, not when the menu is built, so a screen that
    // changes under the open menu is copied as it then stands.
    connect(pMenu->addAction(tr("Copy screen as text")), &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(ScreenText()); });
    connect(pMenu->addAction(tr("Save screen as PNG\u2026")), &QAction::triggered, this,
            &CCharGridView::SaveScreenAsked);
    return pMenu;
}

void CCharGridView::contextMenuEvent(QContextMenuEvent *pEvent)
{
    QMenu *pMenu = CreateContextMenu();
    // popup returns at once while the menu stays open, so the menu cannot be deleted here; closing
    // it does that.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    pMenu->popup(pEvent->globalPos());
    // Accepting the event keeps it from travelling on to the parent widget.
    pEvent->accept();
}

void CCharGridView::SaveScreenAsked()
{
    const QString strPath = m_chooseImagePath ? m_chooseImagePath() : ChooseImagePath();
    if (strPath.isEmpty())
        return;
    QString strError;
    // The message is tested for being set because calling an empty std::function throws.
    if (!SaveScreenPng(strPath, strError) && m_showMessage)
        m_showMessage(LoadText(IDS_OPEN_FAILED),
                      ToCodePage(QDir::toNativeSeparators(strPath)) + ": " + ToCodePage(strError));
}

void CCharGridView::PaintNotice(QPainter &painter)
{
    QFont font = painter.font();
    // Two thirds of the cell height, but at least 12 pixels: a height of 24 gives 16, a height of
    // 15 gives 12 instead of 10.
    font.setPixelSize(std::max(12, m_grid.m_nCellHeight * 2 / 3));
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics fm(font);
    const int nPad = fm.height() / 2;
    QRect rc(QPoint(0, 0), fm.size(Qt::TextSingleLine, m_strNotice) + QSize(2 * nPad, nPad));
    rc.moveCenter(rect().center());
    painter.fillRect(rc, QColor(255, 255, 225));
    painter.setPen(QColor(160, 0, 0));
    // With a one-pixel pen, drawRect reaches one pixel beyond the rectangle's width and height, so
    // it is shrunk to keep the frame on the filled box.
    painter.drawRect(rc.adjusted(0, 0, -1, -1));
    painter.drawText(rc, Qt::AlignCenter, m_strNotice);
}

const QPixmap &CCharGridView::CellImage(char ch, QRgb rgbText, QRgb rgbBack, qreal dDpr)
{
    // The character takes bits 48 to 55, the text colour 24 to 47 and the back colour 0 to 23. The
    // alpha byte is masked off, as it would spill into the neighbouring field. The pixel ratio is
    // not part of the key; paintEvent empties the cache when it changes.
    const quint64 nKey = (quint64(static_cast<unsigned char>(ch)) << 48) |
                         (quint64(rgbText & 0xFFFFFF) << 24) | quint64(rgbBack & 0xFFFFFF);
    auto it = m_cache.constFind(nKey);
    if (it != m_cache.constEnd())
        return *it;
    // Emptying the whole cache bounds its memory without tracking use; images still needed are
    // drawn again. The returned reference points into the cache, so use it before the next call.
    if (m_cache.size() >= CELL_CACHE_LIMIT)
        m_cache.clear();

    // Drawn into a pixmap of exactly one cell, so no glyph can reach a neighbour.
    const int nWidth = m_grid.m_nCellWidth;
    const int nHeight = m_grid.m_nCellHeight;
    // Rounded up so that a fractional ratio does not cut off the cell's edge: 11 pixels at 1.25
    // are 13.75, so 14 are allocated.
    QPixmap pm(qCeil(nWidth * dDpr), qCeil(nHeight * dDpr));
    pm.setDevicePixelRatio(dDpr);
    pm.fill(QColor(rgbBack));
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter painter(&pm);
        painter.setFont(m_font);
        painter.setPen(QColor(rgbText));
        painter.drawText(QPointF(0, m_nAscent), QString(GridDisplayChar(ch)));
    }
    return *m_cache.insert(nKey, pm);
}

void CCharGridView::paintEvent(QPaintEvent *pEvent)
{
    QPainter painter(this);
    const QRgb rgbDefaultText = RgbFromColorRef(m_crText);
    const QRgb rgbDefaultBack = RgbFromColorRef(m_crBack);
    const qreal dDpr = devicePixelRatioF();
    if (dDpr != m_dCacheDpr) {
        m_cache.clear();
        m_dCacheDpr = dDpr;
    }

    const int nCellWidth = m_grid.m_nCellWidth;
    const int nCellHeight = m_grid.m_nCellHeight;
    const QRect rcCells(m_grid.m_nMarginX, m_grid.m_nMarginY, int(m_grid.m_nCols) * nCellWidth,
                        int(m_grid.m_nRows) * nCellHeight);
    // The margins are the part of the dirty region outside the cells. With an empty grid this
    // fills the whole region.
    for (const QRect &rc : pEvent->region() - QRegion(rcCells))
        painter.fillRect(rc, QColor(rgbDefaultBack));
    // This also keeps a zero cell width or height from reaching the divisions below.
    if (rcCells.isEmpty())
        return;

    for (const QRect &rcDirty : pEvent->region()) {
        const QRect rc = rcDirty & rcCells;
        if (rc.isEmpty())
            continue;
        // With a margin of 12 and cells 12 wide, dirty pixels 30 to 55 give columns 18 / 12 = 1 to
        // 43 / 12 = 3. QRect's right and bottom are the last pixels inside, so the last column and
        // row need no further limit.
        const unsigned nCol0 = unsigned((rc.left() - rcCells.left()) / nCellWidth);
        const unsigned nCol1 = unsigned((rc.right() - rcCells.left()) / nCellWidth); // inclusive
        const unsigned nRow0 = unsigned((rc.top() - rcCells.top()) / nCellHeight);
        const unsigned nRow1 = unsigned((rc.bottom() - rcCells.top()) / nCellHeight);
        for (unsigned nRow = nRow0; nRow <= nRow1; ++nRow) {
            const int nTop = rcCells.top() + int(nRow) * nCellHeight;
            // Blank cells of one back colour are filled as one run.
            int nRunLeft = 0, nRunWidth = 0;
            QRgb rgbRun = 0;
            auto flushRun = [&] {
                if (nRunWidth)
                    painter.fillRect(nRunLeft, nTop, nRunWidth, nCellHeight, QColor(rgbRun));
                nRunWidth = 0;
            };
            for (unsigned nCol = nCol0; nCol <= nCol1; ++nCol) {
                const CharCell &cell = m_grid.ViewCell(nRow, nCol);
                const int nLeft = rcCells.left() + int(nCol) * nCellWidth;
                const QRgb rgbBack =
                    cell.crBack == CELL_COLOR_DEFAULT ? rgbDefaultBack : RgbFromColorRef(cell.crBack);
                // A blank shows nothing of its text colour, so only the back colour decides
                // whether it can join the current run.
                if (cell.ch == ' ') {
                    if (nRunWidth && rgbRun == rgbBack) {
                        nRunWidth += nCellWidth;
                        continue;
                    }
                    flushRun();
                    nRunLeft = nLeft;
                    nRunWidth = nCellWidth;
                    rgbRun = rgbBack;
                    continue;
                }
                // A character ends the run: the blanks collected so far are filled before its
                // image is drawn.
                flushRun();
                const QRgb rgbText =
                    cell.crText == CELL_COLOR_DEFAULT ? rgbDefaultText : RgbFromColorRef(cell.crText);
                painter.drawPixmap(nLeft, nTop, CellImage(cell.ch, rgbText, rgbBack, dDpr));
            }
            // Blanks that reach the last dirty column are still pending here.
            flushRun();
        }
    }
    // The grey is translucent, but the dirty area has just been repainted in full, so repeated
    // paints do not darken it further. The notice comes afterwards and is not greyed.
    if (m_bDimmed)
        painter.fillRect(rect(), QColor(128, 128, 128, 150));
    if (!m_strNotice.isEmpty())
        PaintNotice(painter);
}
