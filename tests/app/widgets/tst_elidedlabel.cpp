// The one-line label that cuts a long text in the middle. Also run at QT_SCALE_FACTOR=2.

#include "app/widgets/elidedlabel.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

class TstElidedLabel : public QObject
{
    Q_OBJECT
private slots:
    void elidedInTheMiddle_data();
    void elidedInTheMiddle();
    void wholeTextWhenThereIsRoom();
    void controlCharactersKeepOneLine();
};

namespace {

// The label alone in a window of the given width, laid out and shown.
struct CLabelWindow
{
    QWidget window;
    CElidedLabel *pLabel = new CElidedLabel(&window);

    explicit CLabelWindow(int nWidth)
    {
        auto *pLayout = new QHBoxLayout(&window);
        pLayout->addWidget(pLabel);
        window.setFixedWidth(nWidth);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
    }
};

const QString LONG_PATH =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ0123456789-if00-port0"
                   " - in use by picocom (1234)");

} // namespace

void TstElidedLabel::elidedInTheMiddle_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 120;
    QTest::newRow("half") << 300;
    QTest::newRow("almost") << 500;
}

void TstElidedLabel::elidedInTheMiddle()
{
    QFETCH(int, width);
    CLabelWindow w(width);
    w.pLabel->SetFullText(LONG_PATH);
    QApplication::processEvents();
    const QString strShown = w.pLabel->text();
    QVERIFY2(strShown.contains(QChar(0x2026)), qPrintable(strShown));
    // The device's name and its state: the start and the end stay.
    QVERIFY2(strShown.startsWith(QStringLiteral("/dev")), qPrintable(strShown));
    QVERIFY2(strShown.endsWith(QStringLiteral(")")), qPrintable(strShown));
    const int nShown = w.pLabel->fontMetrics().horizontalAdvance(strShown);
    QVERIFY2(nShown <= w.pLabel->contentsRect().width(), qPrintable(QString::number(nShown)));
    QVERIFY(w.pLabel->geometry().right() < w.window.width());
    QCOMPARE(w.pLabel->toolTip(), LONG_PATH);
    QCOMPARE(w.pLabel->FullText(), LONG_PATH);
    QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(w.pLabel);
    QVERIFY(pAccessible);
    QCOMPARE(pAccessible->text(QAccessible::Name), LONG_PATH);

    // Given room again, all of it shows.
    w.window.setFixedWidth(w.pLabel->sizeHint().width() + 60);
    QTRY_COMPARE(w.pLabel->text(), LONG_PATH);
}

void TstElidedLabel::wholeTextWhenThereIsRoom()
{
    CLabelWindow w(600);
    w.pLabel->SetFullText(QStringLiteral("/dev/ttyUSB0 - present"));
    QApplication::processEvents();
    QCOMPARE(w.pLabel->text(), QStringLiteral("/dev/ttyUSB0 - present"));
    // A layout that can give it the room shows it whole; one that can't may cut it.
    w.pLabel->SetFullText(LONG_PATH);
    QVERIFY(w.pLabel->sizeHint().width() >= w.pLabel->fontMetrics().horizontalAdvance(LONG_PATH));
    QVERIFY(w.pLabel->minimumSizeHint().width() < w.pLabel->fontMetrics().horizontalAdvance(LONG_PATH) / 4);
}

void TstElidedLabel::controlCharactersKeepOneLine()
{
    CLabelWindow w(600);
    const QString strText = QStringLiteral("/dev/serial/by-id/usb-new\nline\r - present");
    w.pLabel->SetFullText(strText);
    QApplication::processEvents();
    QCOMPARE(w.pLabel->text(), QStringLiteral("/dev/serial/by-id/usb-new\u240Aline\u240D - present"));
    QCOMPARE(w.pLabel->FullText(), strText);
    QCOMPARE(w.pLabel->height(), w.pLabel->sizeHint().height());
}

QTEST_MAIN(TstElidedLabel)
#include "tst_elidedlabel.moc"
