#include "engine/sound/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/tx.h>
}

namespace snd {

Spectrum::Spectrum()
    : FWindow(FRAMES), FInput(FRAMES), FOutput(2 * BINS) {
    // Periodic Hann: its mean is exactly 1/2, which the 1/512 scale assumes.
    for (int n = 0; n < FRAMES; ++n)
        FWindow[n] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / FRAMES)));
    float scale = 1.0f;
    av_tx_fn fn = nullptr;
    // Unaligned: our buffers come from std::vector, not av_malloc.
    if (av_tx_init(&FContext, &fn, AV_TX_FLOAT_RDFT, 0, FRAMES, &scale, AV_TX_UNALIGNED) >= 0)
        FTransform = fn;
    else
        av_tx_uninit(&FContext);
}

Spectrum::~Spectrum() { av_tx_uninit(&FContext); }

void Spectrum::compute(const float* stereoFrames, float out[BINS]) {
    if (out == nullptr)
        return;
    if (stereoFrames == nullptr || FTransform == nullptr) {
        std::fill(out, out + BINS, 0.0f);
        return;
    }
    for (int n = 0; n < FRAMES; ++n)
        FInput[n] = 0.5f * (stereoFrames[2 * n] + stereoFrames[2 * n + 1]) * FWindow[n];
    FTransform(FContext, FOutput.data(), FInput.data(), sizeof(float));
    constexpr float norm = 1.0f / (FRAMES / 2);
    for (int k = 0; k < BINS; ++k) {
        const float re = FOutput[2 * k], im = FOutput[2 * k + 1];
        out[k] = std::sqrt(re * re + im * im) * norm;
    }
}

uint32_t Spectrum::peakLevel(const float* stereoFrames, int frames) {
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
