// The program's message box as the user sees it: a real box, read while it is open.

#include "app/widgets/messagebox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TstMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void detailIsPlainText();
};

void TstMessageBox::detailIsPlainText()
{
    // A detail may quote the device's bytes; markup in them stays text.
    QString strCaption, strText, strDetail;
    Qt::TextFormat nFormat = Qt::RichText;
    QMessageBox::Icon nIcon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(pBox);
        strCaption = pBox->windowTitle();
        strText = pBox->text();
        strDetail = pBox->informativeText();
        nIcon = pBox->icon();
        if (auto *pLabel = pBox->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            nFormat = pLabel->textFormat();
        pBox->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(AfxMessageBox("Incorrect answer", MsgBox::Ok, "the size answer \"<b>AQZR</b>\""),
             DialogResult::Ok);
    QCOMPARE(strCaption, QStringLiteral("Tolvane"));
    QCOMPARE(strText, QStringLiteral("Incorrect answer"));
    QCOMPARE(strDetail, QStringLiteral("the size answer \"<b>AQZR</b>\""));
    QCOMPARE(nFormat, Qt::PlainText);
    QCOMPARE(nIcon, QMessageBox::Warning);
}

QTEST_MAIN(TstMessageBox)
#include "tst_messagebox.moc"
