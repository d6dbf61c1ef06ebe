#include "visual/AnalogMeter.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "visual/FloatFormat.h"
#include "visual/MeterDial.h"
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
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kDefaultWidth, kDefaultHeight);
    layOut();
}

TAnalogMeter::~TAnalogMeter() = default;

// --- Maths -----------------------------------------------------------------

TMeterLayout TAnalogMeter::ComputeLayout(int width, int height, int textHeight, float startAngle)
{
    // For 121 by 117 pixels, text height 8 and start angle 45: m is 5, ha 97 and wa 111, the
    // search below gives ry = 57, the centre is (60, 62), outer 55 by 57, gap 9 and inner 46 by
    // 48.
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
        // Half the height can start the search, since the scale's ends never lie more than d below
        // the centre. The loop stops at the first d that no longer fits, hence the step back by
        // one: with ha = 97, d = 57 needs about 96.8 and d = 58 about 98.1.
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
    // Polar form of the ellipse: r is the distance from the centre along theta. As y runs down, 0
    // degrees gives (0, b), 90 gives (-a, 0) and 180 gives (0, -b).
    const double radians = double(theta) * kRadiansPerDegree;
    const float s = float(std::sin(radians));
    const float c = float(std::cos(radians));
    float r = 0.0f;
    // A semi-axis of zero or less leaves r at 0, so the point falls on the centre. A needle width
    // of 255 on a small dial gives such axes.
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
    // On a scale of 0..100 with range 270 and start 45, value 50 gives 50 * 270 / 100 + 45 = 180,
    // the top. Values beyond the scale are not clamped here.
    return float((double(value) - FMin) * FAngularRange / (double(FMax) - FMin) + FStartAngle);
}

QPoint TAnalogMeter::PointAt(QSize axes, float theta) const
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
    // Ends the needle its pen width and one pixel short of the inner ellipse, so that the next
    // fill of the face can cover it. Inner 46 by 48 with width 2 gives 43 by 45.
    return FLayout.inner - QSize(FNeedleWidth + 1, FNeedleWidth + 1);
}

int TAnalogMeter::CaptionTop() const
{
    const int cy = FLayout.centre.y();
    if (FCaptionPosition == TCaptionPos::cpTop)
        return (2 * cy - FLayout.margin - FLayout.inner.height() - 1) / 2 + FCaptionVertAdj;
    const int ch = QFontMetrics(Aliased(FFont)).height();
    return (cy + FLayout.margin + FLayoutSize.height() - FTextHeight - 2 - FLayout.gap) / 2 + FCaptionVertAdj - ch / 2;
}

int TAnalogMeter::ReadOutTop() const
{
    // drawNeedle works out the same row for itself, so the two formulas must change together.
    // Height 117, margin 5 and text height 8 give 103.
    return FLayoutSize.height() - FLayout.margin - FTextHeight - 1;
}

QColor TAnalogMeter::ZoneColor(float value) const
{
    // A threshold belongs to its own zone: with 10 and 90 on 0..100, 10 is low and 90 is high. A
    // low threshold at FMin or a high one at FMax means that zone does not exist. Where both
    // thresholds meet, the low colour wins.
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
    // Only whole percentages survive: a threshold at 12.4 percent lands on 12.
    SetLowZone(low);
    SetHighZone(high);
}

void TAnalogMeter::SetValue(float value)
{
    // NaN would fail every comparison below and be stored, so it is dropped here; infinities clamp
    // to the scale's ends.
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
    // Both tests finish before either handler runs, as a handler may move the thresholds. With 10
    // and 90, a drop from 95 to 5 calls only onFallBelowLow, and one from 95 to 50 only
    // onFallBelowHigh. An unset handler counts as no crossing: without onFallBelowLow, the drop
    // from 95 to 5 reaches onFallBelowHigh.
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
    // layOut takes the control's current size, which can differ from the image's while a resize
    // event is still pending. Drawing the new layout needs an image of the same size.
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
    reportThresholdMove(old, value, onFallBelowLow, onRiseAboveLow);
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
    reportThresholdMove(old, value, onFallBelowHigh, onRiseAboveHigh);
}

// A threshold moved over the value: the value now lies on its other side.
void TAnalogMeter::reportThresholdMove(float old, float now, const Notify& fellBelow, const Notify& roseAbove)
{
    if (!FEnableZoneEvents)
        return;
    if (fellBelow && FValue >= old && FValue < now)
        fellBelow(this);
    if (roseAbove && FValue < old && FValue >= now)
        roseAbove(this);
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
    // With no text shown the picture does not depend on the font, so the image and the stored face
    // can stay.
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
        FFrames.MakeFace(FBitmap, [this](PixelCanvas& canvas) { MeterDial(*this).DrawFace(canvas); });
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
            MeterDial(*this).DrawNeedle(canvas);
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
    // The old bounds are needed to clear the previous needle from the screen, so FDrawnNeedle is
    // replaced only afterwards.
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
    const int k = KnobRadius() + 3;  // the shadow's wide pen, one pixel right
    return needle | QRect(c.x() - k, c.y() - k, 2 * k + 2, 2 * k + 1);
}

TAnalogMeter::NeedleLook TAnalogMeter::needleLook() const
{
    NeedleLook look;
    look.tip = PointAt(NeedleAxes(), AngleOf(FValue));
    look.zone = ZoneColor(FValue).rgba();
    if (FShowValue)
        look.readOut = FloatToStrF(FPreviousValue, TFloatFormat::ffFixed, FValuePrecision, FValueDigits)
                       + QLatin1Char('|') + FloatToStrF(FValue, TFloatFormat::ffFixed, FValuePrecision, FValueDigits);
    return look;
}

bool TAnalogMeter::faceIsOpaque() const
{
    return FColor.alpha() == 255 && FTickColor.alpha() == 255 && FFontColor.alpha() == 255
           && MeterDial::OutlineColor(FColor).alpha() == 255;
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
    // A 121 by 117 control at density 2 gets an image of 242 by 234 pixels, while drawing keeps to
    // the control's coordinates. The new pixels are uninitialised, so each caller goes on to draw
    // background and foreground.
    const qreal ratio = devicePixelRatioF();
    FBitmap = QImage(FLayoutSize * ratio, QImage::Format_RGB32);
    FBitmap.setDevicePixelRatio(ratio);
}

void TAnalogMeter::resizeEvent(QResizeEvent*)
{
    if (width() < kMinWidth || height() < kMinHeight) {
        resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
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

void TAnalogMeter::drawBackground(PixelCanvas& canvas) const
{
    MeterDial(*this).DrawBackground(canvas);
}

void TAnalogMeter::drawForeground(PixelCanvas& canvas) const
{
    const MeterDial dial(*this);
    dial.DrawFace(canvas);
    dial.DrawNeedle(canvas);
}
