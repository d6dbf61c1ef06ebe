#include "ui/ScreenPlace.h"

#include <QRegion>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t kInset = 50;

// A rectangle as [left, right) x [top, bottom), wide enough for a stored
// place of any int plus the window's size.
struct Span {
    int64_t left, top, right, bottom;

    static Span of(const QRect& r) { return {r.x(), r.y(), int64_t(r.x()) + r.width(), int64_t(r.y()) + r.height()}; }
    bool within(const Span& o) const
    {
        return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom;
    }
    int64_t overlap(const Span& o) const
    {
        const int64_t w = std::min(right, o.right) - std::max(left, o.left);
        const int64_t h = std::min(bottom, o.bottom) - std::max(top, o.top);
        return w > 0 && h > 0 ? w * h : 0;
    }
    // Steps along both axes from one to the other; 0 when they touch.
    int64_t distance(const Span& o) const
    {
        const int64_t dx = std::max({int64_t(0), o.left - right, left - o.right});
        const int64_t dy = std::max({int64_t(0), o.top - bottom, top - o.bottom});
        return dx + dy;
    }
};

bool onScreens(const Span& window, const std::vector<ScreenArea>& screens)
{
    Span box = Span::of(screens.front().geometry);
    for (const ScreenArea& s : screens) {
        const Span g = Span::of(s.geometry);
        box = {std::min(box.left, g.left), std::min(box.top, g.top), std::max(box.right, g.right),
               std::max(box.bottom, g.bottom)};
    }
    if (!window.within(box))
        return false;
    // Inside the screens' bounding box, so every figure fits an int.
    const QRect rect(int(window.left), int(window.top), int(window.right - window.left),
                     int(window.bottom - window.top));
    QRegion covered;
    for (const ScreenArea& s : screens)
        covered += s.geometry;
    return QRegion(rect).subtracted(covered).isEmpty();
}

// One axis: the window's start when it reaches from start to start + size
// and the area from areaStart to areaEnd.
int64_t placeOnAxis(int64_t start, int64_t size, int64_t areaStart, int64_t areaEnd)
{
    if (start >= areaStart && start + size <= areaEnd)
        return start;
    return std::max(areaStart, std::min(areaStart + kInset, areaEnd - size));
}

}  // namespace

QPoint PlaceOnScreens(QPoint stored, QSize outer, const std::vector<ScreenArea>& screens)
{
    if (screens.empty())
        return stored;
    const int64_t width = std::max(outer.width(), 0);
    const int64_t height = std::max(outer.height(), 0);
    const Span window{stored.x(), stored.y(), int64_t(stored.x()) + width, int64_t(stored.y()) + height};
    if (onScreens(window, screens))
        return stored;

    const ScreenArea* best = &screens.front();
    int64_t bestOverlap = -1;
    int64_t bestDistance = INT64_MAX;
    for (const ScreenArea& s : screens) {
        const Span g = Span::of(s.geometry);
        const int64_t overlap = window.overlap(g);
        const int64_t distance = window.distance(g);
        if (overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
            best = &s;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    const QRect usable = best->available.isValid() ? best->available : best->geometry;
    const Span area = Span::of(usable);
    return {int(placeOnAxis(window.left, width, area.left, area.right)),
            int(placeOnAxis(window.top, height, area.top, area.bottom))};
}
