#pragma once
// Parts of the sound library with heavy dependencies (FFmpeg's codecs,
// libcurl) are shared modules, loaded when first needed: the window shows
// without waiting for them, and a player that never needs them never maps
// them. A module stays loaded for the life of the process.

namespace snd {

// The named entry of a module ("quavix-ffmpeg"), loading it on first use;
// nullptr when the module is missing or broken. Any thread.
void* moduleEntry(const char* module, const char* entry);

}  // namespace snd
