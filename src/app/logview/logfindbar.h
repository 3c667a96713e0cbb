#pragma once
// The log view's find bar: a small strip over the view's top right corner with the
// text to find, next and previous, and match case. Ctrl+F in the view opens it;
// Escape closes it and gives the focus back to the view.

#include <QFrame>

class QCheckBox;
class QLineEdit;
class CLogEdit;

class CLogFindBar : public QFrame
{
    Q_OBJECT

public:
    explicit CLogFindBar(CLogEdit *pView);

    void Open(); // shown, the find field focused with its text selected
    void Close();
    // Selects the next (or previous) match after (before) the caret, wrapping around at
    // the end; false when there is none anywhere.
    bool FindNext(bool bBackward = false);

    QLineEdit *FindField() const { return m_pEdit; }
    QCheckBox *MatchCase() const { return m_pMatchCase; }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void ShowFound(bool bFound);

    CLogEdit *m_pView;
    QLineEdit *m_pEdit;
    QCheckBox *m_pMatchCase;
};
