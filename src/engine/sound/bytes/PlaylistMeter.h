#pragma once
// How much of a playlist read over the network is taken: a station link's
// list, an HLS stream's playlist and every playlist its demuxer asks for.
// Each is read whole, and every entry costs memory (FFmpeg keeps a record
// and an address for each segment), so a body that never ends must end
// the reading, not fill the memory.

#include <cstdint>

namespace snd {

class PlaylistMeter {
public:
    // A playlist larger than this, or naming more entries, is none.
    static constexpr int64_t kMaxBytes = int64_t(1) << 20;
    static constexpr int kMaxEntries = 10000;

    // Counts the bytes of the playlist as they are read; false once it has
    // passed either limit.
    bool feed(const uint8_t* bytes, int size);

private:
    enum class Line { Start, Tag, Blank, Entry };

    int64_t FBytes = 0;
    int FEntries = 0;
    Line FLine = Line::Start;
};

}  // namespace snd
