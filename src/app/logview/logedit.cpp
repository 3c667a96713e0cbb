/*
 * Shows a growing text as rows of equal-width cells in a scroll area and does its own painting,
 * selecting, searching and key handling. Positions are character offsets into m_text, which maps
 * them to lines, wrapped rows and cells; m_nAnchor and m_nPos hold the selection and m_nTopRow the
 * first row shown. Keys, mouse and menu end in MoveSelection or Replace, which set that state and
 * ask for a repaint of the rows concerned. Whatever changes the text, the wrapping or the row
 * count must call SyncScrollBar afterwards, which brings m_nTopRow back into range. Changes are
 * reported to assistive tools while QAccessible is active.
 */
#include "app/logview/logedit.h"

#include "app/logview/logeditaccessible.h"
#include "app/logview/logfindbar.h"
#include "app/widgets/bandedscrollbarstyle.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

// Blank pixels round the text, as a plain text edit leaves them.
constexpr int MARGIN = 4;
constexpr int TAB_CELLS = 8;

QString ToQString(const std::u16string &str)
{
    return QString::fromStdU16String(str);
}

std::u16string ToU16(const QString &str)
{
    return str.toStdU16String();
}

} // namespace

CLogEdit::CLogEdit(QWidget *pParent) : QAbstractScrollArea(pParent)
{
    InstallLogEditAccessible();
    // Rewrap fits the rows to the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // It repaints at every flush while lines arrive.
    auto *pBarStyle = new CBandedScrollBarStyle;
    pBarStyle->setParent(this); // deleted after the scroll bar, a child widget
    verticalScrollBar()->setStyle(pBarStyle);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Each key press arrives as its own event; with compression on, Qt may merge several into one
    // with a longer text.
    setAttribute(Qt::WA_KeyCompression, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    viewport()->setBackgroundRole(QPalette::Base);
    // Each paint covers its whole rectangle, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(false);

    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(11);
    setFont(font);
    // VisibleRows, Rewrap and the painting divide by the line height or the cell width, so both
    // must be set before any of them runs.
    UpdateMetrics();
    // PlaceFindBar uses this pointer unchecked from resizeEvent, so the bar must exist before the
    // first resize arrives.
    m_pFindBar = new CLogFindBar(this);
}

int CLogEdit::GetTextLength() const
{
    return int(m_text.Length());
}

// Cuts the oldest characters, at most the whole text, and takes what was lost off the anchor, the
// caret and the top row, so that the reader keeps seeing the same rows. An anchor or caret inside
// the cut part falls to 0.
void CLogEdit::RemoveLeading(int nChars)
{
    const int64_t nCut = std::clamp<int64_t>(nChars, 0, m_text.Length());
    if (nCut == 0)
        return;
    // Rows before the first one this leaves unchanged; below them nothing on screen moves.
    const int64_t nLine = m_text.LineOf(nCut);
    // A cut that ends exactly at a line's start leaves that line whole, so its first row is
    // already unchanged. A cut inside a line shortens it and may wrap it differently, so only the
    // rows after it count as unchanged. For a line on rows 10 to 12 this gives 10 in the first
    // case and 13 in the second.
    const int64_t nChanged =
        m_text.FirstRowOf(nLine) + (m_text.LineStart(nLine) == nCut ? 0 : m_text.RowsOf(nLine));
    const int64_t nRowsBefore = m_text.RowCount();
    // The event at the end needs the removed text, which can be read only before the cut.
    QString strRemoved;
    if (QAccessible::isActive())
        strRemoved = ToQString(m_text.Text(0, nCut));
    m_text.RemoveLeading(nCut);
    // Taken as a difference of row counts, because a line cut in the middle may lose rows as well.
    const int64_t nRowsGone = nRowsBefore - m_text.RowCount();
    m_nAnchor = std::max<int64_t>(0, m_nAnchor - nCut);
    m_nPos = std::max<int64_t>(0, m_nPos - nCut);
    // With 20 rows gone, a top row of 50 below the change becomes 30 and shows the same text, so
    // no repaint is needed. Otherwise rows on screen may have changed, and all of them are painted
    // again.
    if (m_nTopRow >= nChanged) {
        m_nTopRow -= nRowsGone;
    } else {
        m_nTopRow = std::max<int64_t>(0, m_nTopRow - nRowsGone);
        viewport()->update();
    }
    SyncScrollBar();
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent event(this, 0, strRemoved);
        QAccessible::updateAccessibility(&event);
    }
}

// Adds the converted bytes and puts the caret at the new end, which drops any selection and
// scrolls to the end from wherever the view was.
void CLogEdit::AppendAtEnd(const std::string &strBytes)
{
    const std::u16string str = LogViewText(strBytes);
    // The old length and rows are noted before Append and before the selection is overwritten; the
    // repaints and the accessibility event below need them.
    const int64_t nOldLength = m_text.Length();
    const int64_t nOldLastRow = m_text.RowCount() - 1;
    const int64_t nOldFromRow = m_text.RowOf(SelectionStart());
    const int64_t nOldToRow = m_text.RowOf(SelectionEnd());
    // False when the caret already stood at the end with nothing selected; then the insert event
    // is sent without a separate caret event.
    const bool bMoved = m_nAnchor != nOldLength || m_nPos != nOldLength;
    m_text.Append(str);
    // Caret to the end, then the end into view: the rows already drawn move up as pixels
    // and only the rows that lost the selection or the caret, the changed last row and the
    // new ones are painted.
    m_nAnchor = m_nPos = m_text.Length();
    m_nDesiredCell = -1;
    // Widens the bar's range before any scrolling, since a scroll bar clamps a value beyond its
    // maximum.
    SyncScrollBar();
    EnsureCaretVisible();
    UpdateRows(nOldFromRow - 1, nOldToRow);
    UpdateRows(nOldLastRow, m_text.RowCount() - 1);
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, int(nOldLength), ToQString(str));
        QAccessible::updateAccessibility(&event);
        if (bMoved)
            NotifyAccessibleCaret();
    }
}

QString CLogEdit::ToViewText(const std::string &strBytes)
{
    return ToQString(LogViewText(strBytes));
}

QString CLogEdit::toPlainText() const
{
    return ToQString(m_text.Text());
}

// Replaces the whole text and goes to its start, unlike AppendAtEnd, which follows the end.
void CLogEdit::setPlainText(const QString &str)
{
    m_text.Clear();
    m_text.Append(LogViewLines(ToU16(str)));
    m_nAnchor = m_nPos = 0;
    m_nTopRow = 0;
    m_nDesiredCell = -1;
    SyncScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, QString(), toPlainText());
        QAccessible::updateAccessibility(&event);
    }
}

QString CLogEdit::Text(int nFrom, int nTo) const
{
    return ToQString(m_text.Text(nFrom, nTo));
}

QString CLogEdit::SelectedText() const
{
    return Text(SelectionStart(), SelectionEnd());
}

void CLogEdit::SetSelection(int nAnchor, int nPosition)
{
    // Forgets the column kept for Up and Down, so the next vertical move starts from the new
    // caret.
    m_nDesiredCell = -1;
    MoveSelection(nAnchor, nPosition);
}

void CLogEdit::SelectAll()
{
    // The caret goes to the end of the text; false keeps the view from scrolling there after it.
    MoveSelection(0, m_text.Length(), false);
}

void CLogEdit::Copy()
{
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

// Searches line by line, so a match cannot span a line break, and returns the match's start or -1
// without wrapping round. Forward, a match may start at nFrom itself; backward, it must start
// before nFrom. In a first line "abab", a search for "ab" forward from 1 gives 2, and backward
// from 2 gives 0.
int CLogEdit::FindMatch(const QString &strText, int nFrom, bool bBackward, Qt::CaseSensitivity cs) const
{
    const qsizetype nSize = strText.size();
    if (nSize == 0)
        return -1;
    if (!bBackward) {
        for (int64_t nLine = m_text.LineOf(std::max(nFrom, 0)); nLine < m_text.LineCount(); ++nLine) {
            const std::u16string_view line = m_text.Line(nLine);
            const int64_t nStart = m_text.LineStart(nLine);
            // For the lines after the first one searched the difference is negative, and they are
            // searched from their beginning.
            const qsizetype nOffset = qsizetype(std::max<int64_t>(nFrom - nStart, 0));
            if (nOffset > qsizetype(line.size()))
                continue;
            const qsizetype nAt =
                QStringView(line.data(), qsizetype(line.size())).indexOf(strText, nOffset, cs);
            if (nAt >= 0)
                return int(nStart + nAt);
        }
        return -1;
    }
    // A match that starts before nFrom.
    if (nFrom <= 0)
        return -1;
    for (int64_t nLine = m_text.LineOf(nFrom - 1); nLine >= 0; --nLine) {
        const std::u16string_view line = m_text.Line(nLine);
        const int64_t nStart = m_text.LineStart(nLine);
        // The last start that lies before nFrom and still leaves room for the whole match. For a
        // line of 10 characters starting at 100, a text of 3 and nFrom 105, it is min(4, 7) = 4. A
        // line shorter than the text gives a negative number and must be skipped, as lastIndexOf
        // would count that from the line's end.
        const int64_t nLast = std::min<int64_t>(nFrom - 1 - nStart, int64_t(line.size()) - nSize);
        if (nLast < 0)
            continue;
        const qsizetype nAt =
            QStringView(line.data(), qsizetype(line.size())).lastIndexOf(strText, qsizetype(nLast), cs);
        if (nAt >= 0)
            return int(nStart + nAt);
    }
    return -1;
}

// Scrolls no further than needed: a row above the view becomes the first, a row below it the last
// whole one. With 20 visible rows and top row 0, row 25 makes 6 the top row.
void CLogEdit::ScrollTo(int nPos)
{
    const int64_t nRow = m_text.RowOf(nPos);
    const int nVisible = VisibleRows();
    if (nRow < m_nTopRow)
        SetTopRow(nRow);
    else if (nRow >= m_nTopRow + nVisible)
        SetTopRow(nRow - nVisible + 1);
}

// Gives the character's cells in viewport coordinates, which lie outside the viewport when its row
// is scrolled away. At a line's end there is no character, and one cell stands for the break.
QRect CLogEdit::CharacterRect(int nPos) const
{
    const int64_t nAt = std::clamp<int64_t>(nPos, 0, m_text.Length());
    const int nCell = m_text.CellOf(nAt);
    const int64_t nLine = m_text.LineOf(nAt);
    const int64_t nOffset = nAt - m_text.LineStart(nLine);
    const std::u16string_view line = m_text.Line(nLine);
    const int nWidth = nOffset < int64_t(line.size()) ? m_text.CellWidth(line[size_t(nOffset)], nCell) : 1;
    // Both edges are rounded from their cell numbers instead of rounding the width, so neighbours
    // meet without gaps. With cells 8.4 pixels wide, cell 1 runs from 12 to 21 and cell 2 starts
    // at 21.
    const int nX = MARGIN + int(std::lround(nCell * m_dCellWidth));
    const int nRight = MARGIN + int(std::lround((nCell + nWidth) * m_dCellWidth));
    return QRect(nX, RowY(m_text.RowOf(nAt)), nRight - nX, m_nLineHeight);
}

// A point above or below the text is taken to its first or last row, so a click in the empty area
// still yields a position.
int CLogEdit::PositionAt(const QPoint &pt) const
{
    const int64_t nRow = std::clamp<int64_t>(RowAtY(pt.y()), 0, m_text.RowCount() - 1);
    return int(m_text.PositionAt(nRow, (pt.x() - MARGIN) / m_dCellWidth));
}

// Counts whole rows only, and at least one, so paging moves even in a tiny view. A row cut off at
// the bottom is not counted, which is why UpdateRows and InkedRect reach further.
int CLogEdit::VisibleRows() const
{
    return std::max(1, (viewport()->height() - MARGIN) / m_nLineHeight);
}

// The caller owns the returned menu; contextMenuEvent deletes it after use. The items are enabled
// by the selection, clipboard and text of this moment, so a menu serves for one showing.
QMenu *CLogEdit::CreateContextMenu()
{
    // The items of a plain edit control's own menu; undo is never kept, so it stays grey.
    auto *pMenu = new QMenu(this);
    pMenu->addAction(tr("&Undo"))->setEnabled(false);
    pMenu->addAction(tr("&Redo"))->setEnabled(false);
    pMenu->addSeparator();
    // Copy must come first, because ReplaceSelection erases the text it takes.
    QAction *pCut = pMenu->addAction(tr("Cu&t"), this, [this] {
        Copy();
        ReplaceSelection({});
    });
    pCut->setEnabled(HasSelection());
    QAction *pCopy = pMenu->addAction(tr("&Copy"), this, &CLogEdit::Copy);
    pCopy->setShortcut(QKeySequence::Copy);
    pCopy->setEnabled(HasSelection());
    const QString strClip = QGuiApplication::clipboard()->text();
    // The clipboard is read again when the item is chosen; strClip only decides whether the item
    // is enabled.
    QAction *pPaste = pMenu->addAction(tr("&Paste"), this, [this] {
        ReplaceSelection(LogViewLines(ToU16(QGuiApplication::clipboard()->text())));
    });
    pPaste->setEnabled(!strClip.isEmpty());
    QAction *pDelete = pMenu->addAction(tr("Delete"), this, [this] { ReplaceSelection({}); });
    pDelete->setShortcut(QKeySequence::Delete);
    pDelete->setEnabled(HasSelection());
    pMenu->addSeparator();
    QAction *pAll = pMenu->addAction(tr("Select All"), this, &CLogEdit::SelectAll);
    pAll->setShortcut(QKeySequence::SelectAll);
    pAll->setEnabled(m_text.Length() > 0);
    // The keys are shown as hints; the view handles them itself.
    for (QAction *pAction : pMenu->actions())
        pAction->setShortcutContext(Qt::WidgetShortcut);
    return pMenu;
}

bool CLogEdit::IsMainFrameAccelerator(const QKeyEvent *pEvent)
{
    // The main window's accelerator keys: they belong to commands that have no handler,
    // so they must not reach the view's own clipboard handling either.
    const Qt::KeyboardModifiers mods =
        pEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The mask leaves out flags such as the keypad's, so Insert on the keypad counts too. The
    // comparisons are exact: Ctrl+C matches, Ctrl+Shift+C does not.
    switch (pEvent->key()) {
    case Qt::Key_N:
    case Qt::Key_O:
    case Qt::Key_S:
    case Qt::Key_Z:
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
        return mods == Qt::ControlModifier;
    case Qt::Key_Backspace:
        return mods == Qt::AltModifier;
    case Qt::Key_Delete:
        return mods == Qt::ShiftModifier;
    case Qt::Key_Insert:
        return mods == Qt::ControlModifier || mods == Qt::ShiftModifier;
    case Qt::Key_F6:
        return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    default:
        return false;
    }
}

bool CLogEdit::IsViewCommand(const QKeyEvent *pEvent)
{
    // Copy takes Ctrl+C and Ctrl+Insert back from the accelerators: the view's own
    // commands, not the window's.
    return pEvent->matches(QKeySequence::Copy) || pEvent->matches(QKeySequence::Find) ||
           pEvent->matches(QKeySequence::FindNext) || pEvent->matches(QKeySequence::FindPrevious);
}

// Qt sends ShortcutOverride to the focus widget before it tries any shortcut; an accepted one
// comes back as an ordinary key press.
bool CLogEdit::event(QEvent *pEvent)
{
    if (pEvent->type() == QEvent::ShortcutOverride) {
        auto *pKey = static_cast<QKeyEvent *>(pEvent);
        // Plain typing is claimed too, although it changes nothing here, so that a shortcut on a
        // single letter does not fire from it.
        const bool bTyped = !pKey->text().isEmpty() && pKey->text().at(0).isPrint() &&
                            !(pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (IsViewCommand(pKey) || IsMainFrameAccelerator(pKey) || bTyped ||
            pKey->matches(QKeySequence::SelectAll) || pKey->matches(QKeySequence::Delete) ||
            pKey->matches(QKeySequence::DeleteEndOfWord)) {
            // Claim the key so no shortcut fires; keyPressEvent then handles or drops it.
            pEvent->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(pEvent);
}

// The order of the tests matters. Copy comes before IsMainFrameAccelerator, which also matches
// Ctrl+C and would drop it; Shift+Delete is dropped there before the deleting keys are looked at.
// The event counts as accepted from the start, and only a key that nothing here wants is handed on
// at the end.
void CLogEdit::keyPressEvent(QKeyEvent *pEvent)
{
    pEvent->accept();
    if (pEvent->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (pEvent->matches(QKeySequence::Find)) {
        PlaceFindBar();
        m_pFindBar->Open();
        return;
    }
    if (pEvent->matches(QKeySequence::FindNext) || pEvent->matches(QKeySequence::FindPrevious)) {
        m_pFindBar->FindNext(pEvent->matches(QKeySequence::FindPrevious));
        return;
    }
    // Escape has this meaning only while the find bar is open; otherwise it goes on through the
    // tests below.
    if (pEvent->key() == Qt::Key_Escape && m_pFindBar->isVisible()) {
        m_pFindBar->Close();
        return;
    }
    if (IsMainFrameAccelerator(pEvent))
        return;
    if (pEvent->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    // A key, not a character: Delete removes the selection or the next character, as in a
    // plain edit control.
    if (pEvent->matches(QKeySequence::Delete)) {
        if (HasSelection())
            ReplaceSelection({});
        else if (m_nPos < m_text.Length())
            Replace(m_nPos, m_nPos + 1, {});
        return;
    }
    // With the caret not on a word character WordEnd returns the caret itself, and Replace does
    // nothing with an empty range.
    if (pEvent->matches(QKeySequence::DeleteEndOfWord)) {
        if (HasSelection())
            ReplaceSelection({});
        else
            Replace(m_nPos, WordEnd(m_nPos), {});
        return;
    }
    if (MoveCaret(pEvent))
        return;
    switch (pEvent->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // These arrive as characters and are dropped like any other, whatever text the
        // platform attaches to them.
        return;
    default:
        break;
    }
    if (!pEvent->text().isEmpty())
        return;
    // Takes back the accept from the top, so that Qt offers the key to the parent widget.
    pEvent->ignore();
}

// Finds the key in a table that pairs each plain movement with its selecting twin, and returns
// false when it is in neither column. A selecting key keeps the anchor and moves only the caret; a
// plain one moves both.
bool CLogEdit::MoveCaret(const QKeyEvent *pEvent)
{
    using K = QKeySequence;
    struct Move
    {
        K::StandardKey move, select;
        int nKind;
    };
    enum
    {
        Prev,
        Next,
        PrevWord,
        NextWord,
        Up,
        Down,
        PageUp,
        PageDown,
        Home,
        End,
        Start,
        Finish
    };
    static const Move moves[] = {
        {K::MoveToPreviousChar, K::SelectPreviousChar, Prev},
        {K::MoveToNextChar, K::SelectNextChar, Next},
        {K::MoveToPreviousWord, K::SelectPreviousWord, PrevWord},
        {K::MoveToNextWord, K::SelectNextWord, NextWord},
        {K::MoveToPreviousLine, K::SelectPreviousLine, Up},
        {K::MoveToNextLine, K::SelectNextLine, Down},
        {K::MoveToPreviousPage, K::SelectPreviousPage, PageUp},
        {K::MoveToNextPage, K::SelectNextPage, PageDown},
        {K::MoveToStartOfLine, K::SelectStartOfLine, Home},
        {K::MoveToEndOfLine, K::SelectEndOfLine, End},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, Start},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, Finish},
    };
    const Move *pMove = nullptr;
    bool bSelect = false;
    for (const Move &move : moves) {
        if (pEvent->matches(move.move) || pEvent->matches(move.select)) {
            pMove = &move;
            bSelect = pEvent->matches(move.select);
            break;
        }
    }
    if (!pMove)
        return false;

    const int64_t nRow = m_text.RowOf(m_nPos);
    // A row's nFrom and nTo count from the start of its line, so LineStart is added to get a
    // position in the text.
    const auto rowStart = [this](int64_t nR) {
        const CLogText::Row row = m_text.RowAt(nR);
        return m_text.LineStart(row.nLine) + row.nFrom;
    };
    // For a row that holds characters 0 to 80 of a line of 100, End goes to 79, since 80 is
    // already drawn at the start of the next row.
    const auto rowEnd = [this](int64_t nR) {
        const CLogText::Row row = m_text.RowAt(nR);
        const int64_t nEnd = m_text.LineStart(row.nLine) + row.nTo;
        // The end of a row that wraps is the next row's start; stay before it.
        return row.nTo < int64_t(m_text.Line(row.nLine).size()) ? nEnd - 1 : nEnd;
    };
    // The first vertical move notes the caret's cell and later ones aim at it again, so a caret
    // that left cell 30 for a row of 5 characters returns to cell 30 on the next long row. A
    // target before the first row gives the start of the text, one after the last row its end.
    const auto toRow = [&](int64_t nTarget) {
        if (m_nDesiredCell < 0)
            m_nDesiredCell = m_text.CellOf(m_nPos);
        if (nTarget < 0)
            return int64_t(0);
        if (nTarget >= m_text.RowCount())
            return m_text.Length();
        return m_text.PositionAt(nTarget, m_nDesiredCell);
    };
    int64_t nNew = m_nPos;
    // A plain Left or Right with a selection goes to the selection's start or end instead of one
    // character on from the caret.
    const bool bCollapse = !bSelect && HasSelection();
    switch (pMove->nKind) {
    case Prev:
        nNew = bCollapse ? SelectionStart() : std::max<int64_t>(0, m_nPos - 1);
        break;
    case Next:
        nNew = bCollapse ? SelectionEnd() : std::min(m_text.Length(), m_nPos + 1);
        break;
    // Goes back over marks and blanks, then to the start of the word before them. In "foo, bar"
    // from 5 it passes the blank and the comma to 3, and WordStart(2) gives 0.
    case PrevWord: {
        nNew = m_nPos;
        while (nNew > 0 && !IsWordChar(nNew - 1))
            --nNew;
        nNew = nNew > 0 ? WordStart(nNew - 1) : 0;
        break;
    }
    // Leaves the current word, if any, then skips to the next one: in "foo, bar" from 0 it goes to
    // 3 and on to 5. Line breaks are skipped like marks.
    case NextWord: {
        nNew = m_nPos;
        if (IsWordChar(nNew))
            nNew = WordEnd(nNew);
        while (nNew < m_text.Length() && !IsWordChar(nNew))
            ++nNew;
        break;
    }
    case Up:
        nNew = toRow(nRow - 1);
        break;
    case Down:
        nNew = toRow(nRow + 1);
        break;
    // Limited to row 0, so that the caret keeps its column there; a negative row would send it to
    // the start of the text.
    case PageUp:
        nNew = toRow(std::max<int64_t>(0, nRow - VisibleRows()));
        break;
    case PageDown:
        nNew = toRow(std::min(m_text.RowCount() - 1, nRow + VisibleRows()));
        break;
    case Home:
        nNew = rowStart(nRow);
        break;
    case End:
        nNew = rowEnd(nRow);
        break;
    case Start:
        nNew = 0;
        break;
    case Finish:
        nNew = m_text.Length();
        break;
    default:
        break;
    }
    const int nKeep = m_nDesiredCell;
    MoveSelection(bSelect ? m_nAnchor : nNew, nNew);
    const bool bVertical =
        pMove->nKind == Up || pMove->nKind == Down || pMove->nKind == PageUp || pMove->nKind == PageDown;
    // Only a vertical move keeps the column it aims at; after any other, the next Up or Down
    // measures anew.
    m_nDesiredCell = bVertical ? nKeep : -1;
    return true;
}

void CLogEdit::mousePressEvent(QMouseEvent *pEvent)
{
    // The middle button would paste the X11 selection: text in without a key.
    if (pEvent->button() != Qt::LeftButton) {
        pEvent->accept();
        return;
    }
    const int64_t nAt = PositionAt(pEvent->position().toPoint());
    m_nDesiredCell = -1;
    // Qt delivers the third click as an ordinary press, so it is known by its time: after a double
    // click at 1000 ms and with an interval of 400, a press at 1300 selects the line and one at
    // 1400 does not. Clearing the time below keeps a fourth click from counting as another third.
    const bool bTriple =
        m_nDoubleClickAt >= 0 && qint64(pEvent->timestamp()) - m_nDoubleClickAt <
                                     QGuiApplication::styleHints()->mouseDoubleClickInterval();
    m_nDoubleClickAt = -1;
    if (bTriple) {
        const int64_t nLine = m_text.LineOf(nAt);
        m_selectBy = SelectBy::Lines;
        m_nSelectFrom = m_text.LineStart(nLine);
        m_nSelectTo = m_nSelectFrom + int64_t(m_text.Line(nLine).size());
        MoveSelection(m_nSelectFrom, m_nSelectTo);
    } else if (pEvent->modifiers() & Qt::ShiftModifier) {
        m_selectBy = SelectBy::Chars;
        MoveSelection(m_nAnchor, nAt);
    } else {
        m_selectBy = SelectBy::Chars;
        MoveSelection(nAt, nAt);
    }
    pEvent->accept();
}

void CLogEdit::mouseMoveEvent(QMouseEvent *pEvent)
{
    // A drag counts only when a left press or double click here has set the unit to select by; the
    // release sets it back to None.
    if (m_selectBy == SelectBy::None || !(pEvent->buttons() & Qt::LeftButton))
        return;
    const QPoint pt = pEvent->position().toPoint();
    // Dragging beyond the top or the bottom scrolls a row at each move.
    if (pt.y() < 0)
        SetTopRow(m_nTopRow - 1);
    else if (pt.y() >= viewport()->height())
        SetTopRow(m_nTopRow + 1);
    // Read after the scrolling, so that it belongs to the rows now shown. The false in the calls
    // below keeps MoveSelection from scrolling once more.
    const int64_t nAt = PositionAt(pt);
    switch (m_selectBy) {
    case SelectBy::Chars:
        MoveSelection(m_nAnchor, nAt, false);
        break;
    // The word first clicked stays selected whichever way the drag goes, because the anchor
    // changes to its far end. With that word at 10 to 15, dragging back into a word at 2 to 6
    // selects 2 to 15, and dragging on into one at 20 to 24 selects 10 to 24. Lines work the same
    // way below.
    case SelectBy::Words:
        if (nAt < m_nSelectFrom)
            MoveSelection(m_nSelectTo, WordStart(nAt), false);
        else
            MoveSelection(m_nSelectFrom, std::max(m_nSelectTo, WordEnd(nAt)), false);
        break;
    case SelectBy::Lines: {
        const int64_t nLine = m_text.LineOf(nAt);
        if (nAt < m_nSelectFrom)
            MoveSelection(m_nSelectTo, m_text.LineStart(nLine), false);
        else
            MoveSelection(m_nSelectFrom, m_text.LineStart(nLine) + int64_t(m_text.Line(nLine).size()), false);
        break;
    }
    case SelectBy::None:
        break;
    }
    pEvent->accept();
}

void CLogEdit::mouseReleaseEvent(QMouseEvent *pEvent)
{
    pEvent->accept();
    if (pEvent->button() != Qt::LeftButton)
        return;
    m_selectBy = SelectBy::None;
    QClipboard *pClipboard = QGuiApplication::clipboard();
    // Platforms with a separate mouse selection, such as X11, get the text there for pasting with
    // the middle button; the ordinary clipboard is left alone.
    if (HasSelection() && pClipboard->supportsSelection())
        pClipboard->setText(SelectedText(), QClipboard::Selection);
}

void CLogEdit::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    pEvent->accept();
    if (pEvent->button() != Qt::LeftButton)
        return;
    const int64_t nAt = PositionAt(pEvent->position().toPoint());
    m_nSelectFrom = WordStart(nAt);
    m_nSelectTo = WordEnd(nAt);
    // Outside a word both ends equal nAt and nothing would be selected, so the single character is
    // taken, unless it is a line break.
    if (m_nSelectFrom == m_nSelectTo && nAt < m_text.Length() && m_text.Text(nAt, nAt + 1) != u"\n")
        m_nSelectTo = nAt + 1; // a mark of its own
    m_selectBy = SelectBy::Words;
    // mousePressEvent compares the next press with this time to recognise a triple click.
    m_nDoubleClickAt = qint64(pEvent->timestamp());
    MoveSelection(m_nSelectFrom, m_nSelectTo);
}

void CLogEdit::contextMenuEvent(QContextMenuEvent *pEvent)
{
    std::unique_ptr<QMenu> pMenu(CreateContextMenu());
    pMenu->exec(pEvent->globalPos());
}

// Paints just the rows that touch the update rectangle, each with its selection behind the text,
// and the caret last so that nothing covers it.
void CLogEdit::paintEvent(QPaintEvent *pEvent)
{
    QPainter painter(viewport());
    const QRect rc = pEvent->rect();
    const QPalette &pal = palette();
    painter.fillRect(rc, pal.brush(QPalette::Base));
    painter.setFont(font());
    // The row above the first shows in the top margin: the text is one strip that moves
    // as a whole when it scrolls.
    const int64_t nFirst = std::max<int64_t>(RowAtY(rc.top()), 0);
    const int64_t nLast = std::min<int64_t>(RowAtY(rc.bottom()), m_text.RowCount() - 1);
    const int64_t nSelFrom = SelectionStart();
    const int64_t nSelTo = SelectionEnd();
    size_t nMostCells = 0;
    for (int64_t nRow = nFirst; nRow <= nLast; ++nRow) {
        const CLogText::Row row = m_text.RowAt(nRow);
        const int64_t nLineStart = m_text.LineStart(row.nLine);
        const int64_t nRowFrom = nLineStart + row.nFrom;
        const int64_t nRowTo = nLineStart + row.nTo;
        const bool bLastOfLine = row.nTo == int64_t(m_text.Line(row.nLine).size());
        const std::u16string strCells = m_text.RowCells(nRow);
        nMostCells = std::max(nMostCells, strCells.size());
        const int nY = RowY(nRow);
        // At the end of a wrapped row CellOf would answer for the start of the next row, so the
        // row's own width is used there.
        const auto cellAt = [&](int64_t nPos) {
            return nPos >= nRowTo ? int(strCells.size()) : m_text.CellOf(nPos);
        };
        QRectF rcSelected;
        const int64_t nA = std::max(nSelFrom, nRowFrom);
        const int64_t nB = std::min(nSelTo, nRowTo);
        // A selected line break shows as one selected cell at the line's end.
        const bool bBreak = bLastOfLine && nSelFrom <= nRowTo && nSelTo > nRowTo;
        // For a line "abc" at 10 and a selection from 11 to 14, nB is 13 and the break is
        // included: cells 1 to 3 plus one more, so the highlight covers cells 1 up to 4. On an
        // empty line the break alone makes the highlight.
        if (nA < nB || bBreak) {
            const int nCellA = nA < nB ? cellAt(nA) : int(strCells.size());
            const int nCellB = (nA < nB ? cellAt(nB) : int(strCells.size())) + (bBreak ? 1 : 0);
            rcSelected =
                QRectF(MARGIN + nCellA * m_dCellWidth, nY, (nCellB - nCellA) * m_dCellWidth, m_nLineHeight);
            painter.fillRect(rcSelected, pal.brush(QPalette::Highlight));
        }
        const QPointF ptBaseline(MARGIN, nY + m_nAscent);
        painter.setPen(pal.color(QPalette::Text));
        DrawCells(painter, ptBaseline, strCells);
        if (!rcSelected.isEmpty()) {
            // The whole row is drawn a second time, clipped to the selection, so a glyph that
            // straddles the edge changes colour exactly there.
            painter.save();
            painter.setClipRect(rcSelected);
            painter.setPen(pal.color(QPalette::HighlightedText));
            DrawCells(painter, ptBaseline, strCells);
            painter.restore();
        }
    }
    // What may now hold more than the base colour: all of it was painted anew, or the
    // painted rows add to what was there.
    const int nPainted = nFirst <= nLast ? InkRightOf(nMostCells) : 0;
    // m_nInkRight limits the area that SetTopRow moves and UpdateRows repaints. It may shrink only
    // when this paint covered all the old ink; after a partial paint wider rows may still stand
    // elsewhere, so it can only grow.
    const QRect rcOld(0, 0, std::min(m_nInkRight, viewport()->width()), viewport()->height());
    m_nInkRight = (QRegion(rcOld) - pEvent->region()).isEmpty() ? nPainted : std::max(m_nInkRight, nPainted);
    if (hasFocus()) {
        const int64_t nCaretRow = m_text.RowOf(m_nPos);
        if (nCaretRow >= nFirst && nCaretRow <= nLast) {
            const qreal dX = MARGIN + m_text.CellOf(m_nPos) * m_dCellWidth;
            painter.fillRect(QRectF(dX, RowY(nCaretRow), 1, m_nLineHeight), pal.color(QPalette::Text));
        }
    }
}

// Draws one row from its baseline, by glyph numbers if the font has them all, else as laid-out
// text.
void CLogEdit::DrawCells(QPainter &painter, const QPointF &ptBaseline, const std::u16string &strCells)
{
    // Each character has its glyph in its cell, so the font's own glyphs are placed there
    // directly; laying the row out as text would shape it anew at every paint. A character
    // the font lacks leaves the row to the text layout, which finds it in another font.
    const int nCells = int(strCells.size());
    m_glyphs.resize(strCells.size());
    int nGlyphs = nCells;
    // Glyph 0 stands for a character the font lacks, and a count other than nCells means that
    // characters and cells no longer pair up. Either one leads to drawText.
    if (m_rawFont.isValid() && nCells > 0 &&
        m_rawFont.glyphIndexesForChars(reinterpret_cast<const QChar *>(strCells.data()), nCells,
                                       m_glyphs.data(), &nGlyphs) &&
        nGlyphs == nCells && std::find(m_glyphs.begin(), m_glyphs.end(), 0u) == m_glyphs.end()) {
        // The origins depend only on the cell number and the cell width, so they are kept between
        // rows and grow to the longest one; UpdateMetrics empties them when the width may have
        // changed.
        while (int(m_cellOrigins.size()) < nCells)
            m_cellOrigins.emplace_back(int(m_cellOrigins.size()) * m_dCellWidth, 0);
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        // setRawData keeps pointers and copies nothing, so neither array may be resized before
        // drawGlyphRun is done.
        run.setRawData(m_glyphs.data(), m_cellOrigins.data(), nCells);
        painter.drawGlyphRun(ptBaseline, run);
        return;
    }
    painter.drawText(ptBaseline, ToQString(strCells));
}

void CLogEdit::resizeEvent(QResizeEvent *pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    Rewrap();
    PlaceFindBar();
}

void CLogEdit::changeEvent(QEvent *pEvent)
{
    QAbstractScrollArea::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange) {
        // The new cell width must be known before Rewrap works out the columns from it.
        UpdateMetrics();
        Rewrap();
    } else if (pEvent->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void CLogEdit::focusInEvent(QFocusEvent *pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    // The caret is drawn only with the focus, so its row is painted again when the focus comes
    // and, below, when it goes.
    const int64_t nRow = m_text.RowOf(m_nPos);
    UpdateRows(nRow, nRow);
}

void CLogEdit::focusOutEvent(QFocusEvent *pEvent)
{
    QAbstractScrollArea::focusOutEvent(pEvent);
    const int64_t nRow = m_text.RowOf(m_nPos);
    UpdateRows(nRow, nRow);
}

// The scroll area calls this when the bar's value changes. While m_bSyncing is set the change
// comes from the view itself and m_nTopRow is already right.
void CLogEdit::scrollContentsBy(int, int)
{
    if (!m_bSyncing)
        SetTopRow(verticalScrollBar()->value());
}

void CLogEdit::PlaceFindBar()
{
    // Over the text's top right corner, clear of the scroll bar.
    const QRect rcView = viewport()->geometry();
    // In a view smaller than the bar's preferred size, the bar shrinks to fit.
    const QSize size = m_pFindBar->sizeHint().boundedTo(rcView.size());
    m_pFindBar->setGeometry(QRect(QPoint(rcView.right() - size.width() - 4, rcView.top() + 4), size));
}

void CLogEdit::UpdateMetrics()
{
    const QFontMetricsF fm(font());
    // An average over many letters, so rounding in the advance of one does not add up.
    m_dCellWidth = std::max<qreal>(1, fm.horizontalAdvance(QString(64, QLatin1Char('M'))) / 64);
    // Rounded up to whole pixels because SetTopRow moves the picture by multiples of it, and at
    // least 1 because it is a divisor.
    m_nLineHeight = std::max(1, int(std::ceil(fm.height())));
    m_nAscent = int(std::ceil(fm.ascent()));
    m_rawFont = QRawFont::fromFont(font());
    m_cellOrigins.clear();
}

// Fits the wrapping to the present width and cell size, with at least one column however narrow
// the view is.
void CLogEdit::Rewrap()
{
    const int nColumns = std::max(1, int((viewport()->width() - 2 * MARGIN) / m_dCellWidth));
    // Decided before SetWrap changes the row count. A view at row 0 does not count as showing the
    // end, so a text that fits entirely stays at its top.
    const bool bAtEnd = m_nTopRow > 0 && m_nTopRow >= m_text.RowCount() - VisibleRows();
    // The top row is remembered as a position in the text, since row numbers mean something else
    // after SetWrap.
    const CLogText::Row top = m_text.RowAt(m_nTopRow);
    const int64_t nTopPos = m_text.LineStart(top.nLine) + top.nFrom;
    m_text.SetWrap(nColumns, TAB_CELLS);
    // The first row shown stays first; a view that showed the end keeps showing it.
    m_nTopRow = bAtEnd ? m_text.RowCount() : m_text.RowOf(nTopPos);
    // At the end m_nTopRow was set past the last possible value, and this clamps it: 100 rows with
    // 20 visible turn 100 into 80.
    SyncScrollBar();
    viewport()->update();
}

// Brings the top row and the scroll bar in line with the present row count and height; 100 rows
// with 20 visible allow top rows 0 to 80.
void CLogEdit::SyncScrollBar()
{
    QScrollBar *pBar = verticalScrollBar();
    const int nVisible = VisibleRows();
    const int64_t nMax = std::max<int64_t>(0, m_text.RowCount() - nVisible);
    m_nTopRow = std::clamp<int64_t>(m_nTopRow, 0, nMax);
    // setRange and setValue can call scrollContentsBy at once, which would take a half-updated
    // value for the user's scrolling.
    m_bSyncing = true;
    pBar->setRange(0, int(std::min<int64_t>(nMax, INT_MAX)));
    pBar->setPageStep(nVisible);
    pBar->setSingleStep(1);
    pBar->setValue(int(m_nTopRow));
    m_bSyncing = false;
}

void CLogEdit::SetTopRow(int64_t nRow)
{
    nRow = std::clamp<int64_t>(nRow, 0, std::max<int64_t>(0, m_text.RowCount() - VisibleRows()));
    const int64_t nDelta = nRow - m_nTopRow;
    if (nDelta == 0)
        return;
    m_nTopRow = nRow;
    // The rows still on screen move as pixels; only those that come in are painted.
    const QRect rcInked = InkedRect(0, viewport()->height());
    // Going down 3 rows of 18 pixels shifts the picture by -54. After a jump of more than a page
    // no row stays on screen, so all is painted again. The rectangle leaves out the blank part on
    // the right, which looks the same before and after.
    if (std::abs(nDelta) <= VisibleRows())
        viewport()->scroll(0, int(-nDelta * m_nLineHeight), rcInked);
    else
        viewport()->update(rcInked);
    m_bSyncing = true;
    verticalScrollBar()->setValue(int(m_nTopRow));
    m_bSyncing = false;
}

// Sets anchor and caret, clamped to the text, and repaints only the rows between the old and the
// new state. The anchor may lie after the caret. Callers look after m_nDesiredCell themselves.
void CLogEdit::MoveSelection(int64_t nAnchor, int64_t nPos, bool bScroll)
{
    nAnchor = std::clamp<int64_t>(nAnchor, 0, m_text.Length());
    nPos = std::clamp<int64_t>(nPos, 0, m_text.Length());
    const int64_t nOldFrom = SelectionStart(), nOldTo = SelectionEnd(), nOldPos = m_nPos;
    const bool bChanged = nAnchor != m_nAnchor || nPos != m_nPos;
    m_nAnchor = nAnchor;
    m_nPos = nPos;
    // Done even if nothing changed, so a key that leaves the caret in place still brings it back
    // into view.
    if (bScroll)
        EnsureCaretVisible();
    if (!bChanged)
        return;
    const int64_t nNewFrom = SelectionStart(), nNewTo = SelectionEnd();
    // Repaint what changed: one end of the selection when the other stayed, else both.
    int64_t nFrom = std::min({nOldFrom, nNewFrom, nOldPos, nPos});
    int64_t nTo = std::max({nOldTo, nNewTo, nOldPos, nPos});
    // With the anchor at 10 and the caret going from 20 to 25 the start stays, so only the rows of
    // 20 to 25 are painted. The caret's old and new places are included in each case.
    if (nOldFrom == nNewFrom)
        nFrom = std::min({nOldTo, nNewTo, nOldPos, nPos});
    else if (nOldTo == nNewTo)
        nTo = std::max({nOldFrom, nNewFrom, nOldPos, nPos});
    // A selection that reached a line's end also painted its break on the row before.
    UpdateRows(m_text.RowOf(nFrom) - 1, m_text.RowOf(nTo));
    NotifyAccessibleCaret();
}

void CLogEdit::ReplaceSelection(const std::u16string &str)
{
    Replace(SelectionStart(), SelectionEnd(), str);
}

// The editing keys and the menu's Cut, Paste and Delete all end here. The caret lands after the
// inserted text with nothing selected, and the whole view is repainted because the rows below may
// have moved.
void CLogEdit::Replace(int64_t nFrom, int64_t nTo, const std::u16string &str)
{
    if (nFrom == nTo && str.empty())
        return;
    QString strOld;
    if (QAccessible::isActive())
        strOld = ToQString(m_text.Text(nFrom, nTo));
    m_text.Replace(nFrom, nTo, str);
    const int64_t nAfter = nFrom + int64_t(str.size());
    m_nAnchor = m_nPos = nAfter;
    m_nDesiredCell = -1;
    SyncScrollBar();
    EnsureCaretVisible();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, int(nFrom), strOld, ToQString(str));
        QAccessible::updateAccessibility(&event);
        NotifyAccessibleCaret();
    }
}

// Takes rows in any range, even wholly off screen, and cuts them to the view plus the row above,
// which shows in the top margin, and a little beyond the bottom.
void CLogEdit::UpdateRows(int64_t nFirst, int64_t nLast)
{
    const int nVisible = VisibleRows() + 1;
    nFirst = std::max(nFirst, m_nTopRow - 1);
    nLast = std::min<int64_t>(nLast, m_nTopRow + nVisible);
    if (nFirst > nLast)
        return;
    viewport()->update(InkedRect(RowY(nFirst), int(nLast - nFirst + 1) * m_nLineHeight));
}

// For 80 cells of 8 pixels this is 4 + 81 * 8 + 2 = 654.
int CLogEdit::InkRightOf(size_t nCells) const
{
    // A selected line break takes one cell more, the caret a pixel; a glyph may overhang.
    return MARGIN + int(std::ceil(double(nCells + 1) * m_dCellWidth)) + 2;
}

// The width must cover both the rows due on screen and what is still painted from before, which
// may be wider than any of them; hence the larger of the two.
QRect CLogEdit::InkedRect(int nTop, int nHeight) const
{
    size_t nCells = 0;
    const int64_t nLast = std::min<int64_t>(m_nTopRow + VisibleRows(), m_text.RowCount() - 1);
    for (int64_t nRow = std::max<int64_t>(m_nTopRow - 1, 0); nRow <= nLast; ++nRow)
        nCells = std::max(nCells, m_text.RowCells(nRow).size());
    const int nRight = std::max(m_nInkRight, InkRightOf(nCells));
    return QRect(0, nTop, std::min(nRight, viewport()->width()), nHeight);
}

// Rounds down rather than towards zero, so the margin belongs to the row above: with rows of 18
// pixels, y = 0 gives the row before the top one. The result may lie outside the text, and callers
// clamp it.
int64_t CLogEdit::RowAtY(int nY) const
{
    return m_nTopRow + int64_t(std::floor(double(nY - MARGIN) / m_nLineHeight));
}

int CLogEdit::RowY(int64_t nRow) const
{
    return MARGIN + int(nRow - m_nTopRow) * m_nLineHeight;
}

// False for a line break and for positions outside the text, which is what stops the loops in
// WordStart and WordEnd at line ends.
bool CLogEdit::IsWordChar(int64_t nPos) const
{
    if (nPos < 0 || nPos >= m_text.Length())
        return false;
    const int64_t nLine = m_text.LineOf(nPos);
    const int64_t nOffset = nPos - m_text.LineStart(nLine);
    const std::u16string_view line = m_text.Line(nLine);
    if (nOffset >= int64_t(line.size()))
        return false;
    const QChar ch(line[size_t(nOffset)]);
    return ch.isLetterOrNumber() || ch == QLatin1Char('_');
}

// Returns nPos itself when no word character stands there, as WordEnd does, so the two together
// give an empty range.
int64_t CLogEdit::WordStart(int64_t nPos) const
{
    if (!IsWordChar(nPos))
        return nPos;
    while (nPos > 0 && IsWordChar(nPos - 1))
        --nPos;
    return nPos;
}

int64_t CLogEdit::WordEnd(int64_t nPos) const
{
    while (IsWordChar(nPos))
        ++nPos;
    return nPos;
}

// Sends one event for the present state: the selection if there is one, else the bare caret.
void CLogEdit::NotifyAccessibleCaret()
{
    if (!QAccessible::isActive())
        return;
    if (HasSelection()) {
        QAccessibleTextSelectionEvent event(this, SelectionStart(), SelectionEnd());
        event.setCursorPosition(Position());
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, Position());
        QAccessible::updateAccessibility(&event);
    }
}
