#pragma once
// A pair of arrows without a number of its own: each step only proposes a change,
// -1 for the up arrow and +1 for the down arrow, and the owner decides what it means.
// Holding an arrow repeats the step and, after a while, makes it larger.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QToolButton;

class CUpDownCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CUpDownCtrl(QWidget *pParent = nullptr);

    QToolButton *UpButton() const { return m_pUp; }
    QToolButton *DownButton() const { return m_pDown; }

    // Ends a held arrow at once: a message box shown by a step must not be followed by
    // more steps behind it.
    void CancelHold();

    // The step size after an arrow has been held for nHeldMs.
    static int AccelerationFor(qint64 nHeldMs);

signals:
    void deltaPos(int nDelta);

protected:
    void keyPressEvent(QKeyEvent *pEvent) override;
    void keyReleaseEvent(QKeyEvent *pEvent) override;

private:
    void BeginHold(int nDirection);
    void EndHold();
    void Step();

    QToolButton *m_pUp;
    QToolButton *m_pDown;
    QTimer m_timerRepeat;
    QElapsedTimer m_held;
    int m_nDirection = 0; // -1 up, +1 down, 0 not held
};
