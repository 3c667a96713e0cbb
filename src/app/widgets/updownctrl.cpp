/*
 * Turns a press on either arrow button, or the Up and Down keys, into deltaPos signals: negative
 * for up, positive for down, larger the longer the hold lasts. For the buttons, BeginHold steps at
 * once and starts the repeat timer, and EndHold stops it. The keys share the direction and the
 * hold clock but leave the timer alone. A direction of 0 means nothing is held.
 */
#include "app/widgets/updownctrl.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Held arrows repeat after a short pause, and the steps grow after 2 s and again after 5 s.
constexpr int REPEAT_DELAY_MS = 400;
constexpr int REPEAT_INTERVAL_MS = 60;

QToolButton *MakeArrow(Qt::ArrowType arrow, QWidget *pParent)
{
    auto *pButton = new QToolButton(pParent);
    pButton->setArrowType(arrow);
    // The buttons leave the focus to the control itself, whose key handlers need it.
    pButton->setFocusPolicy(Qt::NoFocus);
    pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return pButton;
}

} // namespace

CUpDownCtrl::CUpDownCtrl(QWidget *pParent)
    : QWidget(pParent), m_pUp(MakeArrow(Qt::UpArrow, this)), m_pDown(MakeArrow(Qt::DownArrow, this))
{
    // Focus only by a click, so it answers the arrow keys without being a tab stop.
    setFocusPolicy(Qt::ClickFocus);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(m_pUp);
    pLayout->addWidget(m_pDown);

    connect(m_pUp, &QToolButton::pressed, this, [this] { BeginHold(-1); });
    connect(m_pDown, &QToolButton::pressed, this, [this] { BeginHold(+1); });
    connect(m_pUp, &QToolButton::released, this, &CUpDownCtrl::EndHold);
    connect(m_pDown, &QToolButton::released, this, &CUpDownCtrl::EndHold);
    connect(&m_timerRepeat, &QTimer::timeout, this, [this] {
        // Only the first wait is the long one: steps come at about 0, 400, 460 and 520 ms.
        m_timerRepeat.setInterval(REPEAT_INTERVAL_MS);
        Step();
    });
}

// Tested from the longest time down: 1999 ms gives 1, 2000 gives 5, 5000 gives 20.
int CUpDownCtrl::AccelerationFor(qint64 nHeldMs)
{
    if (nHeldMs >= 5000)
        return 20;
    if (nHeldMs >= 2000)
        return 5;
    return 1;
}

void CUpDownCtrl::BeginHold(int nDirection)
{
    m_nDirection = nDirection;
    m_held.start();
    m_timerRepeat.start(REPEAT_DELAY_MS);
    // Runs after the clock has started, since Step reads the elapsed time to size the step.
    Step();
}

void CUpDownCtrl::EndHold()
{
    m_timerRepeat.stop();
    m_nDirection = 0;
}

void CUpDownCtrl::CancelHold()
{
    // setDown(false) does not emit released, so the hold has to be ended explicitly.
    EndHold();
    m_pUp->setDown(false);
    m_pDown->setDown(false);
}

void CUpDownCtrl::Step()
{
    if (m_nDirection == 0)
        return;
    emit deltaPos(m_nDirection * AccelerationFor(m_held.elapsed()));
}

void CUpDownCtrl::keyPressEvent(QKeyEvent *pEvent)
{
    const int nKey = pEvent->key();
    if (nKey != Qt::Key_Up && nKey != Qt::Key_Down) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    const int nDirection = nKey == Qt::Key_Up ? -1 : +1;
    // The keyboard's own repeat drives a held key; only the acceleration is ours.
    if (!pEvent->isAutoRepeat() || m_nDirection != nDirection) {
        // A new press or a change of direction restarts the acceleration: after Up held for 3 s
        // steps by -5, Down begins at +1.
        m_nDirection = nDirection;
        m_held.start();
    }
    Step();
}

void CUpDownCtrl::keyReleaseEvent(QKeyEvent *pEvent)
{
    // Some platforms send a release before each automatic repeat; acting on those would reset the
    // direction and so restart the acceleration every time.
    if ((pEvent->key() == Qt::Key_Up || pEvent->key() == Qt::Key_Down) && !pEvent->isAutoRepeat()) {
        m_nDirection = 0;
        return;
    }
    QWidget::keyReleaseEvent(pEvent);
}
