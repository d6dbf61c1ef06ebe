#pragma once
// Tagged sound files for the tag and loudness tests, made by the encoders'
// own command-line tools: a tone through ffmpeg with -metadata pairs, in
// the format the file's extension names, or through lame with --tv frames.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct TaggedTone {
    double hz = 1000.0;
    double amplitude = 0.25;
    double seconds = 2.0;
};

using Metadata = std::vector<std::pair<std::string, std::string>>;

// False when the tool is missing or fails. codec: ffmpeg's -c:a, or empty
// for the format's own.
bool writeTaggedTone(const std::string& path, const Metadata& tags, const TaggedTone& tone = {},
                     const std::string& codec = {});
// An MP3 by lame, each frame given as --tv (e.g. "TXXX=REPLAYGAIN_TRACK_GAIN=-8.00 dB").
bool writeLameTone(const std::string& path, const std::vector<std::string>& frames, const TaggedTone& tone = {});

}  // namespace testing_support
