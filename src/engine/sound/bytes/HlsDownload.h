#pragma once
// An HLS stream over the network: its playlist already downloading, and
// every part the demuxer asks for (segments, playlist reloads) a Download
// of its own, so each keeps the rules of any address: http and https only
// (also after redirects), certificates checked, the time to open, the
// stall limit. Interrupting it gives up every part open now or later. Each
// playlist is read within the limits of PlaylistMeter, and until the first
// sound the whole stream within the time to open: one whose playlist never
// ends is given up, not read for ever.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/sound/HlsStream.h"
#include "engine/sound/bytes/Download.h"
#include "engine/sound/bytes/PlaylistMeter.h"

namespace snd {

class HlsDownload final : public HlsStream {
public:
    using Clock = std::chrono::steady_clock;

    // playlist: the download of the playlist, not read yet; openBy: when
    // opening gives up unless sound has come.
    HlsDownload(std::shared_ptr<Download> playlist, NetOptions options, Clock::time_point openBy);
    ~HlsDownload() override;
    HlsDownload(const HlsDownload&) = delete;
    HlsDownload& operator=(const HlsDownload&) = delete;

    // The playlist's bytes. No size: a demuxer would take a length from
    // the size of the playlist.
    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset, int whence) override;
    int64_t size() const override { return -1; }
    // Bytes received for the playlist and every part so far; no end.
    int64_t filePosition(uint32_t mode) const override;
    bool streamed() const override { return true; }
    // While a part opens or waits for bytes, and between parts (the
    // demuxer waits for the playlist to name the next one).
    bool starved() const override;
    void interrupt() override;

    std::string address() const override { return FPlaylist->effectiveUrl(); }
    std::unique_ptr<ByteStream> open(const std::string& url) override;
    bool givenUp() const override;

private:
    class Part;

    static constexpr size_t kPlaylistHead = 4096;  // where the target duration is looked for
    static constexpr int64_t kUnknownTargetMs = 10000;

    void closed(const Part* part, int64_t received, int64_t targetMs);
    void soundCame(int bytes);
    void tooLarge();
    bool givenUpLocked() const;

    const std::shared_ptr<Download> FPlaylist;
    const NetOptions FOptions;
    const Clock::time_point FOpenBy;
    PlaylistMeter FMeter;  // of FPlaylist; the demuxer's thread only

    mutable std::mutex FLock;
    bool FInterrupted = false;
    bool FTooLarge = false;     // a playlist passed the meter's limits
    std::vector<Part*> FParts;  // open now
    int FOpening = 0;           // parts waiting for their first bytes
    int64_t FClosedBytes = 0;   // received by parts closed already
    int64_t FTargetMs = -1;     // longest target duration of the playlists seen
    // Since the first sound: when the sound bytes read last passed
    // FSoundFrom + Download::kStallBytes. Only the demuxer's waits look at
    // it, so a channel paused for long is not given up when it resumes.
    std::optional<Clock::time_point> FSoundAt;
    int64_t FSoundBytes = 0;
    int64_t FSoundFrom = 0;
};

}  // namespace snd
