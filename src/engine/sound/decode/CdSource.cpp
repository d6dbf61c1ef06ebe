#include "engine/sound/decode/CdSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#define DO_NOT_WANT_PARANOIA_COMPATIBILITY
#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include "engine/sound/bytes/CdDrive.h"
#include "engine/sound/bytes/FileStream.h"

namespace snd {

namespace {

constexpr int kCdaBytes = 44;
// Re-reads of a sector that will not verify before it is given up: the
// reader's own default, so a scratch is read as hard as by a ripper.
constexpr int kRetries = 20;
// A second of sound in drive requests that failed one after another: the
// disc has gone (or reads nothing any more), and the track ends.
constexpr int kGiveUpAfterSectors = 75;
// However the reader fares, one sector is not waited for longer: spinning
// up and a seek's reads ahead take a few seconds on a real drive.
constexpr auto kLongestRead = std::chrono::seconds(10);

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The source reading on this thread: the reader's callback carries no
// context, and each source reads on its own decode thread.
thread_local CdSource* tlReading = nullptr;

void reportRead(long, paranoia_cb_mode_t mode)
{
    if (tlReading)
        tlReading->noteRead(mode);
}

}  // namespace

int CdSource::trackOfCda(const std::string& cdaPath)
{
    auto file = FileStream::open(cdaPath);
    if (!file || file->size() != kCdaBytes)
        return 0;
    uint8_t b[kCdaBytes];
    int got = 0;
    while (got < kCdaBytes) {
        const int n = file->read(b + got, kCdaBytes - got);
        if (n <= 0)
            return 0;
        got += n;
    }
    if (std::memcmp(b, "RIFF", 4) != 0 || le32(b + 4) != kCdaBytes - 8 || std::memcmp(b + 8, "CDDA", 4) != 0
        || std::memcmp(b + 12, "fmt ", 4) != 0 || le32(b + 16) != 24)
        return 0;
    const int track = int(b[22]) | int(b[23]) << 8;
    return track >= 1 && track <= 99 ? track : 0;
}

std::unique_ptr<CdSource> CdSource::open(const std::string& cdaPath, const std::string& device)
{
    const int track = trackOfCda(cdaPath);
    return track == 0 ? nullptr : openTrack(device, track);
}

std::unique_ptr<CdSource> CdSource::openTrack(const std::string& device, int track)
{
    CdIo_t* cd = openCdDrive(device);
    if (!cd)
        return nullptr;
    int32_t first = 0;
    int32_t sectors = 0;
    cdrom_drive_t* drive = nullptr;
    if (cdTrackSpan(cd, track, first, sectors) && cdio_get_track_format(cd, track_t(track)) == TRACK_FORMAT_AUDIO)
        drive = cdio_cddap_identify_cdio(cd, CDDA_MESSAGE_FORGETIT, nullptr);
    if (drive) {
        // The drive library hands audio over little-endian from drives and
        // images alike: no guess from the first sectors' sound.
        drive->bigendianp = 0;
        if (cdio_cddap_open(drive) == 0) {
            if (cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive)) {
                // Full checking; a sector that still fails after the
                // retries is given up rather than tried forever.
                cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
                return std::unique_ptr<CdSource>(new CdSource(cd, drive, paranoia, first, sectors));
            }
        }
        cdio_cddap_close_no_free_cdio(drive);
    }
    cdio_destroy(cd);
    return nullptr;
}

CdSource::CdSource(CdIo_t* cd, cdrom_drive_t* drive, cdrom_paranoia_t* paranoia, int32_t firstSector, int32_t sectors)
    : FCd(cd), FDrive(drive), FParanoia(paranoia), FFirst(firstSector), FSectors(sectors)
{
}

CdSource::~CdSource()
{
    cdio_paranoia_free(FParanoia);
    cdio_cddap_close_no_free_cdio(FDrive);
    cdio_destroy(FCd);
}

// Each drive request the reader makes reports READ once it is over, after
// READERR when it failed. A scratch fails a request now and then among
// good ones, which the reader's retries mend; a disc taken out fails every
// one.
void CdSource::noteRead(int mode)
{
    if (mode == PARANOIA_CB_READERR) {
        FRequestFailed = true;
        return;
    }
    if (mode != PARANOIA_CB_READ)
        return;
    FFailedRequests = FRequestFailed ? FFailedRequests + 1 : 0;
    FRequestFailed = false;
    if (FInterrupted.load() || FFailedRequests * std::max(FDrive->nsectors, 1) >= kGiveUpAfterSectors
        || std::chrono::steady_clock::now() - FReadStart > kLongestRead)
        giveUp();
}

// The reader cannot be stopped inside a read: with nothing coming from the
// drive its retries never end. It leaves at once only when the drive says
// its disc is gone, so the drive is closed (every request then fails at
// once) and says so.
void CdSource::giveUp()
{
    FGaveUp = true;
    FDrive->opened = 0;
    errno = ENOMEDIUM;
}

// Reads one sector of the track into FSector. A sector no retry could read
// (a deep scratch) plays as what the reader made of it; a disc taken out
// or an interrupt ends the track.
bool CdSource::fill(int32_t sector)
{
    if (FInterrupted.load())
        giveUp();
    if (FGaveUp)
        return false;
    if (sector != FReaderAt && cdio_paranoia_seek(FParanoia, FFirst + sector, SEEK_SET) == -1)
        return false;
    tlReading = this;
    FReadStart = std::chrono::steady_clock::now();
    const int16_t* data = cdio_paranoia_read_limited(FParanoia, reportRead, kRetries);
    tlReading = nullptr;
    FReaderAt = sector + 1;
    if (!data || FGaveUp)
        return false;
    std::copy(data, data + FSector.size(), FSector.begin());
    FSectorHeld = sector;
    return true;
}

int CdSource::read(float* out, int frames)
{
    int done = 0;
    while (done < frames && FFrame < lengthFrames()) {
        const auto sector = int32_t(FFrame / kFramesPerSector);
        if (sector != FSectorHeld && !fill(sector))
            break;
        const int64_t at = FFrame - int64_t(sector) * kFramesPerSector;
        const int n = int(std::min<int64_t>(frames - done, kFramesPerSector - at));
        const int16_t* samples = FSector.data() + at * 2;
        for (int i = 0; i < 2 * n; ++i)
            out[size_t(done) * 2 + size_t(i)] = float(samples[i]) / 32768.0f;
        done += n;
        FFrame += n;
    }
    return done;
}

int64_t CdSource::seek(int64_t frame)
{
    FFrame = std::clamp<int64_t>(frame, 0, lengthFrames());
    return FFrame;
}

}  // namespace snd
