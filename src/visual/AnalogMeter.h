#pragma once
// An analogue needle gauge: an elliptical dial fitted to the control's size,
// a ring of low, OK and high zones, ticks with optional labels, a caption, a
// needle whose knob takes the colour of the value's zone, an optional
// read-out and a sunken frame. Reports crossings of the two zone thresholds.
//
// Everything is drawn (by MeterDial) into an off-screen image of the
// control's size that painting copies in one block. The background layer
// (face colour and zone wedges) is drawn again only when the layout or a zone
// setting changes; the foreground layer (face, ticks, labels, caption,
// read-out, needle, knob, frame) is drawn over it on every change of the
// value, from the pictures MeterFrames keeps where it can.
//
// Angles are degrees from straight down, clockwise on screen: 90 is nine
// o'clock, 180 twelve o'clock. The scale runs clockwise from the start angle
// (Min) to 360 minus the start angle (Max), symmetric about the top.

#include <cstdint>
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include "visual/MeterFrames.h"

class PixelCanvas;

enum class TCaptionPos { cpTop, cpBottom };

// Where the dial's parts lie for the control's size, in pixels of the control.
struct TMeterLayout {
    int margin = 0;
    QPoint centre;
    QSize outer;  // semi-axes of the zone ring
    QSize inner;  // semi-axes of the face and of the ticks' outer ends
    int gap = 0;  // outer minus inner semi-axes
};

class TAnalogMeter : public QWidget {
    Q_OBJECT

public:
    using Notify = std::function<void(TAnalogMeter* sender)>;

    static constexpr int kMinWidth = 52;
    static constexpr int kMinHeight = 37;

    explicit TAnalogMeter(QWidget* parent = nullptr);
    ~TAnalogMeter() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TCaptionPos CaptionPosition() const { return FCaptionPosition; }
    void SetCaptionPosition(TCaptionPos value);
    int CaptionVertAdj() const { return FCaptionVertAdj; }
    void SetCaptionVertAdj(int value);  // outside -30..30 is ignored

    float Min() const { return FMin; }
    void SetMin(float value);
    float Max() const { return FMax; }
    void SetMax(float value);
    float Value() const { return FValue; }
    void SetValue(float value);
    // The value before the latest change, whose read-out the next drawing erases.
    float PreviousValue() const { return FPreviousValue; }

    int TickPrecision() const { return FTickPrecision; }
    void SetTickPrecision(int value);
    int TickDigits() const { return FTickDigits; }
    void SetTickDigits(int value);
    int ValuePrecision() const { return FValuePrecision; }
    void SetValuePrecision(int value);
    int ValueDigits() const { return FValueDigits; }
    void SetValueDigits(int value);

    int AngularRange() const { return FAngularRange; }
    void SetAngularRange(int value);  // held within 10..360
    int TickCount() const { return FTickCount; }
    void SetTickCount(int value);  // at most 100

    // Zones as whole percentages of the scale, read from and written through
    // the zone values.
    int LowZone() const;
    void SetLowZone(int percent);
    int HighZone() const;
    void SetHighZone(int percent);
    float LowZoneValue() const { return FLowZoneValue; }
    void SetLowZoneValue(float value);
    float HighZoneValue() const { return FHighZoneValue; }
    void SetHighZoneValue(float value);

    QColor HighZoneColor() const { return FHighZoneColor; }
    void SetHighZoneColor(const QColor& value);
    QColor LowZoneColor() const { return FLowZoneColor; }
    void SetLowZoneColor(const QColor& value);
    QColor OKZoneColor() const { return FOKZoneColor; }
    void SetOKZoneColor(const QColor& value);
    QColor TickColor() const { return FTickColor; }
    void SetTickColor(const QColor& value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value);

    int KnobSize() const { return FKnobSize; }
    void SetKnobSize(int value);
    int NeedleWidth() const { return FNeedleWidth; }
    void SetNeedleWidth(int value);

    bool ShowTicks() const { return FShowTicks; }
    void SetShowTicks(bool value);
    bool ShowTicksScale() const { return FShowTicksScale; }
    void SetShowTicksScale(bool value);
    bool ShowZones() const { return FShowZones; }
    void SetShowZones(bool value);
    bool ShowFrame() const { return FShowFrame; }
    void SetShowFrame(bool value);
    bool ShowValue() const { return FShowValue; }
    void SetShowValue(bool value);
    bool EnableZoneEvents() const { return FEnableZoneEvents; }
    void SetEnableZoneEvents(bool value) { FEnableZoneEvents = value; }

    // The drawing font. Changing it in place (as a stored form does) keeps
    // the layout's text height; SetFont measures it anew for the next layout.
    QFont& Font() { return FFont; }
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& value);
    QColor& FontColor() { return FFontColor; }
    const QColor& FontColor() const { return FFontColor; }

    Notify onResize;
    Notify onChange;
    Notify onRiseAboveHigh;
    Notify onFallBelowHigh;
    Notify onRiseAboveLow;
    Notify onFallBelowLow;

    // The layout for a control of the given size, text height and start
    // angle; the control keeps the one of its latest resize.
    static TMeterLayout ComputeLayout(int width, int height, int textHeight, float startAngle);
    // Offset from the centre of the point at angle theta on the ellipse with
    // semi-axes a and b, in single precision, rounded half to even.
    static QPoint EllipsePoint(int a, int b, float theta);

    const TMeterLayout& Layout() const { return FLayout; }
    QSize LayoutSize() const { return FLayoutSize; }  // the control's size at its latest layout
    float StartAngle() const { return FStartAngle; }
    int TextHeight() const { return FTextHeight; }
    float AngleOf(float value) const;
    // The point at angle theta on the ellipse with the given semi-axes about the centre.
    QPoint PointAt(QSize axes, float theta) const;
    int TickLength() const;
    int KnobRadius() const;
    QSize NeedleAxes() const;
    int CaptionTop() const;  // for the caption in the current font
    int ReadOutTop() const;
    // The knob's colour for a value: the zone it lies in.
    QColor ZoneColor(float value) const;
    // What painting shows.
    const QImage& Bitmap() const { return FBitmap; }
    // Needle moves lay a once-drawn face over the image instead of drawing
    // it again; on by default, off to compare against drawing it each time.
    void SetFaceLayer(bool on)
    {
        FUseFaceLayer = on;
        FFrames.Clear();
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a property's change draws again: the face and needle over the
    // zone wedges kept beneath them, or everything.
    enum class Redraw { Foreground, All };
    template <typename T>
    void setProperty(T& field, const T& value, Redraw redraw);

    void Paint();
    void foregroundRedraw();
    void valueRedraw();
    void fullRedraw();
    void layOut();
    void sizeBitmap();
    void drawBackground(PixelCanvas& canvas) const;
    void drawForeground(PixelCanvas& canvas) const;
    bool faceIsOpaque() const;
    void writeZonesBack(int low, int high);
    void reportThresholdMove(float old, float now, const Notify& fellBelow, const Notify& roseAbove);

    QImage FBitmap;
    MeterFrames FFrames;
    // What the last needle drawn over the face looked like: a value that
    // moves the needle by less than a pixel (and changes no read-out) draws
    // nothing.
    struct NeedleLook {
        QPoint tip;
        QRgb zone = 0;
        QString readOut;
        bool operator==(const NeedleLook&) const = default;
    };
    NeedleLook needleLook() const;
    QRect needleBounds(const NeedleLook& look) const;
    void showNeedle(const NeedleLook& look);
    std::optional<NeedleLook> FDrawnNeedle;
    bool FUseFaceLayer = true;
    QSize FLayoutSize;  // the control's size the layout was made for
    float FStartAngle = 45.0f;
    TMeterLayout FLayout;
    int FTextHeight = 8;
    float FPreviousValue = 0.0f;

    bool FEnableZoneEvents = true;
    QColor FColor;
    QString FCaption = QStringLiteral("mV");
    TCaptionPos FCaptionPosition = TCaptionPos::cpTop;
    int FCaptionVertAdj = 0;
    float FMin = 0.0f;
    float FMax = 100.0f;
    float FValue = 0.0f;
    int FAngularRange = 270;
    int FTickCount = 11;
    float FLowZoneValue = 10.0f;
    float FHighZoneValue = 90.0f;
    bool FShowZones = true;
    bool FShowFrame = true;
    bool FShowTicks = true;
    bool FShowTicksScale = false;
    bool FShowValue = true;
    int FTickPrecision = 7;
    int FTickDigits = 1;
    int FValuePrecision = 7;
    int FValueDigits = 1;
    QColor FTickColor;
    QColor FHighZoneColor;
    QColor FLowZoneColor;
    QColor FOKZoneColor;
    int FNeedleWidth = 2;
    int FKnobSize = 10;
    QFont FFont;
    QColor FFontColor;
};
