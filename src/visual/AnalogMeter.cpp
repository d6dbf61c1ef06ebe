#include "visual/AnalogMeter.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "visual/FloatFormat.h"
#include "visual/NamedColors.h"
#include "visual/PixelCanvas.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr int kDefaultWidth = 121;
constexpr int kDefaultHeight = 117;

int ToByte(int value)
{
    return std::clamp(value, 0, 255);
}

QFont Aliased(const QFont& font)
{
    QFont f = font;
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

}  // namespace

TAnalogMeter::TAnalogMeter(QWidget* parent)
    : QWidget(parent),
      FColor(named_color::BtnFace()),
      FTickColor(named_color::Black),
      FHighZoneColor(named_color::Red),
      FLowZoneColor(named_color::Yellow),
      FOKZoneColor(named_color::Light3D()),
      FFont(font()),
      FFontColor(named_color::WindowText())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(MinWidth, MinHeight);
    resize(kDefaultWidth, kDefaultHeight);
    layOut();
}

TAnalogMeter::~TAnalogMeter() = default;

// --- Maths -----------------------------------------------------------------

TMeterLayout TAnalogMeter::ComputeLayout(int width, int height, int textHeight, float startAngle)
{
    TMeterLayout layout;
    const int m = (width + height) / 40;
    layout.margin = m;
    const int ha = height - 2 * m - textHeight - 2;
    const int wa = width - 2 * m;
    int ry = ha;
    if (startAngle < 90.0f) {
        // The largest vertical semi-axis whose ellipse, from its top down to
        // the lower ends of the scale, still fits the available height.
        const double radians = double(startAngle) * kRadiansPerDegree;
        const double sin2 = float(std::sin(radians) * std::sin(radians));
        const double a = float(wa * std::cos(radians) / 2.0);
        int d = ha / 2;
        while (d + a * d / std::sqrt(double(d) * d * sin2 + a * a) < ha)
            ++d;
        ry = d - 1;
    }
    const int cx = width / 2;
    const int rx = cx - m;
    layout.centre = QPoint(cx, m + ry);
    layout.outer = QSize(rx, ry);
    layout.gap = (width + height) / 25;
    layout.inner = QSize(rx - layout.gap, ry - layout.gap);
    return layout;
}

QPoint TAnalogMeter::EllipsePoint(int a, int b, float theta)
{
    const double radians = double(theta) * kRadiansPerDegree;
    const float s = float(std::sin(radians));
    const float c = float(std::cos(radians));
    float r = 0.0f;
    if (a > 0 && b > 0) {
        const double da = a;
        const double db = b;
        r = float(da * db / std::sqrt(db * db * double(s) * s + da * da * double(c) * c));
    }
    // nearbyint rounds halves to even in the default rounding mode.
    return QPoint(int(std::nearbyint(-double(s) * r)), int(std::nearbyint(double(c) * r)));
}

float TAnalogMeter::AngleOf(float value) const
{
    if (!(FMax > FMin))
        return FStartAngle;  // an empty scale shows every value at its start
    return float((double(value) - FMin) * FAngularRange / (double(FMax) - FMin) + FStartAngle);
}

QPoint TAnalogMeter::pointAt(QSize axes, float theta) const
{
    return FLayout.centre + EllipsePoint(axes.width(), axes.height(), theta);
}

int TAnalogMeter::TickLength() const
{
    return (FLayoutSize.width() + FLayoutSize.height()) / 35;
}

int TAnalogMeter::KnobRadius() const
{
    return FKnobSize * (FLayoutSize.width() + FLayoutSize.height()) / 400;
}

QSize TAnalogMeter::NeedleAxes() const
{
    return FLayout.inner - QSize(FNeedleWidth + 1, FNeedleWidth + 1);
}

int TAnalogMeter::CaptionTop() const
{
    const int cy = FLayout.centre.y();
    if (FCaptionPosition == TCaptionPos::cpTop)
        return (2 * cy - FLayout.margin - FLayout.inner.height() - 1) / 2 + FCaptionVertAdj;
    const int ch = QFontMetrics(Aliased(FFont)).height();
    return (cy + FLayout.margin + FLayoutSize.height() - FTextHeight - 2 - FLayout.gap) / 2 + FCaptionVertAdj
           - ch / 2;
}

int TAnalogMeter::ReadOutTop() const
{
    return FLayoutSize.height() - FLayout.margin - FTextHeight - 1;
}

QColor TAnalogMeter::ZoneColor(float value) const
{
    if (FLowZoneValue > FMin && value <= FLowZoneValue)
        return FLowZoneColor;
    if (FHighZoneValue < FMax && value >= FHighZoneValue)
        return FHighZoneColor;
    return FOKZoneColor;
}

int TAnalogMeter::LowZone() const
{
    if (FMax == FMin)
        return 0;
    return int(std::nearbyint((double(FLowZoneValue) - FMin) * 100.0 / (double(FMax) - FMin)));
}

int TAnalogMeter::HighZone() const
{
    if (FMax == FMin)
        return 0;
    return int(std::nearbyint((double(FHighZoneValue) - FMin) * 100.0 / (double(FMax) - FMin)));
}

// --- Writes ----------------------------------------------------------------

// A property written with the value it holds draws nothing.
template <typename T>
void TAnalogMeter::setProperty(T& field, const T& value, Redraw redraw)
{
    if (value == field)
        return;
    field = value;
    if (redraw == Redraw::Foreground)
        foregroundRedraw();
    else
        fullRedraw();
}

void TAnalogMeter::SetCaption(const QString& value)
{
    setProperty(FCaption, value.trimmed(), Redraw::Foreground);
}

void TAnalogMeter::SetCaptionPosition(TCaptionPos value)
{
    setProperty(FCaptionPosition, value, Redraw::All);
}

void TAnalogMeter::SetCaptionVertAdj(int value)
{
    if (value >= -30 && value <= 30)
        setProperty(FCaptionVertAdj, value, Redraw::All);
}

void TAnalogMeter::SetMin(float value)
{
    if (!std::isfinite(value))
        return;  // an endless scale has no angles
    if (value > FMax)
        value = FMax;
    if (value == FMin)
        return;
    const int low = LowZone();
    const int high = HighZone();
    FMin = value;
    FFrames.Clear();
    if (FValue < value)
        SetValue(value);
    writeZonesBack(low, high);
}

void TAnalogMeter::SetMax(float value)
{
    if (!std::isfinite(value))
        return;
    if (value < FMin)
        value = FMin;
    if (value == FMax)
        return;
    const int low = LowZone();
    const int high = HighZone();
    FMax = value;
    FFrames.Clear();
    if (FValue > value)
        SetValue(value);
    writeZonesBack(low, high);
}

// The zones keep their whole percentages of a changed scale.
void TAnalogMeter::writeZonesBack(int low, int high)
{
    SetLowZone(low);
    SetHighZone(high);
}

void TAnalogMeter::SetValue(float value)
{
    if (std::isnan(value))
        return;
    if (value < FMin)
        value = FMin;
    if (value > FMax)
        value = FMax;
    if (value == FValue)
        return;
    FPreviousValue = FValue;
    FValue = value;
    if (onChange)
        onChange(this);
    valueRedraw();
    if (!FEnableZoneEvents)
        return;
    const float before = FPreviousValue;
    const float now = FValue;
    const bool fellBelowLow = onFallBelowLow && before >= FLowZoneValue && now < FLowZoneValue;
    const bool roseAboveHigh = onRiseAboveHigh && before < FHighZoneValue && now >= FHighZoneValue;
    if (fellBelowLow)
        onFallBelowLow(this);
    if (roseAboveHigh)
        onRiseAboveHigh(this);
    if (fellBelowLow || roseAboveHigh)
        return;
    if (onFallBelowHigh && before >= FHighZoneValue && now < FHighZoneValue)
        onFallBelowHigh(this);
    if (onRiseAboveLow && before < FLowZoneValue && now >= FLowZoneValue)
        onRiseAboveLow(this);
}

void TAnalogMeter::SetTickPrecision(int value)
{
    setProperty(FTickPrecision, ToByte(value), Redraw::Foreground);
}

void TAnalogMeter::SetTickDigits(int value)
{
    setProperty(FTickDigits, ToByte(value), Redraw::Foreground);
}

void TAnalogMeter::SetValuePrecision(int value)
{
    setProperty(FValuePrecision, ToByte(value), Redraw::All);
}

void TAnalogMeter::SetValueDigits(int value)
{
    setProperty(FValueDigits, ToByte(value), Redraw::All);
}

void TAnalogMeter::SetAngularRange(int value)
{
    value = std::clamp(value, 10, 360);
    if (value == FAngularRange)
        return;
    FAngularRange = value;
    FStartAngle = float(360 - value) / 2.0f;
    layOut();
    if (!FBitmap.isNull() && FBitmap.deviceIndependentSize() != QSizeF(FLayoutSize))
        sizeBitmap();
    fullRedraw();
}

void TAnalogMeter::SetTickCount(int value)
{
    setProperty(FTickCount, std::clamp(value, 0, 100), Redraw::Foreground);
}

void TAnalogMeter::SetLowZone(int percent)
{
    percent = std::clamp(percent, 0, 100);
    SetLowZoneValue(float(double(FMin) + (double(FMax) - FMin) * percent / 100.0));
}

void TAnalogMeter::SetHighZone(int percent)
{
    percent = std::clamp(percent, 0, 100);
    SetHighZoneValue(float(double(FMin) + (double(FMax) - FMin) * percent / 100.0));
}

// Zone values act on every write, even of the same value.
void TAnalogMeter::SetLowZoneValue(float value)
{
    if (std::isnan(value))
        return;
    value = std::max(std::min(value, FMax), FMin);
    if (value > FHighZoneValue)
        FHighZoneValue = value;
    const float old = FLowZoneValue;
    FLowZoneValue = value;
    fullRedraw();
    if (!FEnableZoneEvents)
        return;
    if (onFallBelowLow && FValue >= old && FValue < value)
        onFallBelowLow(this);
    if (onRiseAboveLow && FValue < old && FValue >= value)
        onRiseAboveLow(this);
}

void TAnalogMeter::SetHighZoneValue(float value)
{
    if (std::isnan(value))
        return;
    value = std::max(std::min(value, FMax), FMin);
    if (value < FLowZoneValue)
        FLowZoneValue = value;
    const float old = FHighZoneValue;
    FHighZoneValue = value;
    fullRedraw();
    if (!FEnableZoneEvents)
        return;
    if (onFallBelowHigh && FValue >= old && FValue < value)
        onFallBelowHigh(this);
    if (onRiseAboveHigh && FValue < old && FValue >= value)
        onRiseAboveHigh(this);
}

void TAnalogMeter::SetHighZoneColor(const QColor& value)
{
    setProperty(FHighZoneColor, value, Redraw::All);
}

void TAnalogMeter::SetLowZoneColor(const QColor& value)
{
    setProperty(FLowZoneColor, value, Redraw::All);
}

void TAnalogMeter::SetOKZoneColor(const QColor& value)
{
    setProperty(FOKZoneColor, value, Redraw::All);
}

void TAnalogMeter::SetTickColor(const QColor& value)
{
    setProperty(FTickColor, value, Redraw::Foreground);
}

void TAnalogMeter::SetColor(const QColor& value)
{
    setProperty(FColor, value, Redraw::All);
}

void TAnalogMeter::SetKnobSize(int value)
{
    setProperty(FKnobSize, ToByte(value), Redraw::Foreground);
}

void TAnalogMeter::SetNeedleWidth(int value)
{
    setProperty(FNeedleWidth, ToByte(value), Redraw::Foreground);
}

void TAnalogMeter::SetShowTicks(bool value)
{
    setProperty(FShowTicks, value, Redraw::All);
}

void TAnalogMeter::SetShowTicksScale(bool value)
{
    setProperty(FShowTicksScale, value, Redraw::All);
}

void TAnalogMeter::SetShowZones(bool value)
{
    setProperty(FShowZones, value, Redraw::All);
}

void TAnalogMeter::SetShowFrame(bool value)
{
    setProperty(FShowFrame, value, Redraw::All);
}

void TAnalogMeter::SetShowValue(bool value)
{
    setProperty(FShowValue, value, Redraw::All);
}

void TAnalogMeter::SetFont(const QFont& value)
{
    if (value == FFont)
        return;
    FFont = value;
    // Takes effect at the next layout (a resize or a new angular range).
    FTextHeight = QFontMetrics(Aliased(FFont)).height();
    if (FShowValue || FShowTicksScale || !FCaption.isEmpty())
        fullRedraw();
}

// --- Drawing ---------------------------------------------------------------

void TAnalogMeter::Paint()
{
    update();
}

void TAnalogMeter::foregroundRedraw()
{
    FFrames.Clear();  // a property of the face may have changed
    if (FBitmap.isNull())
        return;  // nothing to draw on before the first resize
    {
        PixelCanvas canvas(FBitmap);
        drawForeground(canvas);
    }
    Paint();
}

// Only the value changed. The face is laid over the image from its kept
// layer instead of being drawn again (see MeterFrames), and a needle shown
// before over the same face is taken from its kept frame; the needle, the
// knob and the read-out are drawn as ever. A see-through face blends with
// what lies beneath it, which a layer drawn on clear cannot repeat: it is
// drawn each time.
void TAnalogMeter::valueRedraw()
{
    if (FBitmap.isNull())
        return;
    if (!FUseFaceLayer || !faceIsOpaque()) {
        foregroundRedraw();
        return;
    }
    if (!FFrames.FaceFits(FBitmap)) {
        FFrames.MakeFace(FBitmap, [this](PixelCanvas& canvas) { drawFace(canvas); });
        FDrawnNeedle.reset();
    }
    const NeedleLook look = needleLook();
    if (FDrawnNeedle == look)
        return;
    const quint64 frameKey = MeterFrames::Key(look.tip, look.zone);
    if (const QImage* kept = FFrames.Frame(frameKey)) {
        FBitmap = *kept;
    } else {
        // Without a read-out (which is erased by drawing over the last one,
        // so it carries from frame to frame) the faced image never changes:
        // every needle after this one starts from a copy of it.
        FFrames.LayFace(FBitmap, !FShowValue);
        {
            PixelCanvas canvas(FBitmap);
            drawNeedle(canvas);
        }
        FFrames.Keep(frameKey, FBitmap);
    }
    showNeedle(look);
}

// Over the same face two frames differ only where either needle and its
// knob lie, so only that is painted and sent to the screen. A read-out
// changes elsewhere: then all of it.
void TAnalogMeter::showNeedle(const NeedleLook& look)
{
    if (FDrawnNeedle && !FShowValue)
        update(needleBounds(*FDrawnNeedle) | needleBounds(look));
    else
        Paint();
    FDrawnNeedle = look;
}

QRect TAnalogMeter::needleBounds(const NeedleLook& look) const
{
    const QPoint c = FLayout.centre;
    const int pen = FNeedleWidth + 2;
    const QRect needle = QRect(c, look.tip).normalized().adjusted(-pen, -pen, pen, pen);
    const int k = KnobRadius() + 3;   // the shadow's wide pen, one pixel right
    return needle | QRect(c.x() - k, c.y() - k, 2 * k + 2, 2 * k + 1);
}

TAnalogMeter::NeedleLook TAnalogMeter::needleLook() const
{
    NeedleLook look;
    look.tip = pointAt(NeedleAxes(), AngleOf(FValue));
    look.zone = ZoneColor(FValue).rgba();
    if (FShowValue)
        look.readOut = FloatToStrF(FPreviousValue, TFloatFormat::ffFixed, FValuePrecision, FValueDigits) + QLatin1Char('|')
                       + FloatToStrF(FValue, TFloatFormat::ffFixed, FValuePrecision, FValueDigits);
    return look;
}

bool TAnalogMeter::faceIsOpaque() const
{
    return FColor.alpha() == 255 && FTickColor.alpha() == 255 && FFontColor.alpha() == 255
           && outlineColor().alpha() == 255;
}

void TAnalogMeter::fullRedraw()
{
    FFrames.Clear();
    if (FBitmap.isNull())
        return;
    {
        PixelCanvas canvas(FBitmap);
        drawBackground(canvas);
        drawForeground(canvas);
    }
    Paint();
}

void TAnalogMeter::layOut()
{
    FLayoutSize = size();
    FLayout = ComputeLayout(FLayoutSize.width(), FLayoutSize.height(), FTextHeight, FStartAngle);
}

// The image at the laid-out size and at the screen's pixel density.
void TAnalogMeter::sizeBitmap()
{
    const qreal ratio = devicePixelRatioF();
    FBitmap = QImage(FLayoutSize * ratio, QImage::Format_RGB32);
    FBitmap.setDevicePixelRatio(ratio);
}

void TAnalogMeter::resizeEvent(QResizeEvent*)
{
    if (width() < MinWidth || height() < MinHeight) {
        resize(std::max(width(), MinWidth), std::max(height(), MinHeight));
        return;
    }
    if (onResize)
        onResize(this);
    layOut();
    sizeBitmap();
    FFrames.Clear();
    PixelCanvas canvas(FBitmap);
    drawBackground(canvas);
    drawForeground(canvas);
    // Qt paints the resized control itself.
}

void TAnalogMeter::paintEvent(QPaintEvent*)
{
    if (!FBitmap.isNull() && FBitmap.devicePixelRatio() != devicePixelRatioF()) {
        // Moved to a screen of another density: the same picture, finer or coarser.
        sizeBitmap();
        FFrames.Clear();
        PixelCanvas canvas(FBitmap);
        drawBackground(canvas);
        drawForeground(canvas);
    }
    QPainter painter(this);
    if (FBitmap.isNull())
        painter.fillRect(rect(), FColor);
    else
        painter.drawImage(QPoint(0, 0), FBitmap);
}

QColor TAnalogMeter::outlineColor() const
{
    const QColor shadow = named_color::BtnShadow();
    return FColor == shadow ? named_color::Light3D() : shadow;
}

void TAnalogMeter::drawBackground(PixelCanvas& canvas)
{
    const int w = FLayoutSize.width();
    const int h = FLayoutSize.height();
    canvas.SetBrush(FColor);
    canvas.FillRect(QRect(0, 0, w, h));
    if (!FShowZones)
        return;
    const QPoint c = FLayout.centre;
    const QSize outer = FLayout.outer;
    const int left = c.x() - outer.width();
    const int top = c.y() - outer.height();
    const int right = c.x() + outer.width();
    const int bottom = c.y() + outer.height();
    const QPoint start = pointAt(outer, FStartAngle);
    const QPoint end(2 * c.x() - start.x(), start.y());  // the start mirrored about the vertical axis
    canvas.SetPen(outlineColor(), 2);
    if (FLowZoneValue > FMin) {
        canvas.SetBrush(FLowZoneColor);
        canvas.Pie(left, top, right, bottom, pointAt(outer, AngleOf(FLowZoneValue)), start);
    }
    if (FHighZoneValue > FLowZoneValue) {
        canvas.SetBrush(FOKZoneColor);
        canvas.Pie(left, top, right, bottom, pointAt(outer, AngleOf(FHighZoneValue)),
                   pointAt(outer, AngleOf(FLowZoneValue)));
    }
    if (FHighZoneValue < FMax) {
        canvas.SetBrush(FHighZoneColor);
        canvas.Pie(left, top, right, bottom, end, pointAt(outer, AngleOf(FHighZoneValue)));
    }
}

void TAnalogMeter::drawForeground(PixelCanvas& canvas)
{
    drawFace(canvas);
    drawNeedle(canvas);
}

// The scale's arc, the face, the ticks, their labels and the caption.
void TAnalogMeter::drawFace(PixelCanvas& canvas)
{
    const QPoint c = FLayout.centre;
    const QSize inner = FLayout.inner;

    // Face: the scale's arc, then a filled ellipse that leaves a ring of the
    // zone wedges and wipes what the last drawing left inside it.
    if (FShowZones) {
        const QPoint start = pointAt(FLayout.outer, FStartAngle);
        const QPoint end(2 * c.x() - start.x(), start.y());
        canvas.SetPen(outlineColor(), 2);
        canvas.Arc(c.x() - inner.width(), c.y() - inner.height(), c.x() + inner.width(),
                   c.y() + inner.height(), end, start);
    }
    canvas.SetPen(FColor, 2);
    canvas.SetBrush(FColor);
    canvas.Ellipse(c.x() - inner.width() + 2, c.y() - inner.height() + 2, c.x() + inner.width() - 2,
                   c.y() + inner.height() - 2);

    const int t = TickLength();
    const QSize tickInner = inner - QSize(t, t);
    const auto tickValue = [this](int i) {
        return float(double(FMin) + (double(FMax) - FMin) * i / (FTickCount - 1));
    };
    if (FShowTicks && FTickCount > 1) {
        canvas.SetPen(FTickColor, 1);
        for (int i = 0; i < FTickCount; ++i) {
            const float theta = AngleOf(tickValue(i));
            const QPoint from = pointAt(inner, theta);
            const QPoint to = pointAt(tickInner, theta);
            canvas.MoveTo(from.x(), from.y());
            canvas.LineTo(to.x(), to.y());
        }
    }
    if (FShowTicksScale && FTickCount > 1)
        drawTickLabels(canvas);

    if (!FCaption.isEmpty()) {
        canvas.SetFont(FFont, FFontColor);
        canvas.SetBrush(FColor);
        canvas.SetTextBackground(false);
        canvas.TextOut(c.x() - canvas.TextWidth(FCaption) / 2, CaptionTop(), FCaption);
    }

}

// The read-out, the needle and its knob, and the frame.
void TAnalogMeter::drawNeedle(PixelCanvas& canvas)
{
    const int w = FLayoutSize.width();
    const int h = FLayoutSize.height();
    const QPoint c = FLayout.centre;
    const int readOutTop = h - FLayout.margin - FTextHeight - 1;
    if (FShowValue) {
        // The old read-out drawn again in the face colour erases it.
        const QString old = FloatToStrF(FPreviousValue, TFloatFormat::ffFixed, FValuePrecision, FValueDigits);
        canvas.SetFont(FFont, FColor);
        canvas.SetTextBackground(true);
        canvas.TextOut(c.x() - canvas.TextWidth(old) / 2, readOutTop, old);
    }

    canvas.SetPen(FTickColor, FNeedleWidth);
    canvas.MoveTo(c.x(), c.y());
    const QPoint tip = pointAt(NeedleAxes(), AngleOf(FValue));
    canvas.LineTo(tip.x(), tip.y());
    const int k = KnobRadius();
    canvas.SetPen(named_color::BtnShadow(), 3);
    canvas.ClearBrush();
    canvas.Ellipse(c.x() - k + 1, c.y() - k, c.x() + k + 1, c.y() + k);  // shadow one pixel right
    const QColor zone = ZoneColor(FValue);
    canvas.SetPen(zone, 1);
    canvas.SetBrush(zone);
    canvas.Ellipse(c.x() - k, c.y() - k, c.x() + k, c.y() + k);

    if (FShowValue) {
        const QString text = FloatToStrF(FValue, TFloatFormat::ffFixed, FValuePrecision, FValueDigits);
        canvas.SetFont(FFont, FFontColor);
        canvas.SetTextBackground(true);
        canvas.TextOut(c.x() - canvas.TextWidth(text) / 2, readOutTop, text);
    }

    if (FShowFrame) {
        // Sunken: dark at the top and left, light at the bottom and right.
        canvas.SetPen(named_color::BtnShadow(), 1);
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
void TAnalogMeter::drawTickLabels(PixelCanvas& canvas)
{
    const QPoint c = FLayout.centre;
    const int t = TickLength();
    const QSize axes = FLayout.inner - QSize(t, t);
    canvas.SetFont(FFont, FTickColor);
    canvas.SetTextBackground(true);
    for (int i = 0; i < FTickCount; ++i) {
        const float v = float(double(FMin) + (double(FMax) - FMin) * i / (FTickCount - 1));
        const QString text = FloatToStrF(v, TFloatFormat::ffFixed, FTickPrecision, FTickDigits);
        const int w = canvas.TextWidth(text);
        const int h = canvas.TextHeight(text);
        const float theta = AngleOf(v);
        const QPoint off = EllipsePoint(axes.width(), axes.height(), theta);
        const auto part = [](int size, float q) { return int(std::trunc(double(size) * q)); };
        int left;
        int top;
        if (theta <= 45.0f || theta >= 315.0f) {
            const float q = theta <= 45.0f ? (45.0f - theta) / 90.0f : 1.0f - (theta - 315.0f) / 90.0f;
            left = c.x() + off.x() - part(w, q);
            top = c.y() + off.y() - h;
        } else if (theta < 135.0f) {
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
    canvas.SetFont(FFont, FFontColor);
}
