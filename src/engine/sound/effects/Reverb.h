#pragma once
// A stereo reverb: short allpass diffusers feed a feedback delay network of
// eight lines mixed by a Hadamard matrix. Each line loses the share of its
// length that gives the wanted decay time, through a one-pole low-pass so
// that high frequencies die away sooner. Output = dry + mix * wet.

#include <array>
#include <vector>

#include "engine/sound/effects/Effect.h"
#include "engine/sound/effects/Glide.h"

namespace snd {

class Reverb : public Effect {
public:
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 2;  // per input channel

    // All delay memory is allocated here, never later; rate is kept within
    // 8000..192000 Hz.
    explicit Reverb(int rate = OUTPUT_RATE);

    // Control thread, under its chain's lock: clamps and stores the
    // parameters (input gain and mix -96..0 dB, time 0.001..3000 ms, ratio
    // 0.001..0.999); a NaN field keeps its previous value. Mix -96 dB is off.
    void setParams(const ReverbParams& params);
    // The parameters as clamped by setParams.
    ReverbParams params() const { return FParams; }

    void process(float* frames, int count) override;
    void reset() override;

private:
    void updateDecay();
    void clearNetwork();

    ReverbParams FParams;
    double FRate;

    // Delay lines share one buffer, kLines slices of FLineSize (a power of
    // two) each, and one write position.
    std::array<int, kLines> FLineLength{};
    int FLineSize = 0;
    std::vector<float> FLines;
    int FPos = 0;

    // Allpass diffusers, likewise in one buffer with one write position.
    std::array<int, 2 * kDiffusers> FDiffuserLength{};
    int FDiffuserSize = 0;
    std::vector<float> FDiffusers;
    int FDiffusePos = 0;

    // Loss filters: y = FLossGain * x + FLossPole * y.
    std::array<float, kLines> FLossGain{};
    std::array<float, kLines> FLossPole{};
    std::array<float, kLines> FLossState{};

    // Gains glide to their targets, a step a frame, so changes never click.
    Glide<float> FInGain{1.0f};
    Glide<float> FMix{0.0f};
    bool FNetworkClear = true;
};

}  // namespace snd
