#include "engine/sound/bytes/HlsDownload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "engine/sound/SoundConstants.h"

namespace snd {

namespace {

// Segments and playlists come over http or https only: a playlist must not
// make the player read a local file, or speak any other protocol.
bool isWebAddress(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

constexpr const char* kPlaylistTag = "#EXTM3U";

// The longest a segment of the playlist lasts; -1 when it does not say.
int64_t targetDurationMs(const std::string& playlist)
{
    const char* tag = "#EXT-X-TARGETDURATION:";
    const size_t at = playlist.find(tag);
    if (at == std::string::npos)
        return -1;
    const long seconds = std::strtol(playlist.c_str() + at + std::strlen(tag), nullptr, 10);
    return seconds > 0 && seconds < 24 * 3600 ? int64_t(seconds) * 1000 : -1;
}

}  // namespace

// One address the demuxer opened, counted by the stream while it is open.
class HlsDownload::Part final : public DownloadReader {
public:
    Part(HlsDownload& owner, std::unique_ptr<Download> download)
        : DownloadReader(*download), FOwner(owner), FOwned(std::move(download))
    {
    }
    ~Part() override
    {
        const int64_t targetMs = FSound ? -1 : targetDurationMs(FDownload.head(kPlaylistHead));
        FOwner.closed(this, FDownload.filePosition(FILEPOS_DOWNLOAD), targetMs);
    }

    int read(uint8_t* buffer, int size) override
    {
        if (!FSound && FOwner.givenUp())
            return -1;
        const int got = FDownload.read(buffer, size);
        if (got > 0 && FSound)
            FOwner.soundCame(got);
        if (got > 0 && !FSound && !FMeter.feed(buffer, got)) {
            FOwner.tooLarge();
            return -1;
        }
        return got;
    }

    Download& download() { return FDownload; }
    // A segment, not a playlist: its bytes are the sound that keeps the
    // stream from stalling.
    void setSound(bool sound) { FSound = sound; }

private:
    HlsDownload& FOwner;
    const std::unique_ptr<Download> FOwned;
    bool FSound = false;
    PlaylistMeter FMeter;
};

HlsDownload::HlsDownload(std::shared_ptr<Download> playlist, NetOptions options, Clock::time_point openBy)
    : FPlaylist(std::move(playlist)), FOptions(std::move(options)), FOpenBy(openBy)
{
    FTargetMs = std::max(FTargetMs, targetDurationMs(FPlaylist->head(kPlaylistHead)));
}

// The parts belong to the demuxer, which is closed before its stream.
HlsDownload::~HlsDownload() = default;

// The demuxer reads the playlist to its end before it opens anything:
// bytes that keep coming, however fast, end the reading at the meter's
// limits or the time to open.
int HlsDownload::read(uint8_t* buffer, int size)
{
    if (givenUp())
        return -1;
    const int got = FPlaylist->read(buffer, size);
    if (got > 0 && !FMeter.feed(buffer, got)) {
        tooLarge();
        return -1;
    }
    return got;
}

int64_t HlsDownload::seek(int64_t offset, int whence)
{
    return whence == SEEK_END ? -1 : FPlaylist->seek(offset, whence);
}

int64_t HlsDownload::filePosition(uint32_t mode) const
{
    if (mode != FILEPOS_DOWNLOAD)
        return -1;
    std::lock_guard lk(FLock);
    int64_t bytes = FClosedBytes + std::max<int64_t>(0, FPlaylist->filePosition(FILEPOS_DOWNLOAD));
    for (Part* part : FParts)
        bytes += std::max<int64_t>(0, part->filePosition(FILEPOS_DOWNLOAD));
    return bytes;
}

bool HlsDownload::starved() const
{
    std::lock_guard lk(FLock);
    return FOpening > 0 || FParts.empty()
           || std::any_of(FParts.begin(), FParts.end(), [](const Part* part) { return part->starved(); });
}

void HlsDownload::interrupt()
{
    {
        std::lock_guard lk(FLock);
        FInterrupted = true;
        for (Part* part : FParts)
            part->interrupt();
    }
    FPlaylist->interrupt();
}

// The demuxer waits up to a segment's length for the playlist to name the
// next one, and reloads it twice as often when it did not: past that (and
// the stall time) the server has stopped. Until the first sound nothing is
// worth waiting for past the time to open: not a playlist still coming, not
// the parts it names.
bool HlsDownload::givenUp() const
{
    std::lock_guard lk(FLock);
    return givenUpLocked();
}

bool HlsDownload::givenUpLocked() const
{
    const int64_t target = FTargetMs > 0 ? FTargetMs : kUnknownTargetMs;
    const auto now = Clock::now();
    return FInterrupted || FTooLarge || (!FSoundAt && now > FOpenBy)
           || (FSoundAt && now - *FSoundAt > std::chrono::milliseconds(FOptions.stallMs + 2 * target));
}

// Decode thread (or the opening thread), called by the demuxer.
std::unique_ptr<ByteStream> HlsDownload::open(const std::string& url)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(FOptions.connectMs);
    if (!isWebAddress(url))
        return nullptr;
    bool heard = false;
    {
        std::lock_guard lk(FLock);
        if (givenUpLocked())
            return nullptr;
        heard = FSoundAt.has_value();
        if (!heard)
            deadline = std::min(deadline, FOpenBy);
    }
    std::unique_ptr<Download> download = Download::start(url, FOptions);
    if (!download)
        return nullptr;
    auto part = std::make_unique<Part>(*this, std::move(download));
    Download& bytes = part->download();
    {
        std::lock_guard lk(FLock);
        FParts.push_back(part.get());
        ++FOpening;
        if (FInterrupted)
            bytes.interrupt();  // interrupted meanwhile
    }
    bytes.setDeadline(deadline);
    const bool came = bytes.waitForBytes(int64_t(std::strlen(kPlaylistTag)));
    {
        std::lock_guard lk(FLock);
        --FOpening;
    }
    if (!came)
        return nullptr;
    const bool sound = !bytes.head(std::strlen(kPlaylistTag)).starts_with(kPlaylistTag);
    part->setSound(sound);
    // A playlist read while opening keeps the deadline of the open, so
    // waiting for its next bytes ends there too.
    if (sound || heard)
        bytes.clearDeadline();
    return part;
}

void HlsDownload::closed(const Part* part, int64_t received, int64_t targetMs)
{
    std::lock_guard lk(FLock);
    FParts.erase(std::remove(FParts.begin(), FParts.end(), part), FParts.end());
    FClosedBytes += std::max<int64_t>(0, received);
    FTargetMs = std::max(FTargetMs, targetMs);
}

void HlsDownload::tooLarge()
{
    std::lock_guard lk(FLock);
    FTooLarge = true;
}

void HlsDownload::soundCame(int bytes)
{
    std::lock_guard lk(FLock);
    FSoundBytes += bytes;
    if (!FSoundAt || FSoundBytes - FSoundFrom >= Download::kStallBytes) {
        FSoundAt = Clock::now();
        FSoundFrom = FSoundBytes;
    }
}

}  // namespace snd
