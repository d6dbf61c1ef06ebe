#pragma once
// Chooses the decoder for some bytes by what they hold.

#include <memory>

#include "engine/sound/ByteStream.h"
#include "engine/sound/Source.h"

namespace snd {

enum class Formats {
    Any,       // whatever holds audio, except tracker modules
    WmaOnly,   // ASF containers only
};

// nullptr when no decoder plays the bytes.
std::unique_ptr<Source> openDecoder(std::unique_ptr<ByteStream> bytes, Formats formats);

}  // namespace snd
