#pragma once
// Drawing with a pen and a brush on an image, aliased, in the geometry the
// meter and the spectrum are designed in: a line leaves out its end pixel,
// the box of an ellipse, pie or arc leaves out its right and bottom edges
// (with a thin pen the figure lies inside the box; a wide pen is centred on
// it), and pies and arcs run counterclockwise from the radial through one
// point to the radial through another. Coordinates are logical pixels; an
// image with a device pixel ratio above 1 gets the same figure finer.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

class QImage;

class PixelCanvas {
public:
    enum class PenStyle { Solid, Dot };

    explicit PixelCanvas(QImage& image);

    void SetPen(const QColor& color, int width, PenStyle style = PenStyle::Solid);
    void SetBrush(const QColor& color);  // a solid brush
    void ClearBrush();                   // figures are outlines only
    // Text in `color`; a transparent background leaves what lies under it.
    void SetFont(const QFont& font, const QColor& color);
    void SetTextBackground(bool transparent) { FTextTransparent = transparent; }

    void FillRect(const QRect& rect);  // with the brush, no outline
    void MoveTo(int x, int y);
    void LineTo(int x, int y);  // the pen position moves to (x, y)
    void Ellipse(int left, int top, int right, int bottom);
    void Pie(int left, int top, int right, int bottom, QPoint from, QPoint to);
    void Arc(int left, int top, int right, int bottom, QPoint from, QPoint to);
    // Text whose cell's top-left corner is at (x, y); an opaque background
    // fills the cell with the brush colour.
    void TextOut(int x, int y, const QString& text);
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;

private:
    void thinLine(QPoint from, QPoint to);
    void curve(int left, int top, int right, int bottom, QPoint from, QPoint to, bool pie);

    QPainter FPainter;
    QColor FPenColor = Qt::black;
    int FPenWidth = 1;
    PenStyle FPenStyle = PenStyle::Solid;
    QColor FBrushColor = Qt::white;
    bool FBrushClear = false;
    QColor FFontColor = Qt::black;
    bool FTextTransparent = false;
    QPoint FPos;
};
