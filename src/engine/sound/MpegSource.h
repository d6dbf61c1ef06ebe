#pragma once
// MPEG audio (layers 1, 2 and 3) decoded by libmpg123, resampled to
// OUTPUT_RATE stereo float. The commonest files play without FFmpeg's
// libraries ever being loaded.

#include <memory>

#include "engine/sound/ByteStream.h"
#include "engine/sound/Source.h"

namespace snd {

class MpegSource : public Source {
public:
    // Takes the bytes when they surely are MPEG audio (after any ID3v2 tag)
    // and decode; otherwise returns nullptr and leaves them with the caller,
    // rewound to the start, for another decoder to try.
    static std::unique_ptr<MpegSource> open(std::unique_ptr<ByteStream>& bytes);
};

}  // namespace snd
