#pragma once
// What a file's tags say about its loudness, for ReplayGain: the gain and
// peak of the track and of its album, gathered from every tag the file
// carries (ID3v2 TXXX frames, Vorbis comments, APE items, MP4 freeform
// atoms, ASF attributes) and from Opus's own R128 gains. A value that is
// absent, unreadable or absurd is simply not known.

#include <optional>
#include <string>

namespace tags {

struct ReplayGainTags {
    // dB against the ReplayGain reference (-18 LUFS); R128 gains are
    // brought to it.
    std::optional<double> trackGainDb;
    std::optional<double> trackPeak;  // sample peak, 1 is full scale
    std::optional<double> albumGainDb;
    std::optional<double> albumPeak;

    bool operator==(const ReplayGainTags&) const = default;
};

// Reads the file at path (local bytes) as what its content is, whatever
// its extension says. Reads the disk: never on the window's thread.
ReplayGainTags ReadReplayGainTags(const std::string& path);

// The gain in dB to play a track at: its track gain (album: its album
// gain), else the other one, plus the preamp; with clipGuard no more than
// keeps the matching stored peak at full scale. An untagged track plays at
// the preamp.
double PlaybackGainDb(const ReplayGainTags& tags, bool album, double preampDb, bool clipGuard);

}  // namespace tags
