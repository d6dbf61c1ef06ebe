/*
 * Tries the MPEG decoder first, unless only WMA is wanted, and gives FFmpeg the bytes when MPEG
 * does not take them.
 */
#include "engine/sound/Decoders.h"

#include "engine/sound/FFmpegSource.h"
#include "engine/sound/MpegSource.h"

namespace snd {

std::unique_ptr<Source> openDecoder(std::unique_ptr<ByteStream> bytes, Formats formats)
{
    if (!bytes)
        return nullptr;
    if (formats == Formats::Any) {
        if (auto mpeg = MpegSource::open(bytes))
            return mpeg;
    }
    return FFmpegSource::open(std::move(bytes), formats);
}

}  // namespace snd
