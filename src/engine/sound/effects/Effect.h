#pragma once
// A per-channel effect run by the output on the audio thread. Parameters are
// written from the control thread under the lock of the channel's effect
// chain (EffectChain::change), so an effect needs no locking of its own;
// setting parameters must stay cheap (no allocation) and changes must not
// click (EffectParams.h and Glide.h hold what the effects share for that).

#include "engine/sound/SoundConstants.h"

namespace snd {

// Peaking equaliser band.
struct ParamEqParams {
    float fCenter = 8000.0f;   // Hz
    float fBandwidth = 12.0f;  // semitones
    float fGain = 0.0f;        // dB, -15..15
};

// Reverb.
struct ReverbParams {
    float fInGain = 0.0f;             // dB, -96..0
    float fReverbMix = 0.0f;          // dB, -96..0; -96 is off
    float fReverbTime = 1000.0f;      // ms, 0.001..3000
    float fHighFreqRTRatio = 0.001f;  // 0.001..0.999
};

class Effect {
public:
    virtual ~Effect() = default;
    // Audio thread: processes interleaved stereo frames at OUTPUT_RATE in place.
    virtual void process(float* frames, int count) = 0;
    // Audio thread: forgets the signal history (after a seek or stop).
    virtual void reset() = 0;
};

}  // namespace snd
