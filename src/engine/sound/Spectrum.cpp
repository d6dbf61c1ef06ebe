/*
 * Turns played stereo frames into a magnitude spectrum and a packed peak level. The constructor
 * fills the window, input-order and twiddle tables, which compute then only reads. Each compute
 * call overwrites FRe and FIm as scratch, so calls on one object must not overlap. peakLevel is
 * static and uses none of this.
 */
#include "engine/sound/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snd {

// A plain radix-2 transform of our own: 1024 points twenty times a second
// need no FFmpeg, whose libraries the player would otherwise map at start.
Spectrum::Spectrum()
    : FWindow(FRAMES), FReversed(FRAMES), FCos(FRAMES / 2), FSin(FRAMES / 2), FRe(FRAMES), FIm(FRAMES) {
    // Periodic Hann: its mean is exactly 1/2, which the 1/512 scale assumes.
    for (int n = 0; n < FRAMES; ++n)
        FWindow[n] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / FRAMES)));
    int bits = 0;
    while ((1 << bits) < FRAMES)
        ++bits;
    // Mirrors the 10 low bits of n: 1 goes to 512, 3 to 768. Input stored in this order lets the
    // butterflies work in place.
    for (int n = 0; n < FRAMES; ++n) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((n >> b) & 1) << (bits - 1 - b);
        FReversed[n] = static_cast<uint16_t>(r);
    }
    for (int k = 0; k < FRAMES / 2; ++k) {
        FCos[k] = static_cast<float>(std::cos(2.0 * std::numbers::pi * k / FRAMES));
        FSin[k] = static_cast<float>(-std::sin(2.0 * std::numbers::pi * k / FRAMES));
    }
}

void Spectrum::compute(const float* stereoFrames, float out[BINS]) {
    if (out == nullptr)
        return;
    if (stereoFrames == nullptr) {
        std::fill(out, out + BINS, 0.0f);
        return;
    }
    for (int n = 0; n < FRAMES; ++n) {
        FRe[FReversed[n]] = 0.5f * (stereoFrames[2 * n] + stereoFrames[2 * n + 1]) * FWindow[n];
        FIm[n] = 0.0f;
    }
    // Each pass joins neighbouring transforms of half points into ones twice as long. step fits
    // the one twiddle table to every pass: at half = 2 it is 256, so j reads entries 0 and 256.
    for (int half = 1; half < FRAMES; half *= 2) {
        const int step = FRAMES / (2 * half);
        for (int start = 0; start < FRAMES; start += 2 * half) {
            for (int j = 0; j < half; ++j) {
                const float wr = FCos[j * step], wi = FSin[j * step];
                const int a = start + j, b = a + half;
                const float tr = FRe[b] * wr - FIm[b] * wi;
                const float ti = FRe[b] * wi + FIm[b] * wr;
                // b goes first: it needs a as it was before the sum.
                FRe[b] = FRe[a] - tr;
                FIm[b] = FIm[a] - ti;
                FRe[a] += tr;
                FIm[a] += ti;
            }
        }
    }
    constexpr float norm = 1.0f / (FRAMES / 2);
    for (int k = 0; k < BINS; ++k)
        out[k] = std::sqrt(FRe[k] * FRe[k] + FIm[k] * FIm[k]) * norm;
}

uint32_t Spectrum::peakLevel(const float* stereoFrames, int frames) {
    float peak[2] = {0.0f, 0.0f};
    for (int n = 0; stereoFrames != nullptr && n < frames; ++n)
        for (int ch = 0; ch < 2; ++ch)
            // Written so that a NaN sample is passed over.
            if (std::abs(stereoFrames[2 * n + ch]) > peak[ch])
                peak[ch] = std::abs(stereoFrames[2 * n + ch]);
    // The clamp keeps a level at 32768 or less, so the left side cannot spill into the right one's
    // bits: 0.5 and 1.0 pack to 0x80004000.
    auto level = [](float p) { return static_cast<uint32_t>(std::lround(std::min(p, 1.0f) * 32768.0f)); };
    return level(peak[0]) | (level(peak[1]) << 16);
}

}  // namespace snd
