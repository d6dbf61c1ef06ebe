#include "visual/GaugePaintBox.h"

#include <QPainter>

#include <cstring>

TGaugePaintBox::TGaugePaintBox(QWidget* parent) : QWidget(parent) {}

namespace {

// The smallest rectangle holding every pixel where two pictures of the same
// size and layout differ; empty when they are the same. Pictures of other
// than 32-bit pixels count as changed all over or not at all.
QRect changedPixels(const QImage& was, const QImage& now)
{
    if (now.depth() != 32)
        return std::memcmp(was.constBits(), now.constBits(), size_t(now.sizeInBytes())) == 0 ? QRect() : now.rect();
    QRect changed;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(was.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(now.constScanLine(y));
        if (std::memcmp(a, b, size_t(now.width()) * sizeof(quint32)) == 0)
            continue;
        int left = 0;
        while (a[left] == b[left])
            ++left;
        int right = now.width() - 1;
        while (a[right] == b[right])
            --right;
        changed |= QRect(left, y, right - left + 1, 1);
    }
    return changed;
}

}  // namespace

void TGaugePaintBox::Present(const QImage& picture)
{
    // Only what changed is painted and sent to the screen: most bars move
    // near their tops from one frame to the next.
    QRect dirty = rect();
    if (FImage.size() != picture.size() || FImage.format() != picture.format()
        || FImage.bytesPerLine() != picture.bytesPerLine() || FImage.devicePixelRatio() != picture.devicePixelRatio()) {
        FImage = picture.copy();
    } else {
        const QRect changed = changedPixels(FImage, picture);
        if (changed.isEmpty())
            return;  // an idle display costs no repaint
        std::memcpy(FImage.bits(), picture.constBits(), size_t(picture.sizeInBytes()));
        const qreal ratio = picture.devicePixelRatio();
        dirty = ratio == 1.0 ? changed
                             : QRectF(changed.x() / ratio, changed.y() / ratio, changed.width() / ratio,
                                      changed.height() / ratio)
                                   .toAlignedRect();
    }
    ++FChanges;
    // A picture over the whole box hides what lies beneath, which then
    // need not be painted first.
    const QSizeF covered = FImage.deviceIndependentSize();
    setAttribute(Qt::WA_OpaquePaintEvent, covered.width() >= width() && covered.height() >= height());
    update(dirty);
}

void TGaugePaintBox::paintEvent(QPaintEvent*)
{
    if (FImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), FImage);
}
