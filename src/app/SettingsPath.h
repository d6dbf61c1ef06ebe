#pragma once

#include <QString>

// The settings file, named like the executable with ".ini" for its
// extension ("quavix.ini"; "player.ini" for a copy named "player"): beside
// the executable when that folder may be written, else in the user's
// configuration folder.
QString SettingsPath(const QString& exeFolder, const QString& exeName);
