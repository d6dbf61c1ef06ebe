#pragma once
// quavix-net: downloads by libcurl, named once for the program and the module.

#include <cstdint>
#include <string>

#include "engine/sound/ModuleEntries.h"
#include "engine/sound/bytes/Download.h"

namespace snd {

// nullptr when the transfer cannot start.
inline constexpr const char* kNetModule = "quavix-net";
inline constexpr const char* kNetStart = "quavix_net_start";
using NetStart = Download* (*)(const std::string& url, const NetOptions& options, int64_t maxBytes);

}  // namespace snd
