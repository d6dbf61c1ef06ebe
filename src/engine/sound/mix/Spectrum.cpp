#include "engine/sound/mix/Spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snd {

// Kiss FFT's real transform: small, and maps no FFmpeg library at start.
// Its plan is made once here; kiss_fftr itself allocates nothing.
struct Spectrum::Transform {
    struct Free {
        void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
    };
    std::unique_ptr<kiss_fftr_state, Free> config{kiss_fftr_alloc(kFrames, 0, nullptr, nullptr)};
    std::vector<kiss_fft_cpx> bins = std::vector<kiss_fft_cpx>(kBins);
};

Spectrum::Spectrum() : FTransform(std::make_unique<Transform>()), FWindow(kFrames), FMono(kFrames)
{
    // Periodic Hann: its mean is exactly 1/2, which the 1/512 scale assumes.
    for (int n = 0; n < kFrames; ++n)
        FWindow[n] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / kFrames)));
}

Spectrum::~Spectrum() = default;

void Spectrum::compute(const float* stereoFrames, float out[kBins])
{
    if (out == nullptr)
        return;
    if (stereoFrames == nullptr || !FTransform->config) {
        std::fill(out, out + kBins, 0.0f);
        return;
    }
    for (int n = 0; n < kFrames; ++n)
        FMono[n] = 0.5f * (stereoFrames[2 * n] + stereoFrames[2 * n + 1]) * FWindow[n];
    kiss_fftr(FTransform->config.get(), FMono.data(), FTransform->bins.data());
    constexpr float kNorm = 1.0f / (kFrames / 2);
    for (int k = 0; k < kBins; ++k) {
        const kiss_fft_cpx x = FTransform->bins[k];
        out[k] = std::sqrt(x.r * x.r + x.i * x.i) * kNorm;
    }
}

uint32_t Spectrum::peakLevel(const float* stereoFrames, int frames)
{
    float peak[2] = {0.0f, 0.0f};
    for (int n = 0; stereoFrames != nullptr && n < frames; ++n)
        for (int ch = 0; ch < 2; ++ch)
            // Written so that a NaN sample is passed over.
            if (std::abs(stereoFrames[2 * n + ch]) > peak[ch])
                peak[ch] = std::abs(stereoFrames[2 * n + ch]);
    auto level = [](float p) { return static_cast<uint32_t>(std::lround(std::min(p, 1.0f) * 32768.0f)); };
    return level(peak[0]) | (level(peak[1]) << 16);
}

}  // namespace snd
