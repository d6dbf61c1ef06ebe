/*
 * Draws a small looping picture from plain shapes, with no image files. A timer calls StepFrame,
 * which advances the frame number and asks for a repaint; paintEvent turns that number into a
 * fraction of the loop and places everything from it. Nothing else is carried from one frame to
 * the next, so a repaint at any moment gives the same picture for the same kind, frame and size.
 * The helpers above the class each draw one object into a given rectangle, or round a given
 * centre, and set their own pen and brush.
 */
#include "search/SearchAnimation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

const QColor kPaper(255, 255, 255);
const QColor kInk(40, 40, 40);
const QColor kRule(120, 140, 190);
const QColor kFolder(232, 196, 84);
const QColor kGlass(190, 220, 255, 150);
const QColor kHandle(110, 70, 30);
const QColor kScreen(40, 90, 150);
const QColor kBin(150, 150, 160);

void drawDocument(QPainter& p, const QRectF& r)
{
    // The cut corner is 28% of the width, both across and down. The ruled lines start 4 pixels
    // below it, so a 16 by 20 sheet has a fold of about 4.5 and room for two lines, at about 8.5
    // and 13.5.
    const qreal fold = r.width() * 0.28;
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
    p.setPen(QPen(kRule, 1));
    for (qreal y = r.top() + fold + 4; y < r.bottom() - 3; y += 5)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

void drawFolder(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kFolder.darker(115));
    // The tab is drawn first and reaches down to 20% of the height; the front starts at 15% and
    // covers its lower edge.
    p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.4, r.height() * 0.2));
    p.setBrush(kFolder);
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.15, r.width(), r.height() * 0.85));
}

void drawComputer(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(200, 200, 200));
    const QRectF monitor(r.left(), r.top(), r.width(), r.height() * 0.75);
    p.drawRect(monitor);
    p.setBrush(kScreen);
    p.drawRect(monitor.adjusted(4, 4, -4, -4));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(
        QRectF(r.center().x() - r.width() * 0.2, r.bottom() - r.height() * 0.15, r.width() * 0.4, r.height() * 0.15));
}

void drawBin(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBin);
    QPainterPath body;
    body.moveTo(r.left(), r.top() + 4);
    body.lineTo(r.right(), r.top() + 4);
    // Each side leans in by 12% of the width towards the bottom. The lid below sticks out 2 pixels
    // on either side of the given rectangle.
    body.lineTo(r.right() - r.width() * 0.12, r.bottom());
    body.lineTo(r.left() + r.width() * 0.12, r.bottom());
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(r.left() - 2, r.top(), r.width() + 4, 4));
    // Three bars at a quarter, half and three quarters of the width: 9, 18 and 27 for a bin 36
    // wide.
    for (int k = 1; k < 4; ++k) {
        const qreal x = r.left() + r.width() * k / 4.0;
        p.drawLine(QPointF(x, r.top() + 8), QPointF(x, r.bottom() - 4));
    }
}

void drawMagnifier(QPainter& p, const QPointF& centre, qreal radius)
{
    // 0.7 of the radius both across and down is about 0.99 of it along the diagonal, so the handle
    // starts at the rim. It is drawn before the glass, which then lies over its rounded end.
    const QPointF handleStart = centre + QPointF(radius * 0.7, radius * 0.7);
    p.setPen(QPen(kHandle, radius * 0.45, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart, handleStart + QPointF(radius * 0.9, radius * 0.9));
    p.setPen(QPen(kInk, 2));
    p.setBrush(kGlass);
    p.drawEllipse(centre, radius, radius);
}

// A point on a flight from a to b along an arc, t in 0..1.
QPointF arc(const QPointF& a, const QPointF& b, qreal t, qreal lift)
{
    // The sine is 0 at both ends and 1 halfway, so the flight starts at a, ends at b and is raised
    // by the full lift at t = 0.5. y grows downwards, hence the minus.
    const QPointF straight = a + (b - a) * t;
    return straight - QPointF(0, lift * std::sin(t * std::numbers::pi));
}

}  // namespace

TSearchAnimation::TSearchAnimation(QWidget* parent) : QWidget(parent), FTimer(this)
{
    setObjectName(QStringLiteral("anmSinkou"));
    resize(kClipWidth, kClipHeight);
    FTimer.setInterval(kFrameInterval);
    connect(&FTimer, &QTimer::timeout, this, [this] { StepFrame(); });
}

void TSearchAnimation::SetKind(int kind)
{
    // Kind 0 makes paintEvent return before it draws, so a number out of range leaves the widget
    // blank.
    FKind = kind >= 1 && kind <= 8 ? kind : 0;
    FFrame = 0;
    update();
}

void TSearchAnimation::Play()
{
    FFrame = 0;
    FTimer.start();
    update();
}

void TSearchAnimation::Stop()
{
    FTimer.stop();
}

void TSearchAnimation::StepFrame()
{
    FFrame = (FFrame + 1) % kFrameCount;
    update();
}

void TSearchAnimation::paintEvent(QPaintEvent*)
{
    if (FKind == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Frame 15 of 16 gives 0.9375, never 1. Frame 0 then takes the place of a full turn, so the
    // circling glass goes on without showing one position twice.
    const qreal t = qreal(FFrame) / kFrameCount;  // 0..1 over one loop
    const qreal angle = t * 2 * std::numbers::pi;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The two places mirror each other: at a width of 272 they span x 40 to 84 and 188 to 232.
    const QRectF left(40, 14, 44, 36);
    const QRectF right(width() - 84, 14, 44, 36);
    switch (FKind) {
    case 1:
    case 2:
    case 3: {
        const QRectF target(centre.x() - 22, 6, 44, 50);
        if (FKind == 1)
            drawFolder(p, target.adjusted(-8, 8, 8, -4));
        else if (FKind == 2)
            drawDocument(p, target.adjusted(4, 0, -4, 0));
        else
            drawComputer(p, target.adjusted(-6, 4, 6, 0));
        // The glass circles over the picture, as if reading it.
        drawMagnifier(p, centre + QPointF(18 * std::cos(angle), 10 * std::sin(angle)) - QPointF(6, 6), 11);
        break;
    }
    case 4:
    case 5: {
        drawFolder(p, left);
        drawFolder(p, right);
        const int sheets = FKind == 4 ? 3 : 1;
        for (int k = 0; k < sheets; ++k) {
            // Spreads the sheets evenly along one path and wraps them at its end. With three
            // sheets at t = 0.5, s is 0.5, 0.83 and 0.17.
            const qreal s = std::fmod(t + qreal(k) / sheets, 1.0);
            const QPointF at = arc(left.center(), right.center(), s, 22);
            drawDocument(p, QRectF(at.x() - 8, at.y() - 10, 16, 20));
        }
        break;
    }
    case 6: {
        drawDocument(p, QRectF(left.left(), left.top() - 6, 30, 40));
        const QRectF bin(right.left(), right.top() - 4, 36, 44);
        const QPointF at = arc(left.center(), QPointF(bin.center().x(), bin.top() + 8), t, 24);
        // The flight ends 8 pixels below the bin's top edge. Drawing the bin afterwards hides the
        // sheet as it drops in.
        drawDocument(p, QRectF(at.x() - 7, at.y() - 9, 14, 18));
        drawBin(p, bin);
        break;
    }
    case 7: {
        const QRectF bin(centre.x() - 18, 14, 36, 44);
        drawBin(p, bin);
        for (int k = 0; k < 3; ++k) {
            const qreal s = std::fmod(t + k / 3.0, 1.0);
            p.setOpacity(1.0 - s);
            // k - 1 is -1, 0 or 1, so one sheet drifts left, one rises straight and one drifts
            // right. At s = 0.5 the outer ones are 15 pixels aside and 15 up, at half opacity.
            const QPointF at(bin.center().x() + (k - 1) * 30 * s, bin.top() - 30 * s);
            drawDocument(p, QRectF(at.x() - 6, at.y() - 8, 12, 16));
        }
        p.setOpacity(1.0);
        break;
    }
    case 8: {
        p.setOpacity(1.0 - 0.8 * t);
        const QRectF page(centre.x() - 15, 8, 30, 44);
        drawDocument(p, page);
        // Back to full opacity, so that only the page fades and the red cross stays strong.
        p.setOpacity(1.0);
        p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
        // The strokes grow over the first half of the loop and then stay whole: frame 4 reaches
        // half of each diagonal, frame 8 all of it. The page meanwhile fades from 1.0 to 0.25 at
        // frame 15.
        const qreal reach = std::min(1.0, t * 2);
        p.drawLine(page.topLeft(), page.topLeft() + (page.bottomRight() - page.topLeft()) * reach);
        p.drawLine(page.topRight(), page.topRight() + (page.bottomLeft() - page.topRight()) * reach);
        break;
    }
    default:
        break;
    }
}
