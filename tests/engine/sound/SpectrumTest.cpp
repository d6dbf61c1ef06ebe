/*
 * Checks Spectrum's frequency bins and its packed stereo peak level against signals whose answers
 * can be worked out by hand. The spectrum tests feed interleaved stereo sines to compute() and
 * look at the bin where the energy must land. The level tests pass short buffers to the static
 * peakLevel() and unpack the two halves of its result. Both are table-driven, with separate tests
 * for silence and for repeated calls on one object.
 */
#include "engine/sound/mix/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "engine/sound/effects/Effect.h"

namespace {

using snd::OUTPUT_RATE;
using snd::Spectrum;

// Frequency with exactly bin whole cycles in kFrames frames, so a sine there is centred on its
// bin.
double binHz(int bin)
{
    return double(bin) * OUTPUT_RATE / Spectrum::kFrames;
}

// Stereo frames of a sine with its own amplitude on each side.
std::vector<float> tone(double hz, float leftAmplitude, float rightAmplitude, int frames = Spectrum::kFrames)
{
    std::vector<float> out(2 * static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const float v = static_cast<float>(std::sin(2.0 * M_PI * hz * n / OUTPUT_RATE));
        out[2 * n] = leftAmplitude * v;
        out[2 * n + 1] = rightAmplitude * v;
    }
    return out;
}

struct ToneCase {
    double hz;
    int bin;
    float left;
    float right;
    // Half the amplitude of the two sides' average: 1 and 0 average 0.5, giving 0.25, while 1 and
    // -1 cancel to 0.
    float peak;  // expected value at the bin
};

void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.hz << "Hz_left_" << c.left << "_right_" << c.right;
}

class SpectrumTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SpectrumTone, PeaksAtItsBinWithHalfTheMonoAmplitude)
{
    const ToneCase c = GetParam();
    Spectrum spectrum;
    std::vector<float> out(Spectrum::kBins, -1.0f);
    // The temporary vector lives until the end of this statement, so its data() stays valid
    // throughout the call.
    spectrum.compute(tone(c.hz, c.left, c.right).data(), out.data());
    EXPECT_NEAR(out[c.bin], c.peak, 0.002) << "bin " << c.bin;
    // A Hann window spreads a centred sine over its two neighbours only.
    for (int k = 0; k < Spectrum::kBins; ++k) {
        if (std::abs(k - c.bin) > 1) {
            ASSERT_LT(out[k], 1e-4f) << "bin " << k << " for a sine on bin " << c.bin;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tones, SpectrumTone,
    ::testing::Values(ToneCase{861.328, 20, 1.0f, 1.0f, 0.5f}, ToneCase{binHz(3), 3, 1.0f, 1.0f, 0.5f},
                      ToneCase{binHz(200), 200, 0.5f, 0.5f, 0.25f}, ToneCase{binHz(510), 510, 1.0f, 1.0f, 0.5f},
                      ToneCase{861.328, 20, 1.0f, 0.0f, 0.25f}, ToneCase{861.328, 20, 1.0f, -1.0f, 0.0f}));

TEST(Spectrum, SilenceGivesZeros)
{
    Spectrum spectrum;
    const std::vector<float> silence(2 * Spectrum::kFrames, 0.0f);
    // Starts at -1 so that a bin compute() leaves unwritten fails the comparison with zero.
    std::vector<float> out(Spectrum::kBins, -1.0f);
    spectrum.compute(silence.data(), out.data());
    EXPECT_EQ(out, std::vector<float>(Spectrum::kBins, 0.0f));
}

TEST(Spectrum, ReadsOnlyTheGivenFramesAndGivesTheSameAnswerTwice)
{
    Spectrum spectrum;
    std::vector<float> frames = tone(861.328, 1.0f, 1.0f, Spectrum::kFrames + 64);
    // The 64 frames past the window are loud, so reading any of them would upset the result.
    std::fill(frames.begin() + 2 * Spectrum::kFrames, frames.end(), 100.0f);
    std::vector<float> first(Spectrum::kBins), second(Spectrum::kBins);
    spectrum.compute(frames.data(), first.data());
    spectrum.compute(frames.data(), second.data());
    EXPECT_EQ(first, second);
    // Without this, two equally wrong answers would pass.
    EXPECT_NEAR(first[20], 0.5f, 0.002f);
}

struct LevelCase {
    const char* what;
    std::vector<float> frames;
    // Expected 16-bit halves, where 1.0 maps to 32768: left samples 0.5 and -0.5 give 16384 by
    // magnitude, and -3.0 is held at 32768.
    uint32_t left;
    uint32_t right;
    uint32_t tolerance;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.what;
}

class PeakLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PeakLevel, PacksLeftLowAndRightHigh)
{
    const LevelCase& c = GetParam();
    // Two floats make a frame, so the count is half the size, and 0 for the empty case.
    const uint32_t level = Spectrum::peakLevel(c.frames.data(), static_cast<int>(c.frames.size() / 2));
    EXPECT_NEAR(level & 0xFFFF, c.left, c.tolerance) << c.what;
    EXPECT_NEAR(level >> 16, c.right, c.tolerance) << c.what;
}

// A 100 Hz sine over 20 ms passes within a hair of its peak.
INSTANTIATE_TEST_SUITE_P(Signals, PeakLevel,
                         ::testing::Values(LevelCase{"full-scale sine", tone(100.0, 1.0f, 1.0f, 882), 32768, 32768, 40},
                                           LevelCase{"left only", tone(100.0, 1.0f, 0.0f, 882), 32768, 0, 40},
                                           LevelCase{"constant halves", {0.5f, -0.25f, -0.5f, 0.25f}, 16384, 8192, 0},
                                           LevelCase{"over full scale", {2.0f, -3.0f, 0.0f, 0.0f}, 32768, 32768, 0},
                                           LevelCase{"NaN passed over", {NAN, 0.5f, 0.25f, NAN}, 8192, 16384, 0},
                                           LevelCase{"silence", {0.0f, 0.0f, 0.0f, 0.0f}, 0, 0, 0},
                                           LevelCase{"no frames", {}, 0, 0, 0}));

}  // namespace
