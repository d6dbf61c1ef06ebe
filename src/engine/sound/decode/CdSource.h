#pragma once
// A track of an audio CD in a drive (or in a cue/bin, toc or nrg image,
// which stands in for a drive), named by its number or by a .cda file: the
// 44-byte RIFF "CDDA" record whose track number picks the track. Read as
// 16-bit stereo at 44100 Hz through the paranoia reader, whose overlapped,
// verified reads mend what a scratch or a jittery drive gets wrong.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sound/Source.h"

struct _CdIo;
struct cdrom_drive_s;
struct cdrom_paranoia_s;

namespace snd {

class CdSource : public Source {
public:
    static constexpr int kFramesPerSector = 588;  // 2352 bytes of 16-bit stereo
    static constexpr int kRate = 44100;

    // The track number a .cda file names; 0 when the file is no such record.
    static int trackOfCda(const std::string& cdaPath);
    // device: a drive or a .cue/.toc/.nrg image (see openCdDrive); empty for
    // the default drive. nullptr when there is no drive, no disc, or no
    // audio track of that number.
    static std::unique_ptr<CdSource> open(const std::string& cdaPath, const std::string& device);
    static std::unique_ptr<CdSource> openTrack(const std::string& device, int track);
    ~CdSource() override;

    int sampleRate() const override { return kRate; }
    int channels() const override { return 2; }
    int64_t lengthFrames() const override { return int64_t(FSectors) * kFramesPerSector; }
    int read(float* out, int frames) override;
    int64_t seek(int64_t frame) override;
    // Any thread: a read under way ends after the drive's current request.
    void interrupt() override { FInterrupted = true; }
    int64_t filePosition(uint32_t) const override { return -1; }

    // Decode thread, from within a read: what the paranoia reader reports.
    void noteRead(int mode);

private:
    CdSource(_CdIo* cd, cdrom_drive_s* drive, cdrom_paranoia_s* paranoia, int32_t firstSector, int32_t sectors);
    bool fill(int32_t sector);
    void giveUp();

    _CdIo* FCd;
    cdrom_drive_s* FDrive;
    cdrom_paranoia_s* FParanoia;
    const int32_t FFirst;  // first sector of the track
    const int32_t FSectors;
    int64_t FFrame = 0;  // next frame to read, from the track start
    std::array<int16_t, kFramesPerSector * 2> FSector{};
    int32_t FSectorHeld = -1;  // track sector held in FSector
    int32_t FReaderAt = -1;    // track sector the paranoia reader gives next; -1 when it must seek
    // Decode thread: drive requests in a row that read nothing, and whether
    // one is failing now.
    int FFailedRequests = 0;
    bool FRequestFailed = false;
    std::chrono::steady_clock::time_point FReadStart;
    bool FGaveUp = false;
    std::atomic<bool> FInterrupted{false};
};

}  // namespace snd
