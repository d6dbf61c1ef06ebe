#pragma once
// HLS streams for the network tests, made by the ffmpeg command-line tool:
// a tone cut into segments of one second with a finished (VOD) playlist,
// and the same tone as a plain file to compare with.

#include <string>

namespace testing_support {

struct HlsTone {
    double hz = 1000.0;
    double amplitude = 0.5;
    double seconds = 6.0;
    const char* codec = "aac";        // or "libmp3lame"
    const char* segments = "mpegts";  // NAME0.ts ..., or "fmp4": NAME_init.mp4, NAME0.m4s ...
    bool encrypted = false;           // AES-128, with the key in NAME.key
};

// Writes folder/NAME.m3u8 and its segments beside it; false when the tool
// is missing or fails.
bool writeHlsTone(const std::string& folder, const std::string& name, const HlsTone& tone = {});

// The same tone as one plain file, in the format its name says (tone.mp3).
bool writeTone(const std::string& path, const HlsTone& tone = {});

}  // namespace testing_support
