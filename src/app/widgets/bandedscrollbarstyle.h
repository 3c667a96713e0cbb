#pragma once
// The application's style for a scroll bar that repaints often (the log view's, at every
// flush), painted in bands of at most 95 device rows. Qt's raster engine hands any brush
// fill over 96 or more scan lines to its thread pool in pieces of 64 and waits for them;
// a style's gradients over a tall scroll bar then wake a dozen threads for a few hundred
// microseconds of work, about three times the cost of the fill itself. Each band is
// painted into an image of its own, so every fill stays on the painting thread, and the
// bands together hold the same pixels as the whole.

#include <QProxyStyle>

class CBandedScrollBarStyle : public QProxyStyle
{
public:
    static constexpr int BAND_DEVICE_ROWS = 95;

    CBandedScrollBarStyle(); // over the application's style

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *pOption, QPainter *pPainter,
                            const QWidget *pWidget = nullptr) const override;
};
