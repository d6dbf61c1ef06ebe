#pragma once
// The most the player attaches to a channel, for the tests and benchmarks
// that want the whole effect chain running: ten equaliser bands, boosted
// and cut in turn, and the reverb on.

#include <cstdint>

#include "engine/sound/SoundLibrary.h"

namespace testing_support {

inline void attachEveryEffect(snd::SoundLibrary& lib, uint32_t channel)
{
    const float centres[10] = {80, 120, 250, 500, 750, 1000, 2000, 4000, 8000, 16000};
    for (int i = 0; i < 10; ++i) {
        const uint32_t fx = lib.ChannelSetFX(channel, snd::FX_PARAMEQ, 0);
        lib.FXSetParameters(fx, snd::ParamEqParams{centres[i], 18.0f, (i % 2) ? 6.0f : -6.0f});
    }
    const uint32_t reverb = lib.ChannelSetFX(channel, snd::FX_REVERB, 0);
    lib.FXSetParameters(reverb, snd::ReverbParams{0.0f, 0.0f, 1200.0f, 0.1f});
}

}  // namespace testing_support
