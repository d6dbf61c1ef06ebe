#pragma once
// Where a channel's sound comes from: a decoder of some kind. All calls but
// the format queries run on the channel's decode thread.

#include <cstdint>

#include "engine/sound/StreamTags.h"

namespace snd {

class Source {
public:
    virtual ~Source() = default;

    // The source's own format as opened, which sets the channel's byte units.
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Length in source frames; -1 when not known (a live stream).
    virtual int64_t lengthFrames() const = 0;

    // Writes up to `frames` interleaved stereo frames at the rate readRate()
    // then gives; returns how many, 0 at the end of the sound. The channel
    // converts them to OUTPUT_RATE, so a source never resamples. A read ends
    // where the rate changes (chained Ogg parts, MPEG streams joined, HLS
    // variants): the frames of one read all have one rate.
    virtual int read(float* out, int frames) = 0;
    // The rate of the frames the last read gave. It may differ from
    // sampleRate(), whose units positions and lengths keep.
    virtual int readRate() const { return sampleRate(); }
    // Positions the next read at a source frame; returns the frame it really
    // starts at (modules snap to a row), or -1 when it cannot seek.
    virtual int64_t seek(int64_t frame) = 0;

    // Any thread: true while the decoder waits for bytes from the network;
    // a channel then plays silence rather than wait for it.
    virtual bool starved() const { return false; }
    // Any thread: makes a decode call that waits for bytes return soon.
    virtual void interrupt() {}
    // True when the bytes come in over the network: playback waits until the
    // channel's buffer is full, at the start and after running dry.
    virtual bool streamed() const { return false; }

    // Bytes of the underlying file for FILEPOS_DOWNLOAD / FILEPOS_END; -1 when
    // there is none. Called from the control thread: must be thread-safe.
    virtual int64_t filePosition(uint32_t mode) const = 0;
    // Any thread: what a stream says of what plays now (see StreamTags);
    // false when it says nothing.
    virtual bool tags(StreamTags& /*out*/) const { return false; }
};

}  // namespace snd
