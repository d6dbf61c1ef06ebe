/*
 * Turns a button's name into an icon that is drawn by code at the size asked for. ButtonPicture
 * looks the name up in a table of drawing functions and hands the match to an icon engine, which
 * keeps just the name and the function pointer. Requests for pixels all end in the engine's
 * render, which scales the 16-unit grid onto a transparent image, calls the function and greys the
 * result for the disabled mode. The drawing functions may leave pen, brush or transform changed,
 * because render makes a new painter for each image.
 */
#include "ui/ButtonPictures.h"

#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <memory>

// Every picture is drawn on a grid of 16 x 16 units, one unit a pixel at the
// normal size. Straight edges lie on whole units so they stay sharp at 1x and 2x.

namespace {

using DrawFn = void (*)(QPainter&);

const QColor kGlyph(0x22, 0x2c, 0x3a);

// A raised square button face: light top and left edges, dark bottom and right.
void raisedFrame(QPainter& p)
{
    // The fills overlap and the later ones win. The light strips are 13 units long, not 14, and
    // the dark strips drawn last own the top right and bottom left corners.
    p.fillRect(QRectF(1, 1, 14, 14), QColor(0xd8, 0xd6, 0xd0));
    p.fillRect(QRectF(1, 1, 13, 1), Qt::white);
    p.fillRect(QRectF(1, 1, 1, 13), Qt::white);
    p.fillRect(QRectF(2, 13, 12, 1), QColor(0x90, 0x90, 0x90));
    p.fillRect(QRectF(13, 2, 1, 12), QColor(0x90, 0x90, 0x90));
    p.fillRect(QRectF(1, 14, 14, 1), QColor(0x40, 0x40, 0x40));
    p.fillRect(QRectF(14, 1, 1, 14), QColor(0x40, 0x40, 0x40));
}

// A wedge with its tip at tipX, split across its middle by a light line.
void splitWedge(QPainter& p, double tipX, double backX)
{
    // The gradient runs over the wedge's own height, 2 to 15, so wedges pointing left and right
    // are shaded alike.
    QLinearGradient fill(0, 2, 0, 15);
    fill.setColorAt(0, QColor(0x3c, 0x64, 0xb4));
    fill.setColorAt(1, QColor(0x1a, 0x32, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({QPointF(tipX, 8.5), QPointF(backX, 2), QPointF(backX, 15)}));
    // The line covers y 8 to 9, centred on the tip at 8.5. The tip may lie on either side: with
    // tipX 14.5 and backX 2 the strip starts at 2 and is 12.5 wide.
    p.fillRect(QRectF(std::min(tipX, backX), 8, std::abs(backX - tipX), 1), Qt::white);
}

void drawPre(QPainter& p)
{
    splitWedge(p, 1.5, 14);
}

void drawNext(QPainter& p)
{
    splitWedge(p, 14.5, 2);
}

void drawPlay(QPainter& p)
{
    raisedFrame(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x8a, 0x32));
    p.drawPolygon(QPolygonF({QPointF(6, 3.5), QPointF(11.5, 8), QPointF(6, 12.5)}));
}

void drawPause(QPainter& p)
{
    raisedFrame(p);
    p.fillRect(QRectF(5, 4, 2, 8), kGlyph);
    p.fillRect(QRectF(9, 4, 2, 8), kGlyph);
}

void drawStop(QPainter& p)
{
    raisedFrame(p);
    p.fillRect(QRectF(5, 5, 6, 6), kGlyph);
}

void drawEqFlat(QPainter& p)
{
    p.fillRect(QRectF(1, 1, 14, 14), Qt::white);
    const QColor grid(0xa8, 0xb0, 0xbc);
    // Lines extend right of or below their coordinate, so the last ones, at 14, end at 15, flush
    // with the white square.
    for (int x : {1, 5, 10, 14})
        p.fillRect(QRectF(x, 1, 1, 14), grid);
    for (int y : {1, 7, 14})
        p.fillRect(QRectF(1, y, 14, 1), grid);
    // The curves are open paths; with a brush set, drawPath would also fill the area between each
    // curve and its chord.
    p.setBrush(Qt::NoBrush);
    QPainterPath rising;
    rising.moveTo(1.5, 12.5);
    rising.cubicTo(6, 12.5, 10, 3.5, 14.5, 3.5);
    QPainterPath falling;
    falling.moveTo(1.5, 3.5);
    // The points mirror those of the rising curve about y = 8, so the two cross at (8, 8), where
    // this one, drawn second, lies on top.
    falling.cubicTo(6, 3.5, 10, 12.5, 14.5, 12.5);
    p.setPen(QPen(QColor(0xd0, 0x30, 0x30), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(rising);
    p.setPen(QPen(QColor(0x20, 0x5c, 0xc8), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(falling);
}

void drawFormSize(QPainter& p)
{
    // Dotted frame: every other pixel of a one-pixel border.
    const QColor dot(0x30, 0x30, 0x30);
    // The four sides are walked clockwise, each starting on a corner: i = 0 sets all four corner
    // pixels, and i = 14 stops one pixel short of the next corner.
    for (int i = 0; i < 16; i += 2) {
        p.fillRect(QRectF(i, 0, 1, 1), dot);
        p.fillRect(QRectF(15 - i, 15, 1, 1), dot);
        p.fillRect(QRectF(0, 15 - i, 1, 1), dot);
        p.fillRect(QRectF(15, i, 1, 1), dot);
    }
    // The small window: title bar and client area.
    p.fillRect(QRectF(4, 4, 8, 8), QColor(0x50, 0x50, 0x58));
    p.fillRect(QRectF(5, 5, 6, 2), QColor(0x2a, 0x5c, 0xc0));
    p.fillRect(QRectF(5, 7, 6, 4), Qt::white);
}

void drawOpen(QPainter& p)
{
    const QColor edge(0x80, 0x5a, 0x10);
    // With a pen one unit wide, edges on half units fill whole pixels: an edge at 1.5 covers 1 to
    // 2.
    p.setPen(QPen(edge, 1));
    // Back of the folder with its tab.
    p.setBrush(QColor(0xd8, 0xa2, 0x2a));
    p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(1.5, 2.5), QPointF(5.5, 2.5), QPointF(6.5, 3.5),
                             QPointF(12.5, 3.5), QPointF(12.5, 6.5), QPointF(12.5, 13.5)}));
    // Open front flap, tilted back towards the lower left.
    QLinearGradient flap(0, 7, 0, 14);
    flap.setColorAt(0, QColor(0xff, 0xe0, 0x7a));
    flap.setColorAt(1, QColor(0xf0, 0xb8, 0x30));
    p.setBrush(flap);
    // Drawn after the back so that it hides the back's lower part; both share the bottom edge from
    // (1.5, 13.5) to (12.5, 13.5). The outline pen is still the one set at the top.
    p.drawPolygon(QPolygonF({QPointF(4.5, 6.5), QPointF(15.5, 6.5), QPointF(12.5, 13.5), QPointF(1.5, 13.5)}));
}

void drawClear(QPainter& p)
{
    // An upright broom, turned so the handle points to the upper right.
    p.translate(8, 8);
    // Positive angles turn clockwise. The handle's end at (0, -9) lands near (5.8, -6.9) from the
    // centre, which is about (13.8, 1.1) on the grid.
    p.rotate(40);
    p.setPen(QPen(QColor(0x7a, 0x4a, 0x1e), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -9), QPointF(0, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb0, 0x30, 0x30));
    p.drawRect(QRectF(-2.2, -1.5, 4.4, 2.2));
    p.setBrush(QColor(0xea, 0xc0, 0x4a));
    p.drawPolygon(QPolygonF({QPointF(-2.2, 0.7), QPointF(2.2, 0.7), QPointF(4.2, 8), QPointF(-4.2, 8)}));
    p.setPen(QPen(QColor(0x9a, 0x70, 0x18), 0.8));
    // The factors spread the bristles with the broom: the line for x = 2 runs from 1.0 at the top
    // to 2.6 at the bottom, inside the edge that widens from 2.2 to 4.2.
    for (double x : {-2.0, 0.0, 2.0})
        p.drawLine(QPointF(x * 0.5, 1.2), QPointF(x * 1.3, 7.6));
}

void drawSave(QPainter& p)
{
    // Body with the cut corner at the upper right.
    p.setPen(QPen(QColor(0x14, 0x28, 0x50), 1));
    p.setBrush(QColor(0x2e, 0x56, 0x9c));
    p.drawPolygon(QPolygonF(
        {QPointF(1.5, 1.5), QPointF(12.5, 1.5), QPointF(14.5, 3.5), QPointF(14.5, 14.5), QPointF(1.5, 14.5)}));
    // Metal shutter with its window, and the paper label.
    p.fillRect(QRectF(4, 2, 7, 5), QColor(0xcc, 0xcf, 0xd4));
    p.fillRect(QRectF(8, 3, 2, 3), QColor(0x38, 0x40, 0x4c));
    p.fillRect(QRectF(3, 9, 10, 5), Qt::white);
    p.fillRect(QRectF(4, 10, 8, 1), QColor(0xb0, 0xb8, 0xc8));
    p.fillRect(QRectF(4, 12, 8, 1), QColor(0xb0, 0xb8, 0xc8));
}

// An arrow pointing up, centred on x = 8; `down` mirrors it top to bottom.
void arrow(QPainter& p, bool down)
{
    // Together these map y to 16 - y, so the tip moves from 1 to 15. The translation has to come
    // first; the other way round the arrow would land above the image. The gradient is mirrored
    // too, which keeps its lighter end at the tip.
    if (down) {
        p.translate(0, 16);
        p.scale(1, -1);
    }
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, QColor(0x4e, 0xa8, 0x50));
    fill.setColorAt(1, QColor(0x1c, 0x6a, 0x26));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 8), QPointF(11, 8), QPointF(11, 15), QPointF(5, 15),
                             QPointF(5, 8), QPointF(1, 8)}));
}

void drawUp(QPainter& p)
{
    arrow(p, false);
}

void drawDown(QPainter& p)
{
    arrow(p, true);
}

void drawDelete(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x22, 0x22));
    p.drawPolygon(QPolygonF({QPointF(6, 1), QPointF(10, 1), QPointF(9, 10), QPointF(7, 10)}));
    p.drawRect(QRectF(6, 12, 4, 3));
}

void drawNamhen(QPainter& p)
{
    QPainterPath letter;
    // Under this rule the inner triangle is a hole whichever way its points run. Both outlines
    // repeat their first point to close themselves.
    letter.setFillRule(Qt::OddEvenFill);
    letter.addPolygon(QPolygonF({QPointF(6, 1), QPointF(10, 1), QPointF(15, 15), QPointF(12, 15), QPointF(11, 12),
                                 QPointF(5, 12), QPointF(4, 15), QPointF(1, 15), QPointF(6, 1)}));
    letter.addPolygon(QPolygonF({QPointF(8, 4.5), QPointF(10, 9.5), QPointF(6, 9.5), QPointF(8, 4.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawPath(letter);
}

// One row of the table: a button's object name and the function that paints its picture.
struct Picture {
    const char* name;
    DrawFn draw;
};

// Rows may stand in any order, but names must be unique, as the first match wins. The buttons in
// FormControls.cpp use the same string as object name and key, so a button renamed there must be
// renamed here.
constexpr Picture kPictures[] = {
    {"btnPre", drawPre},           {"btnPlay", drawPlay},     {"btnPause", drawPause},
    {"btnStop", drawStop},         {"btnNext", drawNext},     {"btnEqFlat", drawEqFlat},
    {"btnFormSize", drawFormSize}, {"btnOpen", drawOpen},     {"btnClear", drawClear},
    {"btnSave", drawSave},         {"btnUp", drawUp},         {"btnDown", drawDown},
    {"btnDelete", drawDelete},     {"btnNamhen", drawNamhen},
};

// The comparison is exact, including case. An unknown name gives a null pointer, which
// ButtonPicture turns into a null icon.
DrawFn findPicture(const QString& name)
{
    for (const Picture& picture : kPictures)
        if (name == QLatin1String(picture.name))
            return picture.draw;
    return nullptr;
}

// Greyed like a disabled toolbar picture: colours become a light grey of
// their brightness, so shapes stay readable but plainly inactive.
void greyOut(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int alpha = qAlpha(c);
            // A fully transparent pixel has no colour to recover, and the division below would be
            // by zero.
            if (alpha == 0)
                continue;
            // Unpremultiply for the brightness, then premultiply the grey again.
            const int gray = qGray(qRed(c) * 255 / alpha, qGreen(c) * 255 / alpha, qBlue(c) * 255 / alpha);
            // Maps brightness 0 to 255 onto 120 to 225, then scales by alpha. A half-transparent
            // pixel with alpha 128 and channels of 64 has brightness 127, becomes grey 172 and is
            // stored as 86.
            const int level = (120 + gray * 105 / 255) * alpha / 255;
            line[x] = qRgba(level, level, level, alpha);
        }
    }
}

// Draws the picture at exactly the device size asked for, so no pixmap is
// ever scaled up.
class ButtonPictureEngine : public QIconEngine {
public:
    ButtonPictureEngine(QString name, DrawFn draw) : FName(std::move(name)), FDraw(draw) {}

    // The caller owns the copy, so the pointer is released from its guard.
    QIconEngine* clone() const override { return std::make_unique<ButtonPictureEngine>(FName, FDraw).release(); }
    QString key() const override { return QStringLiteral("ButtonPicture"); }
    QString iconName() override { return FName; }
    bool isNull() override { return FDraw == nullptr; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16)}; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The pictures are square, so a request for 30 x 20 is answered with 20 x 20.
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return QPixmap::fromImage(render(size, mode));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        // The size is used as given; the scale argument has no influence on the result.
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // The image is made in device pixels: a side of 20 at a ratio of 1.5 gives 30 x 30.
        // Setting the ratio on it afterwards makes it cover 20 logical units again, one image
        // pixel to one device pixel.
        QImage image = render(QSize(side, side) * ratio, mode);
        image.setDevicePixelRatio(ratio);
        const QPointF topLeft(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->drawImage(topLeft, image);
    }

private:
    QImage render(const QSize& size, QIcon::Mode mode) const
    {
        // A painter cannot open an empty image, so each side is at least one pixel. The
        // premultiplied format is the one greyOut's arithmetic expects.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const int side = std::min(image.width(), image.height());
        {
            // The painter lives in its own block so that painting has ended before greyOut changes
            // the pixels or the image is returned.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Moved before scaling, so the offset counts in pixels: in a 30 x 20 image the picture
            // is 20 wide, starts at x = 5 and is scaled by 1.25.
            p.translate((image.width() - side) / 2.0, (image.height() - side) / 2.0);
            p.scale(side / 16.0, side / 16.0);
            FDraw(p);
        }
        if (mode == QIcon::Disabled)
            greyOut(image);
        return image;
    }

    QString FName;
    // Must not be null when render runs, as it is called unchecked; ButtonPicture makes no engine
    // without a function.
    DrawFn FDraw;
};

}  // namespace

QIcon ButtonPicture(const QString& buttonName)
{
    const DrawFn draw = findPicture(buttonName);
    if (!draw)
        return {};
    // QIcon takes ownership of its engine.
    return QIcon(std::make_unique<ButtonPictureEngine>(buttonName, draw).release());
}
