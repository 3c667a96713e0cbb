/*
 * Searches the log view for the typed text and shows a hit as the view's selection. The buttons
 * and the keys caught in eventFilter lead to FindNext, which starts from that selection, so
 * repeated calls step from match to match with no position kept here. ShowFound marks the field
 * when nothing matched; editing the text clears the mark but does not search. The view is the
 * bar's parent and owns it, so m_pView stays valid while the bar exists.
 */
#include "app/logview/logfindbar.h"

#include "app/logview/logedit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

CLogFindBar::CLogFindBar(CLogEdit *pView)
    : QFrame(pView), m_pView(pView), m_pEdit(new QLineEdit(this)),
      m_pMatchCase(new QCheckBox(tr("Match case"), this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    m_pEdit->setPlaceholderText(tr("Find"));
    m_pEdit->setAccessibleName(tr("Find"));
    m_pEdit->setClearButtonEnabled(true);
    // The filter gets key presses before the field does.
    m_pEdit->installEventFilter(this);

    auto *pPrevious = new QToolButton(this);
    pPrevious->setArrowType(Qt::UpArrow);
    pPrevious->setToolTip(tr("Find previous (Shift+Enter)"));
    pPrevious->setAccessibleName(tr("Find previous"));
    auto *pNext = new QToolButton(this);
    pNext->setArrowType(Qt::DownArrow);
    pNext->setToolTip(tr("Find next (Enter)"));
    pNext->setAccessibleName(tr("Find next"));
    auto *pClose = new QToolButton(this);
    pClose->setText(QStringLiteral("\u2715"));
    pClose->setToolTip(tr("Close (Escape)"));
    pClose->setAccessibleName(tr("Close the find bar"));
    pClose->setAutoRaise(true);
    connect(pPrevious, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(pNext, &QToolButton::clicked, this, [this] { FindNext(false); });
    connect(pClose, &QToolButton::clicked, this, &CLogFindBar::Close);
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] { ShowFound(true); });

    auto *pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(4, 2, 2, 2);
    pLayout->setSpacing(2);
    pLayout->addWidget(m_pEdit);
    pLayout->addWidget(pPrevious);
    pLayout->addWidget(pNext);
    pLayout->addWidget(m_pMatchCase);
    pLayout->addWidget(pClose);
    // Hidden explicitly, or Qt would show the bar along with its parent view.
    hide();
}

void CLogFindBar::Open()
{
    adjustSize();
    show();
    // The viewport is a sibling inside the view; raising keeps the bar on top of it.
    raise();
    m_pEdit->setFocus(Qt::ShortcutFocusReason);
    m_pEdit->selectAll();
}

void CLogFindBar::Close()
{
    hide();
    m_pView->setFocus(Qt::OtherFocusReason);
}

bool CLogFindBar::FindNext(bool bBackward)
{
    // In "log log" with the first word selected, a forward search for "log" starts at 3 and finds
    // 4; a backward one starts at 0, finds nothing before it, and wraps to find 4 as well.
    const QString strText = m_pEdit->text();
    if (strText.isEmpty())
        return false;
    // Read at each search, so toggling the box takes effect with the next one.
    const Qt::CaseSensitivity cs = m_pMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // From the selection on; round the end (or the start) once, keeping the caret where it
    // was when there is no match anywhere.
    int nAt = m_pView->FindMatch(strText, bBackward ? m_pView->SelectionStart() : m_pView->SelectionEnd(),
                                 bBackward, cs);
    // One past the text length, so that no match start is ruled out. The wrapped search may land
    // on the current selection again when that is the only match, which still counts as found.
    if (nAt < 0)
        nAt = m_pView->FindMatch(strText, bBackward ? m_pView->GetTextLength() + 1 : 0, bBackward, cs);
    if (nAt >= 0)
        m_pView->SetSelection(nAt, nAt + int(strText.size()));
    ShowFound(nAt >= 0);
    return nAt >= 0;
}

void CLogFindBar::ShowFound(bool bFound)
{
    // A text that is nowhere in the log shows so in the field itself.
    m_pEdit->setStyleSheet(bFound ? QString() : QStringLiteral("QLineEdit { background: #ffd6d6; }"));
}

bool CLogFindBar::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pEdit && pEvent->type() == QEvent::KeyPress) {
        const auto *pKey = static_cast<QKeyEvent *>(pEvent);
        switch (pKey->key()) {
        case Qt::Key_Escape:
            Close();
            // True ends the key's handling here, so neither the field nor its parents act on it.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            FindNext(pKey->modifiers() & Qt::ShiftModifier);
            return true;
        case Qt::Key_F3:
            FindNext(pKey->modifiers() & Qt::ShiftModifier);
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(pWatched, pEvent);
}
