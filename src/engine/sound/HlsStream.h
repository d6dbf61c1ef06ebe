#pragma once
// An HLS stream as the decoder sees it: the bytes of its playlist, and
// every other address the demuxer asks for (segments, playlist reloads),
// each opened by the stream under the player's own rules, never by FFmpeg.

#include <memory>
#include <string>

#include "engine/sound/ByteStream.h"

namespace snd {

class HlsStream : public ByteStream {
public:
    // The playlist's address after redirects: the names in it are relative to it.
    virtual std::string address() const = 0;
    // Decode thread: a reader of an address the playlist names, its first
    // bytes already here; nullptr when the address is refused (anything
    // but http and https), fails or sends nothing within the time to open,
    // or the stream was given up.
    virtual std::unique_ptr<ByteStream> open(const std::string& url) = 0;
    // Any thread: true once whatever the demuxer waits for is to be given
    // up: the stream was interrupted, a playlist was too large, no sound
    // came within the time to open, or none came for the stall time.
    virtual bool givenUp() const = 0;
};

}  // namespace snd
