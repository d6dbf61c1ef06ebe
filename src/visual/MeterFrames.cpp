#include "visual/MeterFrames.h"

#include <QPainter>

#include "visual/PixelCanvas.h"

namespace {

// A meter of the window's size has about 60 needle positions (13 kB each);
// a big or dense one has more and larger frames, which are dropped together
// once they hold this many bytes.
constexpr qsizetype kFrameBytes = 2 * 1024 * 1024;

}  // namespace

quint64 MeterFrames::Key(QPoint tip, QRgb knob)
{
    return (quint64(quint16(tip.x())) << 48) | (quint64(quint16(tip.y())) << 32) | knob;
}

void MeterFrames::Clear()
{
    FFace = QImage();
    FFaced = QImage();
    FFrames.clear();
}

bool MeterFrames::FaceFits(const QImage& image) const
{
    return !FFace.isNull() && FFace.size() == image.size() && FFace.devicePixelRatio() == image.devicePixelRatio();
}

void MeterFrames::MakeFace(const QImage& image, const DrawFace& drawFace)
{
    Clear();
    FFace = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
    FFace.setDevicePixelRatio(image.devicePixelRatio());
    FFace.fill(Qt::transparent);
    PixelCanvas canvas(FFace);
    drawFace(canvas);
}

const QImage* MeterFrames::Frame(quint64 key) const
{
    const auto kept = FFrames.find(key);
    return kept == FFrames.end() ? nullptr : &kept->second;
}

void MeterFrames::LayFace(QImage& image, bool keepFaced)
{
    if (!FFaced.isNull()) {
        image = FFaced;  // shared until the needle is drawn on it
        return;
    }
    {
        QPainter painter(&image);
        painter.drawImage(QPoint(0, 0), FFace);
    }
    if (keepFaced) {
        FFaced = image.copy();
        FFaced.setDevicePixelRatio(image.devicePixelRatio());
    }
}

void MeterFrames::Keep(quint64 key, const QImage& frame)
{
    if (FFaced.isNull())
        return;
    // Kept as shared: the next frame replaces the image, never draws on it.
    if (qsizetype(FFrames.size() + 1) * frame.sizeInBytes() > kFrameBytes)
        FFrames.clear();
    FFrames.emplace(key, frame);
}
