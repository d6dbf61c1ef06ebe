#pragma once

#include <QString>

// The settings file: beside the executable when that folder may be written,
// else in the user's configuration folder.
QString SettingsPath(const QString& exeFolder);
