#pragma once
// How surely a short run of bytes is MPEG audio: checks of frame headers and
// of the codes within the frames, each worth the bits of surprise of random
// bytes passing it, added up against the chance of four headers in a row.

#include <cstddef>
#include <cstdint>

#include "engine/sound/decode/MpegHeader.h"

namespace snd {

// Whether `bytes` at run, frames of one stream each where the one before
// ends and nothing after them but end tags, are MPEG audio. Four headers in
// a row come by chance once in 2^67 places; fewer frames are taken only when
// random bytes would pass every check theirs pass as rarely: headers, an end
// just where the bytes end, and codes within the frames that no encoder
// writes. One layer II frame at 96 kbit/s or more is mostly that sure, and
// so is a layer III file with its Info frame; a lone layer III frame, or a
// single small frame at a low bitrate, never is.
// `before` is the stream before a loss of sync (the run must go on with it);
// `fileStart` says the run starts the file (no bit reservoir before it).
bool shortRunIsAudio(const uint8_t* run, size_t bytes, const MpegHeader* before, bool fileStart);

}  // namespace snd
