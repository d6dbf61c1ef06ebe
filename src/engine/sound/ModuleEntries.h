#pragma once
// What the sound library's modules offer, named once for both sides.

#include <cstdint>
#include <string>

#include "engine/sound/HlsStream.h"
#include "engine/sound/bytes/Download.h"
#include "engine/sound/decode/Decoders.h"
#include "engine/sound/output/Output.h"
#include "engine/sound/output/Requeue.h"

namespace snd {

// quavix-ffmpeg: a decoder for anything FFmpeg plays. Takes the bytes;
// nullptr when they hold no audio it decodes.
inline constexpr const char* kFFmpegModule = "quavix-ffmpeg";
inline constexpr const char* kFFmpegOpen = "quavix_ffmpeg_open";
using FFmpegOpen = Source* (*)(ByteStream* bytes, Formats formats);
// The same for an HLS stream, whose playlist its bytes hold.
inline constexpr const char* kFFmpegOpenHls = "quavix_ffmpeg_open_hls";
using FFmpegOpenHls = Source* (*)(HlsStream* stream);

// quavix-net: downloads by libcurl. nullptr when the transfer cannot start.
inline constexpr const char* kNetModule = "quavix-net";
inline constexpr const char* kNetStart = "quavix_net_start";
using NetStart = Download* (*)(const std::string& url, const NetOptions& options, int64_t maxBytes);

// quavix-pulse and quavix-sdl: the sound device, through the sound server
// or through SDL2. Nothing is opened before the first start().
inline constexpr const char* kPulseModule = "quavix-pulse";
inline constexpr const char* kPulseOpen = "quavix_pulse_open";
inline constexpr const char* kSdlModule = "quavix-sdl";
inline constexpr const char* kSdlOpen = "quavix_sdl_open";
// A device's thread asks the mixer, which lives in the program, for frames
// through the feed.
using OutputOpen = Output* (*)(Mixer& mixer, DeviceFeed& feed, uint32_t rate);

}  // namespace snd

#define QUAVIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
