#pragma once
// The fixed colours the meters and the spectrum are designed in, and the
// system colours they take from the application's palette.

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace named_color {

// Palette colours as plain 8-bit RGB, so they compare equal to the pixels drawn in them.
inline QColor FromPalette(QPalette::ColorRole role)
{
    return QColor(QApplication::palette().color(role).rgb());
}

inline const QColor Black{0, 0, 0};
inline const QColor Red{255, 0, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Navy{0, 0, 128};
inline const QColor Yellow{255, 255, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Silver{192, 192, 192};

// Face of buttons and dialogs.
inline QColor BtnFace()
{
    return FromPalette(QPalette::Button);
}
// Light edge inside a raised bevel.
inline QColor Light3D()
{
    return FromPalette(QPalette::Midlight);
}
// Shadowed edge of a bevel.
inline QColor BtnShadow()
{
    return FromPalette(QPalette::Dark);
}
// Lit edge of a bevel.
inline QColor BtnHighlight()
{
    return FromPalette(QPalette::Light);
}
inline QColor WindowText()
{
    return FromPalette(QPalette::WindowText);
}

}  // namespace named_color
