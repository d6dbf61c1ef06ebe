/*
 * Paints a dial in layers that rely on covering one another. The zones go down as full wedges
 * reaching the centre, the face then hides all but their outer ring under an ellipse in the face
 * colour, and the needle with its knob goes on last, so the order must be background, face,
 * needle. Values become positions through the meter's AngleOf and then PointAt, which keeps
 * wedges, ticks and needle on one scale. Pen, brush, font and text background stay set on the
 * canvas between calls, so each step sets what it depends on.
 */
#include "visual/MeterDial.h"

#include <cmath>

#include "visual/AnalogMeter.h"
#include "visual/FloatFormat.h"
#include "visual/NamedColors.h"
#include "visual/PixelCanvas.h"

QColor MeterDial::OutlineColor(const QColor& face)
{
    const QColor shadow = named_color::BtnShadow();
    return face == shadow ? named_color::Light3D() : shadow;
}

// Pie runs counterclockwise from its first point to its second, while values rise clockwise. Each
// wedge therefore passes its higher value first.
void MeterDial::DrawBackground(PixelCanvas& canvas) const
{
    const int w = m.LayoutSize().width();
    const int h = m.LayoutSize().height();
    canvas.SetBrush(m.Color());
    canvas.FillRect(QRect(0, 0, w, h));
    if (!m.ShowZones())
        return;
    const QPoint c = m.Layout().centre;
    const QSize outer = m.Layout().outer;
    const int left = c.x() - outer.width();
    const int top = c.y() - outer.height();
    const int right = c.x() + outer.width();
    const int bottom = c.y() + outer.height();
    const QPoint start = m.PointAt(outer, m.StartAngle());
    // With the centre at x = 100 and the start at x = 30, the end lies at x = 170.
    const QPoint end(2 * c.x() - start.x(), start.y());  // the start mirrored about the vertical axis
    canvas.SetPen(OutlineColor(m.Color()), 2);
    // An empty zone has to be skipped, here and below: Pie takes two equal radials for the whole
    // ellipse and would flood the dial with one colour.
    if (m.LowZoneValue() > m.Min()) {
        canvas.SetBrush(m.LowZoneColor());
        canvas.Pie(left, top, right, bottom, m.PointAt(outer, m.AngleOf(m.LowZoneValue())), start);
    }
    if (m.HighZoneValue() > m.LowZoneValue()) {
        canvas.SetBrush(m.OKZoneColor());
        canvas.Pie(left, top, right, bottom, m.PointAt(outer, m.AngleOf(m.HighZoneValue())),
                   m.PointAt(outer, m.AngleOf(m.LowZoneValue())));
    }
    if (m.HighZoneValue() < m.Max()) {
        canvas.SetBrush(m.HighZoneColor());
        canvas.Pie(left, top, right, bottom, end, m.PointAt(outer, m.AngleOf(m.HighZoneValue())));
    }
}

// Spreads the ticks evenly with both ends included: from 0 to 100 with 5 ticks, i = 1 gives 25 and
// i = 4 gives 100. Needs a TickCount above 1, which both callers check, because it divides by
// TickCount - 1.
float MeterDial::tickValue(int i) const
{
    return float(double(m.Min()) + (double(m.Max()) - m.Min()) * i / (m.TickCount() - 1));
}

// The scale's arc, the face, the ticks, their labels and the caption.
void MeterDial::DrawFace(PixelCanvas& canvas) const
{
    const QPoint c = m.Layout().centre;
    const QSize inner = m.Layout().inner;

    // Face: the scale's arc, then a filled ellipse that leaves a ring of the
    // zone wedges and wipes what the last drawing left inside it.
    if (m.ShowZones()) {
        // Points on the outer ellipse serve for the inner arc too, since Arc uses only the radials
        // through them.
        const QPoint start = m.PointAt(m.Layout().outer, m.StartAngle());
        const QPoint end(2 * c.x() - start.x(), start.y());
        canvas.SetPen(OutlineColor(m.Color()), 2);
        canvas.Arc(c.x() - inner.width(), c.y() - inner.height(), c.x() + inner.width(), c.y() + inner.height(), end,
                   start);
    }
    canvas.SetPen(m.Color(), 2);
    canvas.SetBrush(m.Color());
    // The 2-pixel inset keeps this outline off the arc: each pen is 2 wide and centred on its
    // curve, so the arc reaches 1 pixel inward and this one 1 pixel outward.
    canvas.Ellipse(c.x() - inner.width() + 2, c.y() - inner.height() + 2, c.x() + inner.width() - 2,
                   c.y() + inner.height() - 2);

    const int t = m.TickLength();
    const QSize tickInner = inner - QSize(t, t);
    if (m.ShowTicks() && m.TickCount() > 1) {
        canvas.SetPen(m.TickColor(), 1);
        for (int i = 0; i < m.TickCount(); ++i) {
            const float theta = m.AngleOf(tickValue(i));
            const QPoint from = m.PointAt(inner, theta);
            const QPoint to = m.PointAt(tickInner, theta);
            canvas.MoveTo(from.x(), from.y());
            canvas.LineTo(to.x(), to.y());
        }
    }
    if (m.ShowTicksScale() && m.TickCount() > 1)
        drawTickLabels(canvas);

    if (!m.Caption().isEmpty()) {
        canvas.SetFont(m.Font(), m.FontColor());
        canvas.SetBrush(m.Color());
        // False means opaque: the caption's cell is first filled with the brush, here the face
        // colour, covering any label beneath it.
        canvas.SetTextBackground(false);
        canvas.TextOut(c.x() - canvas.TextWidth(m.Caption()) / 2, m.CaptionTop(), m.Caption());
    }
}

// The read-out, the needle and its knob, and the frame.
void MeterDial::DrawNeedle(PixelCanvas& canvas) const
{
    const int w = m.LayoutSize().width();
    const int h = m.LayoutSize().height();
    const QPoint c = m.Layout().centre;
    const int readOutTop = m.ReadOutTop();
    if (m.ShowValue()) {
        // The old read-out drawn again in the face colour erases it.
        const QString old = FloatToStrF(m.PreviousValue(), TFloatFormat::ffFixed, m.ValuePrecision(), m.ValueDigits());
        // Erasing works only if the font, precision, digits and position match those of the
        // earlier drawing. It comes before the needle, which it would otherwise cut into.
        canvas.SetFont(m.Font(), m.Color());
        canvas.SetTextBackground(true);
        canvas.TextOut(c.x() - canvas.TextWidth(old) / 2, readOutTop, old);
    }

    canvas.SetPen(m.TickColor(), m.NeedleWidth());
    canvas.MoveTo(c.x(), c.y());
    const QPoint tip = m.PointAt(m.NeedleAxes(), m.AngleOf(m.Value()));
    canvas.LineTo(tip.x(), tip.y());
    const int k = m.KnobRadius();
    canvas.SetPen(named_color::BtnShadow(), 3);
    // Without a brush only the shadow's ring is drawn; the SetBrush below makes figures filled
    // again for the knob, which covers the needle's base.
    canvas.ClearBrush();
    canvas.Ellipse(c.x() - k + 1, c.y() - k, c.x() + k + 1, c.y() + k);  // shadow one pixel right
    const QColor zone = m.ZoneColor(m.Value());
    canvas.SetPen(zone, 1);
    canvas.SetBrush(zone);
    canvas.Ellipse(c.x() - k, c.y() - k, c.x() + k, c.y() + k);

    if (m.ShowValue()) {
        // Drawn after the needle, with a transparent background, so the digits lie on top and the
        // needle still shows between them.
        const QString text = FloatToStrF(m.Value(), TFloatFormat::ffFixed, m.ValuePrecision(), m.ValueDigits());
        canvas.SetFont(m.Font(), m.FontColor());
        canvas.SetTextBackground(true);
        canvas.TextOut(c.x() - canvas.TextWidth(text) / 2, readOutTop, text);
    }

    if (m.ShowFrame()) {
        // Sunken: dark at the top and left, light at the bottom and right.
        canvas.SetPen(named_color::BtnShadow(), 1);
        // A thin line paints its first pixel but not its last, and the next one starts there.
        // Starting at h, one below the bottom row, still covers the whole left edge. The top right
        // corner comes out light, the bottom left one dark.
        canvas.MoveTo(0, h);
        canvas.LineTo(0, 0);
        canvas.LineTo(w - 1, 0);
        canvas.SetPen(named_color::BtnHighlight(), 1);
        canvas.LineTo(w - 1, h - 1);
        canvas.LineTo(0, h - 1);
    }
}

// Each label sits inside the dial beside the inner end of its tick, shifted
// by how far round the dial it lies.
void MeterDial::drawTickLabels(PixelCanvas& canvas) const
{
    const QPoint c = m.Layout().centre;
    const int t = m.TickLength();
    const QSize axes = m.Layout().inner - QSize(t, t);
    canvas.SetFont(m.Font(), m.TickColor());
    canvas.SetTextBackground(true);
    for (int i = 0; i < m.TickCount(); ++i) {
        // The same tickValue and AngleOf as for the tick marks, so each label lines up with its
        // tick.
        const float v = tickValue(i);
        const QString text = FloatToStrF(v, TFloatFormat::ffFixed, m.TickPrecision(), m.TickDigits());
        const int w = canvas.TextWidth(text);
        const int h = canvas.TextHeight(text);
        const float theta = m.AngleOf(v);
        const QPoint off = TAnalogMeter::EllipsePoint(axes.width(), axes.height(), theta);
        const auto part = [](int size, float q) { return int(std::trunc(double(size) * q)); };
        int left;
        int top;
        // q is the share of the text's width or height by which the label is shifted back from the
        // tick's end. At 45, 135, 225 and 315 degrees a corner of the text meets that point (lower
        // left, upper left, upper right, lower right), so neighbouring branches agree at their
        // borders and labels do not jump. At 0 degrees q is 0.5, and a 30-pixel text starts 15
        // pixels left of the point.
        if (theta <= 45.0f || theta >= 315.0f) {
            const float q = theta <= 45.0f ? (45.0f - theta) / 90.0f : 1.0f - (theta - 315.0f) / 90.0f;
            left = c.x() + off.x() - part(w, q);
            top = c.y() + off.y() - h;
        } else if (theta < 135.0f) {
            // Here the text starts at the point and slides vertically: at 90 degrees q is 0.5, so
            // a 12-pixel height puts the top 6 pixels above it.
            const float q = 1.0f - (theta - 45.0f) / 90.0f;
            left = c.x() + off.x();
            top = c.y() + off.y() - part(h, q);
        } else if (theta <= 225.0f) {
            const float q = (theta - 135.0f) / 90.0f;
            left = c.x() + off.x() - part(w, q);
            top = c.y() + off.y();
        } else {
            const float q = (theta - 225.0f) / 90.0f;
            left = c.x() + off.x() - w;
            top = c.y() + off.y() - part(h, q);
        }
        canvas.TextOut(left, top, text);
    }
    // The canvas keeps its font colour, so the tick colour is not left behind for later text.
    canvas.SetFont(m.Font(), m.FontColor());
}
