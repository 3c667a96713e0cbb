#pragma once
// The log view: a painted view over the log's lines that fills the main window. Only the
// log and the Clear Screen command change its text (and, as in a plain edit control, the
// Delete key and the context menu's Cut, Paste and Delete); the user can select, copy
// (Ctrl+C, the context menu) and find (Ctrl+F), but typing changes nothing.
//
// Only the rows on screen are drawn; the text and its wrapping live in a CLogText, so a
// flush costs the lines it adds and the rows it scrolls in, not the lines held. Scrolling
// moves the pixels already drawn and paints only the rows that come in.

#include "engine/commlog.h"
#include "engine/logtext.h"

#include <QAbstractScrollArea>
#include <QRawFont>

#include <climits>
#include <vector>

class CLogFindBar;
class QMenu;

class CLogEdit : public QAbstractScrollArea, public ILogView
{
    Q_OBJECT

public:
    explicit CLogEdit(QWidget *pParent = nullptr);

    int GetTextLength() const override;
    void RemoveLeading(int nChars) override;
    void AppendAtEnd(const std::string &strBytes) override;

    // The bytes as the view shows them: Windows-1252, each CR LF, lone CR or lone LF one
    // line break.
    static QString ToViewText(const std::string &strBytes);

    // The whole text, line breaks as '\n'; setting it drops the selection.
    QString toPlainText() const;
    void setPlainText(const QString &str);
    QString Text(int nFrom, int nTo) const;

    // The selection runs from the anchor to the caret (Position); empty when they meet.
    int Anchor() const { return int(m_nAnchor); }
    int Position() const { return int(m_nPos); }
    int SelectionStart() const { return int(std::min(m_nAnchor, m_nPos)); }
    int SelectionEnd() const { return int(std::max(m_nAnchor, m_nPos)); }
    bool HasSelection() const { return m_nAnchor != m_nPos; }
    QString SelectedText() const;
    void SetSelection(int nAnchor, int nPosition);
    void SelectAll();
    void Copy();
    // Where the next (previous) match starts at or after (before) nFrom; -1 for none. A
    // match lies within a line, as a find field holds no line break.
    int FindMatch(const QString &strText, int nFrom, bool bBackward, Qt::CaseSensitivity cs) const;
    void EnsureCaretVisible() { ScrollTo(Position()); }
    // Scrolls as little as it takes to show the row of the position.
    void ScrollTo(int nPos);

    // Geometry in the viewport's coordinates, for hit tests, the find bar and accessibility.
    QRect CharacterRect(int nPos) const;
    int PositionAt(const QPoint &pt) const;
    int TopRow() const { return int(m_nTopRow); }
    int VisibleRows() const;
    const CLogText &LogText() const { return m_text; }

    QMenu *CreateContextMenu();
    CLogFindBar *FindBar() const { return m_pFindBar; }

protected:
    bool event(QEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void contextMenuEvent(QContextMenuEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void changeEvent(QEvent *pEvent) override;
    void focusInEvent(QFocusEvent *pEvent) override;
    void focusOutEvent(QFocusEvent *pEvent) override;
    void scrollContentsBy(int nDx, int nDy) override;
    // Tab is a character here, dropped like the others, as in a plain edit control: it
    // does not move the focus.
    bool focusNextPrevChild(bool) override { return false; }

private:
    static bool IsMainFrameAccelerator(const QKeyEvent *pEvent);
    static bool IsViewCommand(const QKeyEvent *pEvent);
    bool MoveCaret(const QKeyEvent *pEvent);
    void PlaceFindBar();
    void UpdateMetrics();
    void DrawCells(QPainter &painter, const QPointF &ptBaseline, const std::u16string &strCells);
    void Rewrap();
    void SyncScrollBar();
    void SetTopRow(int64_t nRow);
    void MoveSelection(int64_t nAnchor, int64_t nPos, bool bScroll = true);
    void ReplaceSelection(const std::u16string &str);
    void Replace(int64_t nFrom, int64_t nTo, const std::u16string &str);
    void UpdateRows(int64_t nFirst, int64_t nLast);
    int InkRightOf(size_t nCells) const;
    QRect InkedRect(int nTop, int nHeight) const;
    int64_t RowAtY(int nY) const;
    int RowY(int64_t nRow) const;
    int64_t WordStart(int64_t nPos) const;
    int64_t WordEnd(int64_t nPos) const;
    bool IsWordChar(int64_t nPos) const;
    void NotifyAccessibleCaret();

    CLogText m_text;
    int64_t m_nAnchor = 0;
    int64_t m_nPos = 0;
    int64_t m_nTopRow = 0;
    int m_nDesiredCell = -1; // the column Up and Down keep to
    qreal m_dCellWidth = 8;
    int m_nLineHeight = 16;
    int m_nAscent = 12;
    bool m_bSyncing = false;
    // A mouse selection: by characters, by words (after a double click) or by lines.
    enum class SelectBy
    {
        None,
        Chars,
        Words,
        Lines
    };
    SelectBy m_selectBy = SelectBy::None;
    int64_t m_nSelectFrom = 0, m_nSelectTo = 0; // the word or line first clicked
    qint64 m_nDoubleClickAt = -1;               // for a third click selecting the line
    CLogFindBar *m_pFindBar = nullptr;
    // Right of this edge the viewport shows only the base colour, so repaints for new rows
    // need not fill and send the blank width of a wide window.
    int m_nInkRight = INT_MAX;
    QRawFont m_rawFont;                 // the font's own glyphs, for rows it has them all for
    std::vector<quint32> m_glyphs;      // of the row being painted
    std::vector<QPointF> m_cellOrigins; // cell N's left edge, from the row's start
};
