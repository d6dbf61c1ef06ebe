#include "ui/TrackPosImage.h"

#include "ui/Accessibility.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

TTrackPosImage::TTrackPosImage(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleFactory();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTrackPosImage::setSpoken(const Spoken& spoken)
{
    if (spoken == FSpoken)
        return;
    const bool named = spoken.title != FSpoken.title || spoken.time != FSpoken.time;
    FSpoken = spoken;
    if (named)
        AccessibleNameChanged(this);
    AccessibleValueChanged(this, spoken.positionMs / 1000);
}

void TTrackPosImage::setImage(const QImage& image)
{
    FImage = image;
    update();
}

void TTrackPosImage::setDragTaken(bool taken)
{
    FDragTaken = taken;
    if (!taken)
        forgetPress();
}

void TTrackPosImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (FImage.isNull())
        painter.fillRect(rect(), palette().button());
    else
        painter.drawImage(QPoint(0, 0), FImage);
}

int TTrackPosImage::stripX(double x) const
{
    if (!std::isfinite(x))
        return 0;
    return int(std::clamp(std::floor(x), 0.0, double(std::max(0, width() - 1))));
}

// The press seeks at once whether or not a drag follows: it cannot know,
// and a click must stay the click it always was.
void TTrackPosImage::mousePressEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (FDragTaken) {
        forgetPress();  // another button while dragging: that press is what counts now
        FPressed = event->button();
        FPressX = x;
        // Moves without the button then come too, so a release that went
        // elsewhere (a grab taken away) is noticed.
        setMouseTracking(true);
    }
    if (OnMouseDown)
        OnMouseDown(x);
}

void TTrackPosImage::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragTaken || FPressed == Qt::NoButton)
        return;
    if (!(event->buttons() & FPressed)) {
        forgetPress();  // its release went elsewhere: nothing is sought
        return;
    }
    const double x = event->position().x();
    if (!FDragging && std::abs(x - FPressX) < QApplication::startDragDistance())
        return;  // a hand's wobble during a click
    FDragging = true;
    if (OnDrag)
        OnDrag(stripX(x));
}

void TTrackPosImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FDragTaken || event->button() != FPressed)
        return;
    forgetPress(stripX(event->position().x()));
}

void TTrackPosImage::forgetPress(std::optional<int> releasedAt)
{
    FPressed = Qt::NoButton;
    setMouseTracking(false);
    if (std::exchange(FDragging, false) && OnDragEnd)
        OnDragEnd(releasedAt);
}
