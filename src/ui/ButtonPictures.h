#pragma once

#include <QIcon>
#include <QString>

// The picture of a picture button of the main window, by the button's name
// ("btnPlay", "btnOpen", ...): drawn in code at whatever size and pixel ratio
// it is shown, with a greyed disabled mode. A null icon for an unknown name.
QIcon ButtonPicture(const QString& buttonName);
