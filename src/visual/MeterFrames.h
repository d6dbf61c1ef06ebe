#pragma once
// The pictures a meter keeps so that a needle move draws little: the face
// drawn once into a clear layer, the image with that face laid over it and
// no needle yet, and each finished frame by needle tip and knob colour (a
// needle swinging over music shows the same few dozen again and again).
//
// The face is drawn in opaque colours without smoothing, so laying the layer
// over an image leaves exactly what drawing the face on it again would.
// Window thread only. What a needle move asks on every tick is inline.

#include <QImage>
#include <QPoint>
#include <QRgb>

#include <functional>
#include <unordered_map>

class PixelCanvas;

class MeterFrames {
public:
    using DrawFace = std::function<void(PixelCanvas& canvas)>;

    // Identifies a frame over the face: where the needle ends, the knob's colour.
    static quint64 Key(QPoint tip, QRgb knob)
    {
        return (quint64(quint16(tip.x())) << 48) | (quint64(quint16(tip.y())) << 32) | knob;
    }

    // The face changed: every picture goes.
    void Clear();
    // Whether a face layer is kept for an image of this size and density.
    bool FaceFits(const QImage& image) const
    {
        return !FFace.isNull() && FFace.size() == image.size() && FFace.devicePixelRatio() == image.devicePixelRatio();
    }
    // Draws the face anew into a clear layer of the image's size and density;
    // what was kept for the old face goes.
    void MakeFace(const QImage& image, const DrawFace& drawFace);

    // The frame kept for the key, or null.
    const QImage* Frame(quint64 key) const
    {
        const auto kept = FFrames.find(key);
        return kept == FFrames.end() ? nullptr : &kept->second;
    }
    // Readies the image for a new needle: the kept needle-free image when
    // there is one, else the face layer laid over what the image holds. With
    // keepFaced, that is then kept as the needle-free image; only what is
    // drawn over it may be kept as frames.
    void LayFace(QImage& image, bool keepFaced);
    // Keeps a finished frame when it was started from the needle-free image.
    // Frames are dropped together once they hold a couple of megabytes.
    void Keep(quint64 key, const QImage& frame);

private:
    QImage FFace;   // the face alone, clear around it
    QImage FFaced;  // the image with the face laid over, needle-free
    std::unordered_map<quint64, QImage> FFrames;
};
