#pragma once
// What the player's command line asks for: the names to add, and whether
// the diagnostics log is on. --log is taken only as a whole argument; a
// file of that name is given as ./--log.

#include <QStringList>

struct TCommandLine {
    QStringList names;
    bool log = false;
};

// The arguments after the program's name, once Qt has taken its own out.
// Names keep bytes that are not UTF-8 (DecodeFileName), so such a file
// still opens.
TCommandLine ParseCommandLine(int argc, char** argv);

// The rules --log sets: every category of the player, at every level.
// QT_LOGGING_RULES still has the last word.
inline constexpr const char* kLogSwitchRules = "quavix.*=true";
