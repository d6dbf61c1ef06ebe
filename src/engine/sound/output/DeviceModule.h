#pragma once
// quavix-pulse and quavix-sdl: the sound device, through the sound server
// or through SDL2, named once for the program and the modules. Nothing is
// opened before the first start().

#include <cstdint>

#include "engine/sound/ModuleEntries.h"
#include "engine/sound/output/Output.h"
#include "engine/sound/output/Requeue.h"

namespace snd {

inline constexpr const char* kPulseModule = "quavix-pulse";
inline constexpr const char* kPulseOpen = "quavix_pulse_open";
inline constexpr const char* kSdlModule = "quavix-sdl";
inline constexpr const char* kSdlOpen = "quavix_sdl_open";
// A device's thread asks the mixer, which lives in the program, for frames
// through the feed.
using OutputOpen = Output* (*)(Mixer& mixer, DeviceFeed& feed, uint32_t rate);

}  // namespace snd
