#include "engine/sound/bytes/PlaylistMeter.h"

namespace snd {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

// An entry is a line that is neither a tag or comment ('#' first) nor
// blank: a segment or a variant, as FFmpeg reads the lines (any of CR, LF
// or NUL ends one).
bool PlaylistMeter::feed(const uint8_t* bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = char(bytes[i]);
        if (c == '\n' || c == '\r' || c == '\0') {
            FLine = Line::Start;
        } else if (FLine == Line::Start || FLine == Line::Blank) {
            if (FLine == Line::Start && c == '#')
                FLine = Line::Tag;
            else if (isBlank(c))
                FLine = Line::Blank;
            else {
                FLine = Line::Entry;
                ++FEntries;
            }
        }
    }
    FBytes += size > 0 ? size : 0;
    return FBytes <= kMaxBytes && FEntries <= kMaxEntries;
}

}  // namespace snd
