#pragma once
// What a screen reader sees of the log view: an editable text, as a plain text edit is,
// whose characters, selection, caret and character places it can read.

#include <QAccessibleWidget>

class CLogEdit;

class CLogEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CLogEditAccessible(CLogEdit *pView);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int nIndex, int *pStart, int *pEnd) const override;
    int selectionCount() const override;
    void addSelection(int nStart, int nEnd) override;
    void removeSelection(int nIndex) override;
    void setSelection(int nIndex, int nStart, int nEnd) override;
    int cursorPosition() const override;
    void setCursorPosition(int nPosition) override;
    QString text(int nStart, int nEnd) const override;
    int characterCount() const override;
    QRect characterRect(int nOffset) const override;
    int offsetAtPoint(const QPoint &pt) const override;
    void scrollToSubstring(int nStart, int nEnd) override;
    QString attributes(int nOffset, int *pStart, int *pEnd) const override;

private:
    CLogEdit *View() const;
};

// Makes Qt's accessibility ask CLogEditAccessible for every log view; once per program.
void InstallLogEditAccessible();
