#pragma once
// Chooses the decoder for some bytes by what they hold.

#include <memory>

#include "engine/sound/ByteStream.h"
#include "engine/sound/HlsStream.h"
#include "engine/sound/Source.h"

namespace snd {

enum class Formats {
    Any,      // whatever holds audio, except tracker modules
    WmaOnly,  // ASF containers only
};

// nullptr when no decoder plays the bytes.
std::unique_ptr<Source> openDecoder(std::unique_ptr<ByteStream> bytes, Formats formats);

// A decoder of the HLS stream; nullptr when it does not play.
std::unique_ptr<Source> openHlsDecoder(std::unique_ptr<HlsStream> stream);

}  // namespace snd
