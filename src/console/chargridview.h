#pragma once
// The painted surface of the console grid: one widget draws every cell from the grid's
// view layer. The grid tells it which cells changed; it repaints exactly those.

#include "console/chargrid.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>

// Bold fixed-pitch font whose characters are nCellHeight pixels high and nCellWidth wide.
QFont MakeGridFont(int nCellWidth, int nCellHeight);

// The character a cell byte is shown as: Windows-1252, with a placeholder for control
// bytes and for bytes without a character.
QChar GridDisplayChar(char ch);

class CCharGridView : public QWidget, public IGridSurface
{
    Q_OBJECT

public:
    // The grid must outlive the view; hand the view to grid.Create as its surface.
    explicit CCharGridView(const CCharGrid &grid, QWidget *pParent = nullptr);

    // The main window's colours, used for cells holding CELL_COLOR_DEFAULT and for the margins.
    void SetDefaultColors(int32_t crText, int32_t crBack);
    int32_t DefaultTextColor() const { return m_crText; }
    int32_t DefaultBackColor() const { return m_crBack; }

    // The grid plus its margins; the dialog uses it as its whole client area.
    QSize ClientSize() const;
    QSize sizeHint() const override;
    const QFont &GridFont() const { return m_font; }

    // What the view shows, one line per row joined by '\n'.
    QString Text() const;

    void InvalidateCell(unsigned nRow, unsigned nCol) override;
    void GridResized() override;

protected:
    void paintEvent(QPaintEvent *pEvent) override;

private:
    const QPixmap &CellImage(char ch, QRgb rgbText, QRgb rgbBack, qreal dDpr);
    void NotifyTextChanged();

    const CCharGrid &m_grid;
    QFont m_font;
    int m_nAscent = 0;
    int32_t m_crText = 0x000000;
    int32_t m_crBack = 0xC0C0C0;
    qreal m_dCacheDpr = 0;
    QHash<quint64, QPixmap> m_cache; // one rendered cell per character and colour pair
    bool m_bTextEventPending = false;
};
