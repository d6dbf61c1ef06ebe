#pragma once
// One peaking equaliser band on interleaved stereo: an RBJ peaking biquad per
// channel. Gain changes glide over a few milliseconds so a slider move never
// clicks; a band at 0 dB that has settled costs nothing.

#include "engine/sound/effects/Effect.h"
#include "engine/sound/effects/Glide.h"

namespace snd {

class ParamEq : public Effect {
public:
    // rate is kept within 8000..192000 Hz.
    explicit ParamEq(int rate = OUTPUT_RATE);

    // Control thread, under its chain's lock: clamps and stores the
    // parameters (centre 80..16000 Hz and below Nyquist, bandwidth 1..36
    // semitones, gain -15..15 dB); a NaN field keeps its previous value.
    void setParams(const ParamEqParams& params);
    // The parameters as clamped by setParams.
    ParamEqParams params() const { return FParams; }

    void process(float* frames, int count) override;
    void reset() override;

private:
    void updateShape();
    void updateCoefficients(double gainDb);
    void runFilter(float* frames, int count);

    ParamEqParams FParams;
    double FRate;
    // Depend on centre and bandwidth only.
    double FCosW0 = 1.0;
    double FAlpha = 0.0;

    Glide<double> FGainDb;  // the gain being heard, in dB, a step a sub-block

    // Normalised transposed direct form II coefficients and state (L, R).
    double FB0 = 1.0, FB1 = 0.0, FB2 = 0.0, FA1 = 0.0, FA2 = 0.0;
    double FZ1[2] = {0.0, 0.0};
    double FZ2[2] = {0.0, 0.0};
    bool FBypass = true;
};

}  // namespace snd
