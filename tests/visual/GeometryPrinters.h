#pragma once
// Lets GoogleTest show points, sizes and colours readably in failure messages.

#include <QColor>
#include <QPoint>
#include <QSize>
#include <ostream>

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}

inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ')';
}
