#pragma once
// The log view: a plain-text edit that fills the main window. Only the log and the
// Clear Screen command change its text; the user can select and copy through the
// context menu but typing changes nothing.

#include "engine/commlog.h"

#include <QPlainTextEdit>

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

protected:
    bool event(QEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void inputMethodEvent(QInputMethodEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

private:
    static bool IsMainFrameAccelerator(const QKeyEvent *pEvent);
};
