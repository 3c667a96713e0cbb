/*
 * Serves assistive technology by passing questions about the log text to the CLogEdit it was built
 * for, and changes of selection or caret back to it. It keeps no text, selection or caret of its
 * own, so an answer reflects the view as it stands at the call. Offsets count characters of the
 * view's text; points and rectangles are translated between screen and viewport coordinates.
 * InstallLogEditAccessible registers the factory through which Qt creates these objects.
 */
#include "app/logview/logeditaccessible.h"

#include "app/logview/logedit.h"

#include <QWidget>

CLogEditAccessible::CLogEditAccessible(CLogEdit *pView) : QAccessibleWidget(pView, QAccessible::EditableText)
{
}

CLogEdit *CLogEditAccessible::View() const
{
    return static_cast<CLogEdit *>(widget());
}

void *CLogEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The text interface is a second base class, so the cast shifts the pointer to that part; a
    // plain this turned into void * would point at the wrong one.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State CLogEditAccessible::state() const
{
    QAccessible::State st = QAccessibleWidget::state();
    st.editable = true;
    st.multiLine = true;
    st.selectableText = true;
    return st;
}

QString CLogEditAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return View()->toPlainText();
    return QAccessibleWidget::text(t);
}

void CLogEditAccessible::selection(int nIndex, int *pStart, int *pEnd) const
{
    *pStart = *pEnd = 0;
    if (nIndex == 0 && View()->HasSelection()) {
        *pStart = View()->SelectionStart();
        *pEnd = View()->SelectionEnd();
    }
}

int CLogEditAccessible::selectionCount() const
{
    return View()->HasSelection() ? 1 : 0;
}

void CLogEditAccessible::addSelection(int nStart, int nEnd)
{
    // The view holds a single selection, so adding one replaces it.
    setSelection(0, nStart, nEnd);
}

void CLogEditAccessible::removeSelection(int nIndex)
{
    // Collapsing onto the caret drops the selection without moving the caret.
    if (nIndex == 0)
        View()->SetSelection(View()->Position(), View()->Position());
}

void CLogEditAccessible::setSelection(int nIndex, int nStart, int nEnd)
{
    if (nIndex == 0)
        View()->SetSelection(nStart, nEnd);
}

int CLogEditAccessible::cursorPosition() const
{
    return View()->Position();
}

void CLogEditAccessible::setCursorPosition(int nPosition)
{
    View()->SetSelection(nPosition, nPosition);
}

QString CLogEditAccessible::text(int nStart, int nEnd) const
{
    return View()->Text(nStart, nEnd);
}

int CLogEditAccessible::characterCount() const
{
    return View()->GetTextLength();
}

QRect CLogEditAccessible::characterRect(int nOffset) const
{
    const QWidget *pViewport = View()->viewport();
    const QRect rc = View()->CharacterRect(nOffset);
    return QRect(pViewport->mapToGlobal(rc.topLeft()), rc.size());
}

int CLogEditAccessible::offsetAtPoint(const QPoint &pt) const
{
    const QWidget *pViewport = View()->viewport();
    const QPoint ptLocal = pViewport->mapFromGlobal(pt);
    if (!pViewport->rect().contains(ptLocal))
        return -1;
    return View()->PositionAt(ptLocal);
}

void CLogEditAccessible::scrollToSubstring(int nStart, int nEnd)
{
    // The end goes first: each call scrolls no further than needed, so when the range doesn't fit
    // the view, it is the start that stays visible.
    View()->ScrollTo(nEnd);
    View()->ScrollTo(nStart);
}

QString CLogEditAccessible::attributes(int nOffset, int *pStart, int *pEnd) const
{
    // One run of plain text without attributes.
    *pStart = 0;
    *pEnd = characterCount();
    Q_UNUSED(nOffset);
    return QString();
}

void InstallLogEditAccessible()
{
    // The static's initializer runs once, so repeated calls still install one factory.
    static const bool bInstalled = [] {
        QAccessible::installFactory([](const QString &strClass, QObject *pObject) -> QAccessibleInterface * {
            if (strClass == QLatin1String("CLogEdit") && pObject && pObject->isWidgetType())
                return new CLogEditAccessible(static_cast<CLogEdit *>(pObject));
            // Null leaves the object to Qt's other factories.
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(bInstalled);
}
