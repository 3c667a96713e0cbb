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
    void yesNoDefaultsToNo_data();
    void yesNoDefaultsToNo();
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

void TstMessageBox::yesNoDefaultsToNo_data()
{
    QTest::addColumn<QString>("action"); // what the user does: Enter, Escape or click Yes
    QTest::addColumn<int>("answer");
    QTest::newRow("Enter") << "enter" << DialogResult::No;
    QTest::newRow("Escape") << "escape" << DialogResult::No;
    QTest::newRow("Yes clicked") << "yes" << DialogResult::Yes;
}

void TstMessageBox::yesNoDefaultsToNo()
{
    // A question whose Yes does something risky must not be answered Yes by a stray Enter.
    QFETCH(QString, action);
    QFETCH(int, answer);
    QTimer::singleShot(0, [&] {
        auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(pBox);
        QVERIFY(pBox->button(QMessageBox::Yes) && pBox->button(QMessageBox::No));
        QVERIFY(!pBox->button(QMessageBox::Ok));
        if (action == QStringLiteral("yes"))
            pBox->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(pBox, action == QStringLiteral("enter") ? Qt::Key_Return : Qt::Key_Escape);
    });
    QCOMPARE(AfxMessageBox("Open it?", MsgBox::YesNo | MsgBox::IconQuestion), answer);
}

QTEST_MAIN(TstMessageBox)
#include "tst_messagebox.moc"
