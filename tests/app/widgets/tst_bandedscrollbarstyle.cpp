// The log view's scroll bar, painted in bands, looks exactly as the style paints it.

#include "app/widgets/bandedscrollbarstyle.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

class TstBandedScrollBarStyle : public QObject
{
    Q_OBJECT
private slots:
    void samePixelsAsTheStyle_data();
    void samePixelsAsTheStyle();
};

namespace {

QImage Painted(QScrollBar &bar, qreal dRatio)
{
    QImage image(bar.size() * dRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dRatio);
    image.fill(Qt::magenta);
    bar.render(&image);
    return image;
}

} // namespace

void TstBandedScrollBarStyle::samePixelsAsTheStyle_data()
{
    QTest::addColumn<int>("nHeight");
    QTest::addColumn<int>("nValue");
    QTest::addColumn<qreal>("dRatio");
    // Heights around a band's edge; the handle at the top, across a band's edge, at the end.
    QTest::newRow("shorter than a band") << 50 << 0 << 1.0;
    QTest::newRow("one band exactly") << CBandedScrollBarStyle::BAND_DEVICE_ROWS << 100 << 1.0;
    QTest::newRow("tall, handle at the top") << 950 << 0 << 1.0;
    QTest::newRow("tall, handle across bands") << 951 << 37 << 1.0;
    QTest::newRow("tall, handle at the end") << 950 << 100 << 1.0;
    QTest::newRow("scale 2") << 701 << 55 << 2.0;
    QTest::newRow("scale 3: painted whole") << 400 << 100 << 3.0;
    QTest::newRow("fractional scale: painted whole") << 600 << 42 << 1.5;
}

void TstBandedScrollBarStyle::samePixelsAsTheStyle()
{
    QFETCH(int, nHeight);
    QFETCH(int, nValue);
    QFETCH(qreal, dRatio);
    CBandedScrollBarStyle style;
    QScrollBar plain(Qt::Vertical);
    QScrollBar banded(Qt::Vertical);
    banded.setStyle(&style);
    for (QScrollBar *pBar : {&plain, &banded}) {
        pBar->setRange(0, 100);
        pBar->setPageStep(30);
        pBar->setValue(nValue);
        pBar->resize(pBar->sizeHint().width(), nHeight);
    }
    const QImage imagePlain = Painted(plain, dRatio);
    const QImage imageBanded = Painted(banded, dRatio);
    QCOMPARE(imageBanded.size(), imagePlain.size());
    QVERIFY(imageBanded == imagePlain);
    // Not a blank image compared with another: the style painted something.
    QVERIFY(imagePlain.pixelColor(imagePlain.width() / 2, imagePlain.height() / 2) != QColor(Qt::magenta));
}

QTEST_MAIN(TstBandedScrollBarStyle)
#include "tst_bandedscrollbarstyle.moc"
