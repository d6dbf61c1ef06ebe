#include "visual/PixelCanvas.h"

#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDotRun = 3;  // a dotted pen draws 3 pixels, then leaves 3

// The outline's box for a thin pen: the figure covers left..right-1.
QRectF OutlineBox(int left, int top, int right, int bottom)
{
    return QRectF(left, top, right - left - 1, bottom - top - 1);
}

}  // namespace

PixelCanvas::PixelCanvas(QImage& image) : FPainter(&image)
{
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
}

void PixelCanvas::SetPen(const QColor& color, int width, PenStyle style)
{
    FPenColor = color;
    FPenWidth = width;
    FPenStyle = style;
}

void PixelCanvas::SetBrush(const QColor& color)
{
    FBrushColor = color;
    FBrushClear = false;
}

void PixelCanvas::ClearBrush()
{
    FBrushClear = true;
}

void PixelCanvas::SetFont(const QFont& font, const QColor& color)
{
    QFont aliased = font;
    // Binary glyph pixels: text drawn again in the background colour erases it wholly.
    aliased.setStyleStrategy(QFont::NoAntialias);
    FPainter.setFont(aliased);
    FFontColor = color;
}

void PixelCanvas::FillRect(const QRect& rect)
{
    FPainter.fillRect(rect, FBrushColor);
}

void PixelCanvas::MoveTo(int x, int y)
{
    FPos = QPoint(x, y);
}

void PixelCanvas::LineTo(int x, int y)
{
    const QPoint to(x, y);
    if (FPenWidth <= 1) {
        thinLine(FPos, to);
    } else {
        QPen pen(FPenColor, FPenWidth);
        pen.setCapStyle(Qt::RoundCap);
        FPainter.setPen(pen);
        FPainter.drawLine(FPos, to);
    }
    FPos = to;
}

// One pixel per step along the major axis from `from` up to but not
// including `to`; the minor coordinate is the nearer pixel, halves going
// toward `to`. Pixels in a row or column are filled as one run.
void PixelCanvas::thinLine(QPoint from, QPoint to)
{
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const auto along = [steps](int i, int start, int delta) {
        const int offset = int((2LL * i * std::abs(delta) + steps) / (2LL * steps));
        return start + (delta >= 0 ? offset : -offset);
    };
    QRect run;
    for (int i = 0; i < steps; ++i) {
        if (FPenStyle == PenStyle::Dot && (i / kDotRun) % 2 != 0)
            continue;
        const QRect pixel(along(i, from.x(), dx), along(i, from.y(), dy), 1, 1);
        const bool extends = !run.isNull()
                             && ((pixel.y() == run.y() && run.height() == 1
                                  && (pixel.x() == run.right() + 1 || pixel.x() == run.left() - 1))
                                 || (pixel.x() == run.x() && run.width() == 1
                                     && (pixel.y() == run.bottom() + 1 || pixel.y() == run.top() - 1)));
        if (extends) {
            run = run.united(pixel);
        } else {
            if (!run.isNull())
                FPainter.fillRect(run, FPenColor);
            run = pixel;
        }
    }
    if (!run.isNull())
        FPainter.fillRect(run, FPenColor);
}

void PixelCanvas::Ellipse(int left, int top, int right, int bottom)
{
    if (FPenWidth <= 1) {
        // The fill and the thin outline cover exactly the box.
        if (!FBrushClear) {
            FPainter.setPen(Qt::NoPen);
            FPainter.setBrush(FBrushColor);
            FPainter.drawEllipse(QRectF(left, top, right - left, bottom - top));
        }
        FPainter.setPen(QPen(FPenColor, 1));
        FPainter.setBrush(Qt::NoBrush);
    } else {
        FPainter.setPen(QPen(FPenColor, FPenWidth));
        FPainter.setBrush(FBrushClear ? QBrush(Qt::NoBrush) : QBrush(FBrushColor));
    }
    FPainter.drawEllipse(OutlineBox(left, top, right, bottom));
}

void PixelCanvas::Pie(int left, int top, int right, int bottom, QPoint from, QPoint to)
{
    curve(left, top, right, bottom, from, to, true);
}

void PixelCanvas::Arc(int left, int top, int right, int bottom, QPoint from, QPoint to)
{
    curve(left, top, right, bottom, from, to, false);
}

void PixelCanvas::curve(int left, int top, int right, int bottom, QPoint from, QPoint to, bool pie)
{
    const QRectF box = OutlineBox(left, top, right, bottom);
    const double a = box.width() / 2.0;
    const double b = box.height() / 2.0;
    if (a <= 0.0 || b <= 0.0)
        return;
    // Qt measures the angles of an elliptic arc parametrically, counterclockwise
    // from three o'clock; find the parameter where each radial meets the ellipse.
    const QPointF c = box.center();
    const auto parameter = [&](QPoint p) {
        return std::atan2(-(p.y() - c.y()) / b, (p.x() - c.x()) / a) * 180.0 / kPi;
    };
    const double start = parameter(from);
    double span = parameter(to) - start;
    while (span <= 0.0)
        span += 360.0;  // the same radial twice is the whole ellipse
    const int start16 = int(std::lround(start * 16.0));
    const int span16 = int(std::lround(span * 16.0));
    FPainter.setPen(FPenWidth <= 1 ? QPen(FPenColor, 1) : QPen(FPenColor, FPenWidth));
    if (pie) {
        FPainter.setBrush(FBrushClear ? QBrush(Qt::NoBrush) : QBrush(FBrushColor));
        FPainter.drawPie(box, start16, span16);
    } else {
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawArc(box, start16, span16);
    }
}

void PixelCanvas::TextOut(int x, int y, const QString& text)
{
    const QFontMetrics metrics = FPainter.fontMetrics();
    if (!FTextTransparent)
        FPainter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), FBrushColor);
    FPainter.setPen(FFontColor);
    FPainter.drawText(QPoint(x, y + metrics.ascent()), text);
}

int PixelCanvas::TextWidth(const QString& text) const
{
    return FPainter.fontMetrics().horizontalAdvance(text);
}

int PixelCanvas::TextHeight(const QString&) const
{
    return FPainter.fontMetrics().height();
}
