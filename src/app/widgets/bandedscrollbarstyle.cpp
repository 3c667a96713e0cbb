#include "app/widgets/bandedscrollbarstyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

bool IsWhole(qreal d)
{
    return std::abs(d - std::round(d)) < 1e-9;
}

// Rows of the widget per band, or 0 to paint it whole. Bands are painted at scales 1 and 2
// only, where each band's own image gets exactly the pixels of the whole: at a fractional
// scale their edges would not fall on whole device rows, and at 3 the style's edge lines
// blend differently into a band's image.
int BandRows(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !IsWhole(t.dx()) || !IsWhole(t.dy()))
        return 0;
    if (t.m22() != 1 && t.m22() != 2)
        return 0;
    return int(CBandedScrollBarStyle::BAND_DEVICE_ROWS / t.m22());
}

} // namespace

CBandedScrollBarStyle::CBandedScrollBarStyle() : QProxyStyle(nullptr) {}

void CBandedScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *pOption,
                                               QPainter *pPainter, const QWidget *pWidget) const
{
    const auto *pSlider = qstyleoption_cast<const QStyleOptionSlider *>(pOption);
    const int nBand =
        control == CC_ScrollBar && pSlider && pSlider->orientation == Qt::Vertical ? BandRows(*pPainter) : 0;
    const QRect rc = pOption->rect;
    if (nBand <= 0 || rc.height() <= nBand) {
        QProxyStyle::drawComplexControl(control, pOption, pPainter, pWidget);
        return;
    }
    const qreal dRatio = std::round(pPainter->deviceTransform().m22());
    QImage band(QSize(rc.width(), nBand) * dRatio, QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(dRatio);
    const QRect rcNeeded = pPainter->hasClipping() ? pPainter->clipBoundingRect().toAlignedRect() : rc;
    for (int nTop = rc.top(); nTop <= rc.bottom(); nTop += nBand) {
        if (!rcNeeded.intersects(QRect(rc.left(), nTop, rc.width(), nBand)))
            continue;
        band.fill(Qt::transparent);
        {
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(pPainter->renderHints());
            bandPainter.setFont(pPainter->font());
            bandPainter.setPen(pPainter->pen());
            bandPainter.setBrush(pPainter->brush());
            bandPainter.setLayoutDirection(pPainter->layoutDirection());
            bandPainter.translate(-rc.left(), -nTop);
            QProxyStyle::drawComplexControl(control, pOption, &bandPainter, pWidget);
        }
        pPainter->drawImage(QPoint(rc.left(), nTop), band);
    }
}
