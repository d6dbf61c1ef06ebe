#pragma once
// Draws an analogue meter's parts from what the meter holds: the background
// (face colour and zone wedges), the face (the scale's arc, ticks, their
// labels and the caption) and the needle (read-out, needle, knob and frame).
// Each part is drawn over what the canvas holds. Reads the meter, changes
// nothing.

#include <QColor>

class PixelCanvas;
class TAnalogMeter;

class MeterDial {
public:
    explicit MeterDial(const TAnalogMeter& meter) : m(meter) {}

    void DrawBackground(PixelCanvas& canvas) const;
    void DrawFace(PixelCanvas& canvas) const;
    void DrawNeedle(PixelCanvas& canvas) const;

    // The line round the zones: the button shadow, or a lighter line on a
    // face of that very colour.
    static QColor OutlineColor(const QColor& face);

private:
    float tickValue(int i) const;
    void drawTickLabels(PixelCanvas& canvas) const;

    const TAnalogMeter& m;
};
