#pragma once
// quavix-ffmpeg: a decoder for anything FFmpeg plays, named once for the
// program and the module.

#include "engine/sound/HlsStream.h"
#include "engine/sound/ModuleEntries.h"
#include "engine/sound/decode/Decoders.h"

namespace snd {

// Takes the bytes; nullptr when they hold no audio it decodes.
inline constexpr const char* kFFmpegModule = "quavix-ffmpeg";
inline constexpr const char* kFFmpegOpen = "quavix_ffmpeg_open";
using FFmpegOpen = Source* (*)(ByteStream* bytes, Formats formats);
// The same for an HLS stream, whose playlist its bytes hold.
inline constexpr const char* kFFmpegOpenHls = "quavix_ffmpeg_open_hls";
using FFmpegOpenHls = Source* (*)(HlsStream* stream);

}  // namespace snd
