#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

// Rotary knob. The pointer sweeps 300 degrees, from lower left at Min to lower
// right at Max; the left mouse button turns it, every button is reported. A
// drag follows the pointer round the face and stops at either end: it never
// jumps across the gap at the bottom.
class TKnob : public QWidget {
    Q_OBJECT

public:
    using ChangeHandler = std::function<void(TKnob*)>;
    using MouseHandler = std::function<void(TKnob*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>;

    explicit TKnob(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    // Min and Max keep the position within the new range without running OnChange.
    void SetMin(int value);
    void SetMax(int value);
    // Holds the value within Min..Max (unless Max is below Min), then runs
    // OnChange, also when the position stays the same.
    void SetPosition(int value);

    int PageSize() const { return FPageSize; }
    void SetPageSize(int value) { FPageSize = value; }
    bool SpringLoaded() const { return FSpringLoaded; }
    void SetSpringLoaded(bool value) { FSpringLoaded = value; }
    // Colour of the pointer; an invalid colour draws it in the palette's button text.
    QColor LineColor() const { return FLineColor; }
    void SetLineColor(const QColor& value);
    // A label that shows the position as a number, if one is given.
    QLabel* PositionLabel() const;
    void SetPositionLabel(QLabel* label);
    // Not drawn (the knob is too small for text); serves as its accessible name.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    // What one notch of the mouse wheel (120 eighths of a degree) turns the
    // knob by; 0, the default, leaves the wheel to the parent.
    int WheelStep() const { return FWheelStep; }
    void SetWheelStep(int value);

    ChangeHandler OnChange;
    MouseHandler OnMouseDown;
    MouseHandler OnMouseUp;

    // The knob's angle in degrees clockwise from straight up for a position:
    // -150 at Min, +150 at Max.
    double AngleOf(int position) const;
    // The position a pointer angle (degrees clockwise from up) turns the knob to;
    // angles in the gap at the bottom snap to the nearer end.
    int PositionAtAngle(double degrees) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointF Centre() const;
    double FaceRadius() const;
    // The pointer's direction in degrees clockwise from up, -180..180; false
    // at the very centre, where it has none.
    bool PointerAngle(const QPointF& point, double& degrees) const;
    void StartDrag(double degrees, bool always);
    void DragTo(double degrees);
    void Step(long long delta);
    void ShowPosition();

    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FPageSize = 10;
    bool FSpringLoaded = false;
    QColor FLineColor;
    QPointer<QLabel> FPositionLabel;
    QString FCaption;
    int FWheelStep = 0;
    int FWheelRest = 0;  // eighths of a degree not yet worth a notch
    // While the left button turns the knob: where the pointer was last, and
    // the end it is held at after passing it (none while it follows).
    enum class Held { None, AtMin, AtMax };
    bool FDragging = false;
    double FDragAngle = 0.0;
    bool FHasDragAngle = false;
    Held FHeld = Held::None;
};
