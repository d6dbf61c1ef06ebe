#pragma once
// What the sound library's modules offer, named once for both sides.

#include <cstdint>
#include <string>

#include "engine/sound/Decoders.h"
#include "engine/sound/Download.h"

namespace snd {

// quavix-ffmpeg: a decoder for anything FFmpeg plays. Takes the bytes;
// nullptr when they hold no audio it decodes.
inline constexpr const char* kFFmpegModule = "quavix-ffmpeg";
inline constexpr const char* kFFmpegOpen = "quavix_ffmpeg_open";
using FFmpegOpen = Source* (*)(ByteStream* bytes, Formats formats);

// quavix-net: downloads by libcurl. nullptr when the transfer cannot start.
inline constexpr const char* kNetModule = "quavix-net";
inline constexpr const char* kNetStart = "quavix_net_start";
using NetStart = Download* (*)(const std::string& url, const NetOptions& options, int64_t maxBytes);

}  // namespace snd

#define QUAVIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
