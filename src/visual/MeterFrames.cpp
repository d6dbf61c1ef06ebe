#include "visual/MeterFrames.h"

#include <QPainter>

#include "visual/PixelCanvas.h"

namespace {

// A meter of the window's size has about 60 needle positions (13 kB each);
// a big or dense one has more and larger frames, which are dropped together
// once they hold this many bytes.
constexpr qsizetype kFrameBytes = 2 * 1024 * 1024;

}  // namespace

void MeterFrames::Clear()
{
    FFace = QImage();
    FFaced = QImage();
    FFrames.clear();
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
