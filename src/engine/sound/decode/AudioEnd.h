#pragma once
// A local file's bytes cut where its audio ends, when more follow that are
// no part of it (the zeros of an unfinished download, left in place and
// sparse): FFmpeg would count them in a length it estimates from the size,
// or walk them looking for more. Part of the quavix-ffmpeg module.

#include <memory>

#include "engine/sound/ByteStream.h"

namespace snd {

// The bytes as they are, or their first part up to the end of the audio
// (WAVE, ASF, Ogg and FLAC say where); rewound to the start either way.
std::unique_ptr<ByteStream> cutAtAudioEnd(std::unique_ptr<ByteStream> bytes);

}  // namespace snd
