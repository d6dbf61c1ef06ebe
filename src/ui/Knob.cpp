#include "ui/Knob.h"

#include "ui/Accessibility.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kHalfSweep = 150.0;  // degrees either side of straight up
constexpr double kPi = 3.14159265358979323846;
constexpr int kWheelNotch = 120;  // eighths of a degree

int ToInt(long long value)
{
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Sizes of the drawing for a knob of the given side, in logical pixels. The
// design is made for 44 pixels; thin parts keep a minimum so small knobs stay clear.
struct KnobGeometry {
    double side;
    double arcWidth;
    double arcRadius;
    double faceRadius;
    double rimWidth;

    explicit KnobGeometry(double s) : side(s)
    {
        // For a side of 44, k is 1: the arc is 3 wide at radius 20, the face has radius 16 and the
        // rim is 2.5. The extra 0.5 in arcRadius keeps the arc's smoothed edge inside the widget.
        const double k = s / 44.0;
        arcWidth = std::max(2.0, 3.0 * k);
        arcRadius = s / 2.0 - arcWidth / 2.0 - 0.5;
        faceRadius = arcRadius - arcWidth / 2.0 - std::max(1.5, 2.5 * k);
        rimWidth = std::max(1.5, 2.5 * k);
    }
};

// Qt's arcs count counter-clockwise from three o'clock in sixteenths of a degree.
int QtArcAngle(double knobDegrees)
{
    // Lower left, -150, becomes (90 + 150) * 16 = 3840, which is 240 degrees in Qt's terms.
    return static_cast<int>(std::lround((90.0 - knobDegrees) * 16.0));
}

}  // namespace

TKnob::TKnob(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleFactory();
    setFocusPolicy(Qt::StrongFocus);
}

void TKnob::SetMin(int value)
{
    FMin = value;
    // std::clamp is undefined when the low bound exceeds the high one, so an inverted range leaves
    // the position alone until the other setter repairs it. From 0..100, SetMin(200) keeps
    // position 0 and a following SetMax(300) lifts it to 200.
    if (FMax >= FMin)
        FPosition = std::clamp(FPosition, FMin, FMax);
    ShowPosition();
    update();
}

void TKnob::SetMax(int value)
{
    FMax = value;
    if (FMax >= FMin)
        FPosition = std::clamp(FPosition, FMin, FMax);
    ShowPosition();
    update();
}

void TKnob::SetPosition(int value)
{
    if (FMax >= FMin)
        value = std::clamp(value, FMin, FMax);
    if (value != FPosition) {
        FPosition = value;
        ShowPosition();
        update();
    }
    // Comes last so that the handler sees the new position and label. A handler that sets this
    // same knob re-enters here and needs its own condition to stop.
    if (OnChange)
        OnChange(this);
}

void TKnob::SetLineColor(const QColor& value)
{
    FLineColor = value;
    update();
}

QLabel* TKnob::PositionLabel() const
{
    return FPositionLabel.data();
}

void TKnob::SetPositionLabel(QLabel* label)
{
    FPositionLabel = label;
    ShowPosition();
}

void TKnob::SetCaption(const QString& value)
{
    FCaption = value;
    setAccessibleName(value);
}

double TKnob::AngleOf(int position) const
{
    if (FMax <= FMin)
        return -kHalfSweep;
    const double share = (static_cast<double>(position) - FMin) / (static_cast<double>(FMax) - FMin);
    return -kHalfSweep + 2.0 * kHalfSweep * std::clamp(share, 0.0, 1.0);
}

int TKnob::PositionAtAngle(double degrees) const
{
    // For example, 190 becomes -170, which is in the gap on the left and gives Min.
    degrees = std::remainder(degrees, 360.0);  // into -180..180
    if (degrees > kHalfSweep)
        return FMax;
    if (degrees < -kHalfSweep)
        return FMin;
    const double share = (degrees + kHalfSweep) / (2.0 * kHalfSweep);
    const double span = static_cast<double>(FMax) - FMin;
    return ToInt(static_cast<long long>(FMin) + std::llround(share * span));
}

QSize TKnob::sizeHint() const
{
    return {44, 44};
}

QPointF TKnob::Centre() const
{
    return {width() / 2.0, height() / 2.0};
}

double TKnob::FaceRadius() const
{
    return std::min(width(), height()) / 2.0;
}

bool TKnob::PointerAngle(const QPointF& point, double& degrees) const
{
    const QPointF d = point - Centre();
    if (std::hypot(d.x(), d.y()) < 0.5)
        return false;
    degrees = std::atan2(d.x(), -d.y()) * 180.0 / kPi;
    return true;
}

// A press turns to the pointer at once, also in the gap (to the nearer
// end), and is then held there as if it had been dragged past that end.
void TKnob::StartDrag(double degrees, bool always)
{
    FHasDragAngle = true;
    FDragAngle = degrees;
    FHeld = degrees > kHalfSweep ? Held::AtMax : degrees < -kHalfSweep ? Held::AtMin : Held::None;
    const int target = PositionAtAngle(degrees);
    if (always || target != FPosition)
        SetPosition(target);
}

// Each move is taken as the shorter way round from the last one. Passing an
// end holds the knob there; it follows again only once the pointer comes
// back into the sweep across that same end, so going on round through the
// gap, or jumping over it, never reaches the other end.
void TKnob::DragTo(double degrees)
{
    const double from = FDragAngle;
    const double turn = std::remainder(degrees - from, 360.0);
    FDragAngle = degrees;
    int target = FPosition;
    switch (FHeld) {
    case Held::None:
        if (from + turn > kHalfSweep) {
            FHeld = Held::AtMax;
            target = FMax;
        } else if (from + turn < -kHalfSweep) {
            FHeld = Held::AtMin;
            target = FMin;
        } else {
            target = PositionAtAngle(degrees);
        }
        break;
    case Held::AtMax: {
        const double beyond = std::remainder(from - kHalfSweep, 360.0);  // > 0: past the end, clockwise
        if (beyond > 0.0 && beyond + turn <= 0.0) {
            FHeld = Held::None;
            target = PositionAtAngle(degrees);
        } else {
            target = FMax;
        }
        break;
    }
    case Held::AtMin: {
        const double beyond = std::remainder(from + kHalfSweep, 360.0);  // < 0: past the end, anticlockwise
        if (beyond < 0.0 && beyond + turn >= 0.0) {
            FHeld = Held::None;
            target = PositionAtAngle(degrees);
        } else {
            target = FMin;
        }
        break;
    }
    }
    if (FMax >= FMin)
        target = std::clamp(target, FMin, FMax);
    if (target != FPosition)
        SetPosition(target);
}

void TKnob::Step(long long delta)
{
    SetPosition(ToInt(static_cast<long long>(FPosition) + delta));
}

void TKnob::ShowPosition()
{
    if (FPositionLabel)
        FPositionLabel->setText(QString::number(FPosition));
    AccessibleValueChanged(this, FPosition);
}

void TKnob::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (event->button() == Qt::LeftButton) {
        const QPointF d = point - Centre();
        if (std::hypot(d.x(), d.y()) <= FaceRadius()) {
            FDragging = true;
            FHasDragAngle = false;
            if (double degrees = 0.0; PointerAngle(point, degrees))
                StartDrag(degrees, true);
        }
    }
    event->accept();
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), point.toPoint().x(), point.toPoint().y());
}

void TKnob::mouseMoveEvent(QMouseEvent* event)
{
    double degrees = 0.0;
    if (FDragging && (event->buttons() & Qt::LeftButton) && PointerAngle(event->position(), degrees)) {
        if (FHasDragAngle)
            DragTo(degrees);
        else
            StartDrag(degrees, false);  // pressed at the very centre: the first direction places it
    }
    event->accept();
}

void TKnob::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        FDragging = false;
        FHasDragAngle = false;
        FHeld = Held::None;
    }
    event->accept();
    const QPoint point = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), point.x(), point.y());
}

void TKnob::SetWheelStep(int value)
{
    FWheelStep = value;
    FWheelRest = 0;
}

// Notch by notch, so every change is one step from the last; fine-grained
// wheels add up their small turns first. A turn back starts afresh.
void TKnob::wheelEvent(QWheelEvent* event)
{
    int delta = event->angleDelta().y();
    if (FWheelStep == 0 || delta == 0) {
        event->ignore();
        return;
    }
    if (event->inverted())
        delta = -delta;
    if ((delta > 0) != (FWheelRest > 0) && FWheelRest != 0)
        FWheelRest = 0;
    long long rest = static_cast<long long>(FWheelRest) + delta;
    const int sign = rest < 0 ? -1 : 1;
    for (; rest * sign >= kWheelNotch; rest -= sign * kWheelNotch) {
        const int limit = sign > 0 ? FMax : FMin;
        Step(static_cast<long long>(sign) * FWheelStep);
        if (FMax >= FMin && FPosition == limit) {
            rest = 0;  // what is left of a long turn is spent against the end
            break;
        }
    }
    FWheelRest = static_cast<int>(rest);
    event->accept();
}

void TKnob::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        Step(1);
        break;
    case Qt::Key_Down:
        Step(-1);
        break;
    case Qt::Key_End:
        SetPosition(FMax);
        break;
    default:
        // The base class ignores the key, which lets it travel on to the parent; returning here
        // skips the accept that would stop it.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TKnob::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void TKnob::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TKnob::paintEvent(QPaintEvent*)
{
    const KnobGeometry g(std::min(width(), height()));
    // At a side of 10 the face radius is exactly 1, so knobs of that size or less paint nothing.
    if (g.faceRadius <= 1.0)
        return;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(Centre());

    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    const QColor button = pal.color(QPalette::Button);

    // Sweep track, and the part up to the position in the highlight colour; a
    // range across zero (the pan) fills from the centre.
    const QRectF arcRect(-g.arcRadius, -g.arcRadius, 2 * g.arcRadius, 2 * g.arcRadius);
    QColor track = pal.color(QPalette::Mid);
    track.setAlpha(140);
    p.setPen(QPen(track, g.arcWidth, Qt::SolidLine, Qt::FlatCap));
    // A negative span runs clockwise in Qt, here from lower left over the top to lower right.
    p.drawArc(arcRect, QtArcAngle(-kHalfSweep), -static_cast<int>(2 * kHalfSweep * 16));
    // In -50..50, position 25 fills from 0 to 75 degrees; in 0..100 the fill starts at Min.
    const int origin = (FMin < 0 && FMax > 0) ? 0 : FMin;
    const double from = AngleOf(origin);
    const double to = AngleOf(FPosition);
    if (std::abs(to - from) > 0.01) {
        const QColor fill = enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Dark);
        p.setPen(QPen(fill, g.arcWidth, Qt::SolidLine, Qt::FlatCap));
        // Subtracting the two rounded angles makes the arc end exactly where QtArcAngle puts the
        // position. The span is negative, so clockwise, when the position is above the origin.
        p.drawArc(arcRect, QtArcAngle(from), QtArcAngle(to) - QtArcAngle(from));
    }

    // Face: a soft shadow, a rim lit from the upper left, and a flatter cap.
    const double r = g.faceRadius;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawEllipse(QPointF(0, r * 0.06 + 0.5), r + 0.5, r + 0.5);

    QLinearGradient rim(-r, -r, r, r);
    rim.setColorAt(0.0, button.lighter(160));
    rim.setColorAt(1.0, button.darker(165));
    p.setBrush(rim);
    p.drawEllipse(QPointF(0, 0), r, r);

    const double capRadius = r - g.rimWidth;
    // The focal point sits up and to the left of the centre, matching the light on the rim.
    QRadialGradient cap(QPointF(0, 0), capRadius, QPointF(-capRadius * 0.35, -capRadius * 0.45));
    cap.setColorAt(0.0, button.lighter(118));
    cap.setColorAt(1.0, button.darker(112));
    p.setBrush(cap);
    p.drawEllipse(QPointF(0, 0), capRadius, capRadius);

    // Outline; it turns to the highlight colour while the knob has the focus.
    const bool focused = hasFocus();
    const QColor outline = focused ? pal.color(QPalette::Highlight) : button.darker(190);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, focused ? std::max(1.5, g.side / 30.0) : 1.0));
    p.drawEllipse(QPointF(0, 0), r, r);

    // Pointer.
    QColor line = FLineColor.isValid() ? FLineColor : pal.color(QPalette::ButtonText);
    // Being disabled overrides a colour set through SetLineColor too.
    if (!enabled)
        line = pal.color(QPalette::Disabled, QPalette::ButtonText);
    const double rad = AngleOf(FPosition) * kPi / 180.0;
    // Reverses the atan2 in TurnToPointer: 0 degrees gives (0, -1), up, and 90 gives (1, 0),
    // right.
    const QPointF dir(std::sin(rad), -std::cos(rad));
    p.setPen(QPen(line, std::max(1.6, g.side / 20.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(dir * (capRadius * 0.35), dir * (capRadius * 0.88));
}
