#pragma once
// A CD for tests: a cue/bin image of audio tracks holding sine tones (raw
// 16-bit stereo at 44100 Hz, 2352-byte sectors), data tracks among them,
// CD-Text in the cue sheet, and the 44-byte .cda records a desktop shows
// for its audio tracks.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct CdTrack {
    double hz;
    double amplitude;   // of full scale
    int sectors;        // 75 to a second
    bool data = false;  // a mode 1 data track: no tone, no .cda record
    // CD-Text written into the cue sheet; none when empty.
    std::string performer = {};
    std::string title = {};
};

// The disc's own CD-Text; none when empty.
struct CdDiscText {
    std::string performer;
    std::string title;
};

// Writes disc.bin, disc.cue and TrackNN.cda (NN from 01) into folder;
// returns the path of disc.cue.
std::string writeCdImage(const std::string& folder, const std::vector<CdTrack>& tracks, const CdDiscText& disc = {});

// The sample writeCdImage stored at a frame of an audio track (both channels).
int16_t cdSample(const CdTrack& track, int frame);

// Path of the .cda record writeCdImage made for a track.
std::string cdaPath(const std::string& folder, int track);

// The record itself: start and length in sectors.
std::string cdaRecord(int track, uint32_t start, uint32_t length);

}  // namespace testing_support
