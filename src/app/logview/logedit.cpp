#include "app/logview/logedit.h"

#include "app/logview/logfindbar.h"
#include "engine/cp1252.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>

CLogEdit::CLogEdit(QWidget *pParent) : QPlainTextEdit(pParent)
{
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Dropped text would be input by another road.
    setAcceptDrops(false);

    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(11);
    setFont(font);
    m_pFindBar = new CLogFindBar(this);
}

int CLogEdit::GetTextLength() const
{
    // characterCount() holds the paragraph separator after the last block as well.
    return document()->characterCount() - 1;
}

void CLogEdit::RemoveLeading(int nChars)
{
    QTextCursor cursor(document());
    cursor.setPosition(qMin(nChars, GetTextLength()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void CLogEdit::AppendAtEnd(const std::string &strBytes)
{
    // One insertion at the end for the whole batch, with a cursor of its own: only the
    // new lines are laid out, and the caret and scroll position are set once, after it,
    // instead of once before and once after (each costs a layout query and a repaint).
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToViewText(strBytes));
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString CLogEdit::ToViewText(const std::string &strBytes)
{
    const std::u16string u = DecodeCp1252(strBytes);
    QString str;
    str.reserve(static_cast<qsizetype>(u.size()));
    for (size_t i = 0; i < u.size(); ++i) {
        const char16_t ch = u[i];
        if (ch == u'\r') {
            if (i + 1 < u.size() && u[i + 1] == u'\n')
                ++i;
            str += QLatin1Char('\n');
        } else {
            str += QChar(ch);
        }
    }
    return str;
}

bool CLogEdit::IsMainFrameAccelerator(const QKeyEvent *pEvent)
{
    // The main window's accelerator keys: they belong to commands that have no handler,
    // so they must not reach the edit's own clipboard and undo handling either.
    const Qt::KeyboardModifiers mods =
        pEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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

bool CLogEdit::event(QEvent *pEvent)
{
    if (pEvent->type() == QEvent::ShortcutOverride &&
        (IsViewCommand(static_cast<QKeyEvent *>(pEvent)) ||
         IsMainFrameAccelerator(static_cast<QKeyEvent *>(pEvent)))) {
        // Claim the key so no shortcut fires; keyPressEvent then drops it.
        pEvent->accept();
        return true;
    }
    return QPlainTextEdit::event(pEvent);
}

void CLogEdit::keyPressEvent(QKeyEvent *pEvent)
{
    if (pEvent->matches(QKeySequence::Copy)) {
        copy();
        pEvent->accept();
        return;
    }
    if (pEvent->matches(QKeySequence::Find)) {
        PlaceFindBar();
        m_pFindBar->Open();
        pEvent->accept();
        return;
    }
    if (pEvent->matches(QKeySequence::FindNext) || pEvent->matches(QKeySequence::FindPrevious)) {
        m_pFindBar->FindNext(pEvent->matches(QKeySequence::FindPrevious));
        pEvent->accept();
        return;
    }
    if (pEvent->key() == Qt::Key_Escape && m_pFindBar->isVisible()) {
        m_pFindBar->Close();
        pEvent->accept();
        return;
    }
    if (IsMainFrameAccelerator(pEvent)) {
        pEvent->accept();
        return;
    }
    switch (pEvent->key()) {
    case Qt::Key_Delete:
        // A key, not a character: it removes the selection or the next character.
        QPlainTextEdit::keyPressEvent(pEvent);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // These arrive as characters and are dropped like any other, whatever text the
        // platform attaches to them.
        pEvent->accept();
        return;
    default:
        break;
    }
    if (!pEvent->text().isEmpty() && !pEvent->matches(QKeySequence::SelectAll)) {
        pEvent->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(pEvent);
}

void CLogEdit::inputMethodEvent(QInputMethodEvent *pEvent)
{
    // Composed characters are typed characters too.
    pEvent->accept();
}

void CLogEdit::mousePressEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() == Qt::MiddleButton) {
        pEvent->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(pEvent);
}

void CLogEdit::mouseReleaseEvent(QMouseEvent *pEvent)
{
    // The X11 selection paste would put text in without a key.
    if (pEvent->button() == Qt::MiddleButton) {
        pEvent->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(pEvent);
}

void CLogEdit::resizeEvent(QResizeEvent *pEvent)
{
    QPlainTextEdit::resizeEvent(pEvent);
    PlaceFindBar();
}

void CLogEdit::PlaceFindBar()
{
    // Over the text's top right corner, clear of the scroll bar.
    const QRect rcView = viewport()->geometry();
    const QSize size = m_pFindBar->sizeHint().boundedTo(rcView.size());
    m_pFindBar->setGeometry(QRect(QPoint(rcView.right() - size.width() - 4, rcView.top() + 4), size));
}
