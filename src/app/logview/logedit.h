#pragma once
// The log view: a plain-text edit that fills the main window. Only the log and the
// Clear Screen command change its text; the user can select, copy (Ctrl+C, the context
// menu) and find (Ctrl+F), but typing changes nothing.

#include "engine/commlog.h"

#include <QPlainTextEdit>

class CLogFindBar;

class CLogEdit : public QPlainTextEdit, public ILogView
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

    CLogFindBar *FindBar() const { return m_pFindBar; }

protected:
    bool event(QEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void inputMethodEvent(QInputMethodEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    static bool IsMainFrameAccelerator(const QKeyEvent *pEvent);
    static bool IsViewCommand(const QKeyEvent *pEvent);
    void PlaceFindBar();

    CLogFindBar *m_pFindBar = nullptr;
};
