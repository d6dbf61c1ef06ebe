#pragma once
// How the program finds what a module of the sound library offers: each
// room names its own module's entries (bytes/NetModule.h,
// decode/FFmpegModule.h, output/DeviceModule.h); this is the mark every
// entry carries.

#define QUAVIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
