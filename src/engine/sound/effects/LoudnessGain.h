#pragma once
// A channel's loudness gain (ReplayGain), ahead of its effects: one factor
// for both sides that glides to a new one, so a change never clicks. At
// unity, not gliding, the sound passes untouched, so a channel whose gain
// was never set sounds as if the stage were not there.

#include "engine/sound/SoundConstants.h"
#include "engine/sound/effects/Glide.h"

namespace snd {

class LoudnessGain {
public:
    // A change glides over this many frames at OUTPUT_RATE (20 ms).
    static constexpr int kGlideFrames = OUTPUT_RATE / 50;

    // Audio thread: interleaved stereo frames in place, at a gain gliding
    // to target. The first sound starts at its target.
    void process(float* frames, int count, float target);

private:
    Glide<float> FHeard{1.0f};
    bool FStarted = false;
};

}  // namespace snd
