/*
 * Paints the last image given, or the button colour while there is none, and passes on the x of a
 * press.
 */
#include "ui/TrackPosImage.h"

#include <QMouseEvent>
#include <QPainter>

TTrackPosImage::TTrackPosImage(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background first, so paintEvent must cover it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTrackPosImage::setImage(const QImage& image)
{
    FImage = image;
    update();
}

void TTrackPosImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (FImage.isNull())
        painter.fillRect(rect(), palette().button());
    else
        painter.drawImage(QPoint(0, 0), FImage);
}

void TTrackPosImage::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(int(event->position().x()));
}
