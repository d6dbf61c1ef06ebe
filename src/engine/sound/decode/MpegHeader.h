#pragma once
// The four-byte header of an MPEG audio frame (layers 1, 2 and 3), and
// where a layer III frame holds a Xing or Info tag.

#include <cstdint>
#include <optional>

namespace snd {

struct MpegHeader {
    int version = 0;  // 1: MPEG-1, 2: MPEG-2, 3: MPEG-2.5
    int layer = 0;
    int rate = 0;
    int bitrate = 0;  // bit/s
    int channels = 0;
    int bytes = 0;  // the whole frame, header included
    int samples = 0;

    // Free-format and reserved values are refused: such rare files are left
    // to FFmpeg rather than guessed at.
    static std::optional<MpegHeader> parse(const uint8_t* p);
    // The bytes a frame of this stream takes at the bitrate of `index`
    // (1..14), with the padding byte (or slot) or without.
    int bytesAt(int index, bool padded) const;
    bool sameStream(const MpegHeader& o) const
    {
        return version == o.version && layer == o.layer && rate == o.rate && channels == o.channels;
    }
};

// Where a Xing or Info tag starts in a layer III frame; -1 when there is none.
int infoTagOffset(const uint8_t* frame, const MpegHeader& h);

}  // namespace snd
