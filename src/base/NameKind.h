#pragma once
// What a name the player is given names, told in one place above the path
// rules and CD addresses: whether it is an address, and the title it is
// shown by.

#include <QString>

// True when the text, trimmed, begins with http://, https:// or ftp:// in any
// letter case.
bool IsInternetAddress(const QString& text);

// Display title of a path or address. An address (trimmed, it begins with
// "http:", "https:" or "ftp:") gives the text behind its last '/' without its
// extension; a CD track's address "Track NN" (CdAddress.h); any other path
// gives its name part without its extension.
QString TitleFromPath(const QString& path);
