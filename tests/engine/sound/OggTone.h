#pragma once
// Ogg Vorbis files made by a test.

#include <map>
#include <string>

// A 1000 Hz tone as Ogg Vorbis, mono at the lowest quality (a long file in
// little room), with the given comments (ARTIST, TITLE, ...). False when it
// cannot be made.
bool writeOggTone(const std::string& path, double seconds, const std::map<std::string, std::string>& comments = {},
                  int rate = 22050);
