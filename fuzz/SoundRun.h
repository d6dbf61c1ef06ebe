#pragma once
// What the fuzz targets of the sound library do with a channel that opened:
// what the player does with a track, in a bounded number of output blocks.

#include <cstdint>

namespace snd {
class SoundLibrary;
}

namespace fuzzing {

// A library with an output pulled by hand, made once per process.
snd::SoundLibrary& fuzzLibrary();

// Attaches the effects, plays, reads every measurement, seeks to the middle
// and plays on, then frees the channel.
void playBriefly(snd::SoundLibrary& lib, uint32_t handle, bool music);

}  // namespace fuzzing
