#include "visual/GaugePaintBox.h"

#include <QPainter>

#include <cstring>

TGaugePaintBox::TGaugePaintBox(QWidget* parent) : QWidget(parent) {}

void TGaugePaintBox::Present(const QImage& picture)
{
    if (FImage.size() != picture.size() || FImage.format() != picture.format()
        || FImage.bytesPerLine() != picture.bytesPerLine()) {
        FImage = picture.copy();
    } else {
        const auto bytes = size_t(picture.sizeInBytes());
        if (std::memcmp(FImage.constBits(), picture.constBits(), bytes) == 0)
            return;  // an idle display costs no repaint
        std::memcpy(FImage.bits(), picture.constBits(), bytes);
    }
    ++FChanges;
    // A picture over the whole box hides what lies beneath, which then
    // need not be painted first.
    const QSizeF covered = FImage.deviceIndependentSize();
    setAttribute(Qt::WA_OpaquePaintEvent, covered.width() >= width() && covered.height() >= height());
    update();
}

void TGaugePaintBox::paintEvent(QPaintEvent*)
{
    if (FImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), FImage);
}
