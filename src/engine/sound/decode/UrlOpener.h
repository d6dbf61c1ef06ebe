#pragma once
// Opens internet addresses (http, https, ftp) for the sound library: as a
// stream that plays while it downloads, or as a tracker module downloaded
// whole. One thread at a time (the control thread, or the decode thread of
// a channel opened in the background); no open (of an HLS stream: none of
// its requests) waits longer than the connect time, and one given a cancel
// gives up as soon as it is cancelled.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/sound/OpenCancel.h"
#include "engine/sound/bytes/Download.h"
#include "engine/sound/decode/Decoders.h"

namespace snd {

class UrlOpener {
public:
    static constexpr int64_t kMaxModuleBytes = int64_t(64) << 20;

    // A decoder of the stream at url, started as soon as the first bytes are
    // here; an HLS playlist plays as one stream. nullptr when the address
    // gives nothing FFmpeg plays.
    std::unique_ptr<Source> openStream(const std::string& url, Formats formats, const NetOptions& options,
                                       OpenCancel* cancel = nullptr);
    // The tracker module at url; nullptr when there is none. Right after
    // openStream failed on the same address this answers from what that
    // found, so a dead address or a module costs one wait, not two.
    std::unique_ptr<Source> openModule(const std::string& url, const NetOptions& options, OpenCancel* cancel = nullptr);

private:
    struct Verdict {
        std::string url;
        std::chrono::steady_clock::time_point when;
        bool module = false;
        std::string bytes;  // the whole module
    };
    std::optional<Verdict> FLast;
};

}  // namespace snd
