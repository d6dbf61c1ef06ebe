/*
 * Steps the gain once a frame while it glides, then applies one constant factor to the rest of the
 * block.
 */
#include "engine/sound/effects/LoudnessGain.h"

namespace snd {

void LoudnessGain::process(float* frames, int count, float target)
{
    // Compared with the target, not the current value, so repeated calls don't restart a running
    // glide.
    if (target != FHeard.target())
        FHeard.to(target, FStarted ? kGlideFrames : 1);
    if (!FStarted) {
        FHeard.settle();
        FStarted = true;
    }
    int i = 0;
    for (; i < count && FHeard.gliding(); ++i) {
        const float g = FHeard.next();
        frames[2 * i] *= g;
        frames[2 * i + 1] *= g;
    }
    const float g = FHeard.value();
    if (g == 1.0f)
        return;
    for (int k = 2 * i; k < 2 * count; ++k)
        frames[k] *= g;
}

}  // namespace snd
