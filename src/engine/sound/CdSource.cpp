/*
 * Turns one audio track of a disc or disc image into interleaved stereo floats. Opening checks the
 * .cda record first, then the drive or image, and yields a source only for an audio track with a
 * valid sector range. Reading converts samples out of a block buffer and refills it whenever
 * FFrame leaves the sectors held there. Seeking only moves FFrame, so the next read decides
 * whether the disc is touched. Sector numbers stay relative to the track start until the drive
 * call adds FFirst.
 */
#include "engine/sound/CdSource.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include "engine/sound/FileStream.h"

namespace snd {

namespace {

constexpr int kCdaBytes = 44;
constexpr int kBlockSectors = 16;     // read at once: about 0.2 s
constexpr int kGiveUpAfter = 75;      // unreadable sectors in a row (1 s) end the track

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Only text is folded to lower case, so suffix must be given in lower case.
bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

void quietLog(cdio_log_level_t, const char*) {}

CdIo_t* openDevice(const std::string& device)
{
    // A player has nowhere to show the drive library's complaints.
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(quietLog); });
    if (device.empty())
        return cdio_open(nullptr, DRIVER_DEVICE);
    if (endsWithNoCase(device, ".cue"))
        return cdio_open_cue(device.c_str());
    if (endsWithNoCase(device, ".toc"))
        return cdio_open_cdrdao(device.c_str());
    if (endsWithNoCase(device, ".nrg"))
        return cdio_open_nrg(device.c_str());
    return cdio_open(device.c_str(), DRIVER_DEVICE);
}

}  // namespace

int CdSource::trackOfCda(const std::string& cdaPath)
{
    auto file = FileStream::open(cdaPath);
    if (!file || file->size() != kCdaBytes)
        return 0;
    uint8_t b[kCdaBytes];
    int got = 0;
    // A read may deliver less than asked, so the pieces are gathered; an end or failure before 44
    // bytes rejects the record.
    while (got < kCdaBytes) {
        const int n = file->read(b + got, kCdaBytes - got);
        if (n <= 0)
            return 0;
        got += n;
    }
    // The RIFF size leaves out its own 8-byte header, hence 36; the 24-byte fmt chunk then fills
    // the rest: 12 + 8 + 24 = 44.
    if (std::memcmp(b, "RIFF", 4) != 0 || le32(b + 4) != kCdaBytes - 8 || std::memcmp(b + 8, "CDDA", 4) != 0
        || std::memcmp(b + 12, "fmt ", 4) != 0 || le32(b + 16) != 24)
        return 0;
    const int track = int(b[22]) | int(b[23]) << 8;
    return track >= 1 && track <= 99 ? track : 0;
}

std::unique_ptr<CdSource> CdSource::open(const std::string& cdaPath, const std::string& device)
{
    const int track = trackOfCda(cdaPath);
    if (track == 0)
        return nullptr;
    CdIo_t* cd = openDevice(device);
    if (!cd)
        return nullptr;
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    lsn_t start = CDIO_INVALID_LSN;
    lsn_t last = CDIO_INVALID_LSN;
    // The range check comes before the format query and the narrowing to track_t: with first 1 and
    // count 12, tracks 1 to 12 pass.
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && track >= first && track < first + count
        && cdio_get_track_format(cd, track_t(track)) == TRACK_FORMAT_AUDIO) {
        start = cdio_get_track_lsn(cd, track_t(track));
        last = cdio_get_track_last_lsn(cd, track_t(track));
    }
    // The handle has no owner until the constructor takes it, so a refusal must destroy it here.
    if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start) {
        cdio_destroy(cd);
        return nullptr;
    }
    // last is inclusive: a track with start equal to last has one sector.
    return std::unique_ptr<CdSource>(new CdSource(cd, start, last - start + 1));
}

CdSource::CdSource(CdIo_t* cd, int32_t firstSector, int32_t sectors)
    : FCd(cd), FFirst(firstSector), FSectors(sectors), FBlock(size_t(kBlockSectors) * kFramesPerSector * 2)
{
}

CdSource::~CdSource()
{
    cdio_destroy(FCd);
}

// Reads the block holding the sector of FFrame. A sector that will not read
// (a scratch) plays as silence; a drive that reads nothing ends the track.
bool CdSource::fill()
{
    const int32_t sector = int32_t(FFrame / kFramesPerSector);
    // The last block is shorter: at sector 96 of 100, n is 4.
    const int32_t n = std::min(kBlockSectors, FSectors - sector);
    if (n <= 0)
        return false;
    // When the block fails, its sectors are retried singly, so one bad sector doesn't silence the
    // other fifteen.
    if (cdio_read_audio_sectors(FCd, FBlock.data(), FFirst + sector, unsigned(n)) != DRIVER_OP_SUCCESS) {
        for (int32_t i = 0; i < n; ++i) {
            int16_t* at = FBlock.data() + size_t(i) * kFramesPerSector * 2;
            if (cdio_read_audio_sectors(FCd, at, FFirst + sector + i, 1) == DRIVER_OP_SUCCESS) {
                FFailures = 0;
                continue;
            }
            std::fill(at, at + kFramesPerSector * 2, int16_t(0));
            // The count carries over between blocks: after four wholly unreadable ones (64), the
            // eleventh failure in the fifth reaches 75.
            if (++FFailures >= kGiveUpAfter)
                return false;
        }
    } else {
        FFailures = 0;
    }
    FBlockSector = sector;
    FBlockSectors = n;
    return true;
}

int CdSource::read(float* out, int frames)
{
    int done = 0;
    while (done < frames && FFrame < lengthFrames()) {
        const int32_t sector = int32_t(FFrame / kFramesPerSector);
        if (FBlockSector < 0 || sector < FBlockSector || sector >= FBlockSector + FBlockSectors) {
            if (!fill())
                break;
        }
        const int64_t blockEnd = int64_t(FBlockSector + FBlockSectors) * kFramesPerSector;
        // Stops at the block's end: from frame 9000 with sectors 0 to 15 held (9408 frames), a
        // request for 1024 takes 408, then 616 after a refill.
        const int n = int(std::min<int64_t>(frames - done, blockEnd - FFrame));
        const auto* bytes = reinterpret_cast<const uint8_t*>(FBlock.data())
                            + size_t(FFrame - int64_t(FBlockSector) * kFramesPerSector) * 4;
        for (int i = 0; i < 2 * n; ++i) {
            // CD audio is little-endian whatever the machine.
            const auto v = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
            out[size_t(done) * 2 + size_t(i)] = float(v) / 32768.0f;
        }
        done += n;
        FFrame += n;
    }
    return done;
}

int64_t CdSource::seek(int64_t frame)
{
    // The length itself is allowed: a seek there makes the next read return 0.
    FFrame = std::clamp<int64_t>(frame, 0, lengthFrames());
    return FFrame;
}

}  // namespace snd
