#include "app/widgets/elidedlabel.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

CElidedLabel::CElidedLabel(QWidget *pParent) : QLabel(pParent)
{
    // The text may come from a file or a device name: text, never markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CElidedLabel::SetFullText(const QString &strText)
{
    m_strFull = strText;
    setToolTip(strText.isEmpty() ? QString() : strText);
    setAccessibleName(strText);
    Elide();
    updateGeometry();
}

QSize CElidedLabel::sizeHint() const
{
    // As wide as the whole text, whatever part of it is shown now.
    const QSize size = QLabel::sizeHint();
    const QFontMetrics fm(font());
    return {size.width() - fm.horizontalAdvance(text()) + fm.horizontalAdvance(m_strFull), size.height()};
}

QSize CElidedLabel::minimumSizeHint() const
{
    const QSize size = QLabel::minimumSizeHint();
    const QFontMetrics fm(font());
    const int nFrame = size.width() - fm.horizontalAdvance(text());
    return {nFrame + fm.horizontalAdvance(QStringLiteral("W\u2026W")), size.height()};
}

void CElidedLabel::showEvent(QShowEvent *pEvent)
{
    QLabel::showEvent(pEvent);
    Elide();
}

void CElidedLabel::resizeEvent(QResizeEvent *pEvent)
{
    QLabel::resizeEvent(pEvent);
    Elide();
}

void CElidedLabel::changeEvent(QEvent *pEvent)
{
    QLabel::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange)
        Elide();
}

void CElidedLabel::Elide()
{
    // A control character would break the line: it is shown as its picture (U+2400 ...).
    QString strFull = m_strFull;
    for (QChar &ch : strFull)
        if (ch.unicode() < 0x20)
            ch = QChar(0x2400 + ch.unicode());
    // Not laid out yet: no room is known.
    const QFontMetrics fm(font());
    const int nRoom = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    const QString strShown = !isVisible() || fm.horizontalAdvance(strFull) <= nRoom
                                 ? strFull
                                 : fm.elidedText(strFull, Qt::ElideMiddle, std::max(nRoom, 0));
    if (strShown != text())
        QLabel::setText(strShown);
}
