#pragma once
// Where the window opens, given the place stored in the settings and the
// screens there are now. Screens may lie side by side, above each other or
// anywhere else, and a stored place may be any int: the arithmetic is done
// in 64 bits, so no stored value can overflow it.

#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

struct ScreenArea {
    QRect geometry;   // the whole screen
    QRect available;  // less the desktop's panels
};

// The window's top-left corner. A window whose outer rectangle lies on the
// screens stays where it is. Any other is brought onto the screen it
// overlaps most (else the nearest one): on each axis where it leaves that
// screen, its edge goes 50 pixels inside the screen's usable area, moved
// back so it fits as far as it can, its top-left corner always on the
// screen. With no screens the place stays.
QPoint PlaceOnScreens(QPoint stored, QSize outer, const std::vector<ScreenArea>& screens);
