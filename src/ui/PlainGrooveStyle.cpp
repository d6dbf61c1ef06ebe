/*
 * Draws a slider in two passes: its own neutral rail where the groove goes, then the base style
 * for what remains of the request. Other controls, and a slider whose request leaves out the
 * groove, go straight to the base style.
 */
#include "ui/PlainGrooveStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

void TPlainGrooveStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                           const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider || !(slider->subControls & SC_SliderGroove)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QPalette& palette = slider->palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(palette.color(QPalette::Window).darker(150));
    painter->setBrush(palette.color(QPalette::Window).darker(110));
    // The groove as a thin rail through the handle's travel, the same along
    // its whole length.
    const QRectF rail = slider->orientation == Qt::Horizontal
                            ? QRectF(groove.left() + 0.5, groove.center().y() - 1.5, groove.width() - 1.0, 4.0)
                            : QRectF(groove.center().x() - 1.5, groove.top() + 0.5, 4.0, groove.height() - 1.0);
    painter->drawRoundedRect(rail, 1.5, 1.5);
    painter->restore();

    // The caller's option is const, so the groove bit is cleared in a copy. Left set, it would
    // have the base style paint its own groove over the rail just drawn.
    QStyleOptionSlider rest(*slider);
    rest.subControls &= ~SC_SliderGroove;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}
