#pragma once
// A one-line label for texts that may not fit (a device path and its state): cut in the
// middle with "…", so its start and its end stay visible, never wrapped or clipped (a
// control character shows as its picture, ␊ for a line feed). The whole text is the tool
// tip and what screen readers get; the layout may give the label less room than it wants.

#include <QLabel>

class CElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CElidedLabel(QWidget *pParent = nullptr);

    void SetFullText(const QString &strText);
    const QString &FullText() const { return m_strFull; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void changeEvent(QEvent *pEvent) override;

private:
    void Elide();

    QString m_strFull;
};
