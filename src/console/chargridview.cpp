#include "console/chargridview.h"

#include "engine/cp1252.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Enough for every character in a few dozen colour pairs; a screen rarely uses more.
constexpr qsizetype CELL_CACHE_LIMIT = 8192;

QRgb RgbFromColorRef(int32_t cr)
{
    return qRgb(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

QRect ToQRect(const GridRect &rc)
{
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

class CCharGridAccessible : public QAccessibleWidget
{
public:
    explicit CCharGridAccessible(CCharGridView *pView) : QAccessibleWidget(pView, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<const CCharGridView *>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *GridAccessibleFactory(const QString &strClass, QObject *pObject)
{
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
    if (dAdvance > 0 && std::abs(dAdvance - nCellWidth) >= 0.5)
        font.setStretch(std::clamp(qRound(100.0 * nCellWidth / dAdvance), 1, 4000));
    return font;
}

QChar GridDisplayChar(char ch)
{
    const auto by = static_cast<unsigned char>(ch);
    if (by < 0x20 || by == 0x7F)
        return QChar(CP1252_PLACEHOLDER);
    return QChar(Cp1252ToUnicode(by));
}

CCharGridView::CCharGridView(const CCharGrid &grid, QWidget *pParent)
    : QWidget(pParent), m_grid(grid), m_font(MakeGridFont(grid.m_nCellWidth, grid.m_nCellHeight))
{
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

QString CCharGridView::Text() const
{
    QString str;
    str.reserve(int((m_grid.m_nCols + 1) * m_grid.m_nRows));
    for (unsigned nRow = 0; nRow < m_grid.m_nRows; ++nRow) {
        if (nRow)
            str += QLatin1Char('\n');
        for (unsigned nCol = 0; nCol < m_grid.m_nCols; ++nCol)
            str += GridDisplayChar(m_grid.ViewCell(nRow, nCol).ch);
    }
    return str;
}

void CCharGridView::InvalidateCell(unsigned nRow, unsigned nCol)
{
    update(ToQRect(m_grid.CellRect(nRow, nCol)));
    NotifyTextChanged();
}

void CCharGridView::GridResized()
{
    setFixedSize(ClientSize());
    updateGeometry();
    update();
    NotifyTextChanged();
}

void CCharGridView::NotifyTextChanged()
{
    if (m_bTextEventPending || !QAccessible::isActive())
        return;
    // One event for a whole Refresh, sent once the grid is consistent again.
    m_bTextEventPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bTextEventPending = false;
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        },
        Qt::QueuedConnection);
}

const QPixmap &CCharGridView::CellImage(char ch, QRgb rgbText, QRgb rgbBack, qreal dDpr)
{
    const quint64 nKey = (quint64(static_cast<unsigned char>(ch)) << 48) |
                         (quint64(rgbText & 0xFFFFFF) << 24) | quint64(rgbBack & 0xFFFFFF);
    auto it = m_cache.constFind(nKey);
    if (it != m_cache.constEnd())
        return *it;
    if (m_cache.size() >= CELL_CACHE_LIMIT)
        m_cache.clear();

    // Drawn into a pixmap of exactly one cell, so no glyph can reach a neighbour.
    const int nWidth = m_grid.m_nCellWidth;
    const int nHeight = m_grid.m_nCellHeight;
    QPixmap pm(qCeil(nWidth * dDpr), qCeil(nHeight * dDpr));
    pm.setDevicePixelRatio(dDpr);
    pm.fill(QColor(rgbBack));
    {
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
    for (const QRect &rc : pEvent->region() - QRegion(rcCells))
        painter.fillRect(rc, QColor(rgbDefaultBack));
    if (rcCells.isEmpty())
        return;

    for (const QRect &rcDirty : pEvent->region()) {
        const QRect rc = rcDirty & rcCells;
        if (rc.isEmpty())
            continue;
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
                flushRun();
                const QRgb rgbText =
                    cell.crText == CELL_COLOR_DEFAULT ? rgbDefaultText : RgbFromColorRef(cell.crText);
                painter.drawPixmap(nLeft, nTop, CellImage(cell.ch, rgbText, rgbBack, dDpr));
            }
            flushRun();
        }
    }
}
