#pragma once
// What the player's command line asks for: the names to add, whether the
// diagnostics log is on, and whether the desktop hands the names over.
// Switches are taken only as whole arguments; a file of such a name is
// given as ./--log.

#include <QStringList>

struct TCommandLine {
    QStringList names;
    bool log = false;
    // --from-desktop: the desktop entry opens these files, which the user
    // chose, so they join in every format the player plays.
    bool fromDesktop = false;
};

// The arguments after the program's name, once Qt has taken its own out.
// Names keep bytes that are not UTF-8 (DecodeFileName), so such a file
// still opens.
TCommandLine ParseCommandLine(int argc, char** argv);

// The names a start from the desktop hands to the running player: files
// made absolute against folder (the start's own working folder), "." and
// ".." taken out by their text; addresses (a scheme and "://") as they
// are. Empty names are left out.
QStringList HandedOverNames(const QStringList& names, const QString& folder);
// The working folder, its bytes kept as DecodeFileName keeps them.
QString CurrentFolder();

// The rules --log sets: every category of the player, at every level.
// QT_LOGGING_RULES still has the last word.
inline constexpr const char* kLogSwitchRules = "quavix.*=true";
