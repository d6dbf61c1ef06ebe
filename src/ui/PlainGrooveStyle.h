#pragma once
// The equaliser's sliders with a plain groove. The desktop's style fills a
// slider's groove from its minimum to the handle; on a band whose minimum is
// at the top that makes every band look boosted at 0 dB. The handle and the
// ticks stay the style's own.

#include <QProxyStyle>

class TPlainGrooveStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
