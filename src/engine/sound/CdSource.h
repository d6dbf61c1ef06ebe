#pragma once
// A track of an audio CD, named by a .cda file: the 44-byte RIFF "CDDA"
// record whose track number picks the track on the disc in the drive (or in
// a cue/bin, toc or nrg image, which stands in for a drive). Read as raw
// 16-bit stereo sectors at 44100 Hz.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/Source.h"

struct _CdIo;

namespace snd {

class CdSource : public Source {
public:
    static constexpr int kFramesPerSector = 588;   // 2352 bytes of 16-bit stereo
    static constexpr int kRate = 44100;

    // The track number a .cda file names; 0 when the file is no such record.
    static int trackOfCda(const std::string& cdaPath);
    // device: a drive or a .cue/.toc/.nrg image; empty for the default drive.
    // nullptr when there is no drive, no disc, or no audio track of that number.
    static std::unique_ptr<CdSource> open(const std::string& cdaPath, const std::string& device);
    ~CdSource() override;

    int sampleRate() const override { return kRate; }
    int channels() const override { return 2; }
    int64_t lengthFrames() const override { return int64_t(FSectors) * kFramesPerSector; }
    int read(float* out, int frames) override;
    int64_t seek(int64_t frame) override;
    int64_t filePosition(uint32_t) const override { return -1; }

private:
    CdSource(_CdIo* cd, int32_t firstSector, int32_t sectors);
    bool fill();

    _CdIo* FCd;
    const int32_t FFirst;      // first sector of the track
    const int32_t FSectors;
    int64_t FFrame = 0;        // next frame to read, from the track start
    std::vector<int16_t> FBlock;
    int32_t FBlockSector = -1; // track sector held in FBlock
    int32_t FBlockSectors = 0;
    int FFailures = 0;         // unreadable sectors in a row
};

}  // namespace snd
