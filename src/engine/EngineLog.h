#pragma once
// The engine's log categories, silent unless switched on (QT_LOGGING_RULES,
// or the player's --log): quavix.engine for its own lines, and one
// quavix.sound.<room> for each room of the sound library, whose lines
// reach them through InstallSoundLog.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// After every open the engine tries: the name at Debug, and at Warning why
// one that failed did (what is known of it here; the sound library's rooms
// say more).
void LogOpenResult(const QString& name, bool opened);

// Hands the sound library a sink that forwards its lines to the
// quavix.sound categories. Once, on the GUI thread, before the library
// runs a thread; later calls do nothing.
void InstallSoundLog();
