#pragma once
// The painted surface of the console grid: one widget draws every cell from the grid's
// view layer. The grid tells it which cells changed; it repaints exactly those.

#include "console/chargrid.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAccessibleEvent;
class QMenu;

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

    // The grid plus its margins; the dialog uses it as its whole client area.
    QSize ClientSize() const;
    QSize sizeHint() const override;
    const QFont &GridFont() const { return m_font; }
    const CCharGrid &Grid() const { return m_grid; }

    // What the view shows, one line per row joined by '\n'; every row is the grid's
    // width, so a cell's offset is row * (columns + 1) + column.
    QString Text() const;
    QString RowText(unsigned nRow) const;
    // The same with each row's trailing blanks trimmed: for a bug report or a manual.
    QString ScreenText() const;
    // The view as an image file; false with strError set when it can't be written.
    bool SaveScreenPng(const QString &strPath, QString &strError);

    // "S" has shown the screen: the selection highlight it shows, the rows that changed
    // since the last "S" announced to assistive technology, one event per row.
    void ScreenShown(const GridRect &rcSelect);
    const GridRect &Selection() const { return m_rcSelect; }

    // A line over the grid that says what is wrong (empty: none).
    void SetNotice(const QString &strNotice);
    // Greys the screen over: what it shows is no longer the device's.
    void SetDimmed(bool bDimmed);
    bool IsDimmed() const { return m_bDimmed; }
    const QString &Notice() const { return m_strNotice; }

    // The right-click menu: copy the screen as text, save it as an image. Nothing of it
    // reaches the device. The caller owns the menu.
    QMenu *CreateContextMenu();
    // Asks for the image file's path; empty: cancelled. Tests replace the file chooser.
    std::function<QString()> m_chooseImagePath;
    // Shows a failure (text, detail); set by the console.
    std::function<void(const std::string &, const std::string &)> m_showMessage;

    void InvalidateCells(unsigned nRow, unsigned nCol, unsigned nCount) override;
    void GridResized() override;

protected:
    void paintEvent(QPaintEvent *pEvent) override;
    void contextMenuEvent(QContextMenuEvent *pEvent) override;
    // Hands a change to assistive technology (which drops it when none listens).
    virtual void Announce(QAccessibleEvent &event);

private:
    const QPixmap &CellImage(char ch, QRgb rgbText, QRgb rgbBack, qreal dDpr);
    QStringList Rows() const;
    void PaintNotice(QPainter &painter);
    void SaveScreenAsked();
    QString ChooseImagePath();

    const CCharGrid &m_grid;
    QFont m_font;
    int m_nAscent = 0;
    int32_t m_crText = 0x000000;
    int32_t m_crBack = 0xC0C0C0;
    qreal m_dCacheDpr = 0;
    QHash<quint64, QPixmap> m_cache; // one rendered cell per character and colour pair
    QStringList m_announcedRows;     // the rows as assistive technology last heard them
    std::vector<bool> m_changedRows; // rows repainted since they were last announced
    GridRect m_rcSelect;
    QString m_strNotice;
    bool m_bDimmed = false;
};
