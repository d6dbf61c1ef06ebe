#pragma once
// quavix-pulse and quavix-sdl: the sound device, through the sound server
// or through SDL2, named once for the program and the modules. Nothing is
// opened before the first start().

#include <cstdint>
#include <string>

#include "engine/sound/ModuleEntries.h"
#include "engine/sound/output/Output.h"
#include "engine/sound/output/Requeue.h"

namespace snd {

inline constexpr const char* kPulseModule = "quavix-pulse";
inline constexpr const char* kPulseOpen = "quavix_pulse_open";
inline constexpr const char* kPulseWatch = "quavix_pulse_watch";
inline constexpr const char* kSdlModule = "quavix-sdl";
inline constexpr const char* kSdlOpen = "quavix_sdl_open";
inline constexpr const char* kSdlWatch = "quavix_sdl_watch";
// What a module knows of the devices it may play to, kept current on a
// thread of its own. Made idle: choosing a device or asking for the list
// starts it. Its calls are the control thread's and wait on no server.
class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // Empty for the default.
    virtual void choose(const std::string& name) = 0;
    virtual OutputDeviceList devices() = 0;
    // Any thread: Output::deviceAbsent.
    virtual bool chosenAbsent() const = 0;
};
using WatchOpen = DeviceWatch* (*)();

// A device's thread asks the mixer, which lives in the program, for frames
// through the feed. The watch, made by the same module, outlives the
// output; it may be null.
using OutputOpen = Output* (*)(Mixer& mixer, DeviceFeed& feed, uint32_t rate, DeviceWatch* watch);

}  // namespace snd
