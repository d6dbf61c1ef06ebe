/*
 * Runs generated stereo sine tones through the parametric equaliser and judges the result from the
 * samples alone. Steady tones show the band's gain at its centre and far from it, a gain changed
 * between two blocks must leave no kink, and out-of-range parameters must come back clamped. Tests
 * set the parameters first and then filter the interleaved buffer in place, so one that needs the
 * input again keeps a copy. The filter's state carries over from one call to the next, which the
 * gain-step, zero-gain and reset tests rely on.
 */
#include "engine/sound/effects/ParamEq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "TestFiles.h"

namespace {

using snd::OUTPUT_RATE;
using snd::ParamEq;
using snd::ParamEqParams;
using testing_support::sine;

constexpr int kBlock = 512;

// Filters the whole buffer in place, and the last call gets only what is left: 1000 frames go
// through as 512 and then 488.
void run(ParamEq& eq, std::vector<float>& frames)
{
    const int total = static_cast<int>(frames.size() / 2);
    for (int at = 0; at < total; at += kBlock)
        eq.process(frames.data() + 2 * at, std::min(kBlock, total - at));
}

// Takes both channels together. fromFrame has to be below the frame count, or the mean has no
// samples to divide by.
double rms(const std::vector<float>& frames, size_t fromFrame)
{
    double sum = 0.0;
    for (size_t i = 2 * fromFrame; i < frames.size(); ++i)
        sum += double(frames[i]) * frames[i];
    return std::sqrt(sum / double(frames.size() - 2 * fromFrame));
}

// Largest second difference: a clean tone's is amplitude * w^2, and any kink
// or jump in the waveform stands far above that.
double maxBend(const std::vector<float>& frames, size_t from, size_t to)
{
    double most = 0.0;
    // Each bend reads two frames back, so the scan can't begin before frame 2. The bounds are
    // frames, not samples, and `to` may not pass the end.
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        for (size_t ch = 0; ch < 2; ++ch) {
            const double bend = frames[2 * i + ch] - 2.0 * frames[2 * (i - 1) + ch] + frames[2 * (i - 2) + ch];
            most = std::max(most, std::abs(bend));
        }
    return most;
}

// Gain in dB that the band gives a steady tone, measured after it settles.
double measuredGain(const ParamEqParams& params, double toneHz)
{
    ParamEq eq;
    eq.setParams(params);
    std::vector<float> tone = sine(toneHz, 1.0, OUTPUT_RATE, 2, 0.25);
    // run() overwrites the tone, so the input level has to come from this copy.
    const std::vector<float> dry = tone;
    run(eq, tone);
    // The first half second holds the filter's onset and would skew a steady-state reading.
    const size_t settled = OUTPUT_RATE / 2;
    return 20.0 * std::log10(rms(tone, settled) / rms(dry, settled));
}

struct BandCase {
    float centre;
    float gain;
    double farTone;  // two or more octaves away
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BandCase.
void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << c.gain << "dB_at_" << c.centre << "Hz_far_" << c.farTone << "Hz";
}

class ParamEqBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(ParamEqBand, ChangesToneAtCentreByGainAndLeavesFarToneAlone)
{
    const BandCase c = GetParam();
    const ParamEqParams params{c.centre, 18.0f, c.gain};
    EXPECT_NEAR(measuredGain(params, c.centre), c.gain, 1.0) << "tone at the centre " << c.centre << " Hz";
    EXPECT_NEAR(measuredGain(params, c.farTone), 0.0, 1.0) << "tone at " << c.farTone << " Hz, band at " << c.centre;
}

INSTANTIATE_TEST_SUITE_P(Bands, ParamEqBand,
                         ::testing::Values(BandCase{80.0f, 12.0f, 500.0}, BandCase{1000.0f, 12.0f, 8000.0},
                                           BandCase{4000.0f, 12.0f, 16000.0}, BandCase{4000.0f, -12.0f, 16000.0},
                                           BandCase{16000.0f, 12.0f, 1000.0}, BandCase{250.0f, -15.0f, 2000.0}));

TEST(ParamEq, FiltersEachChannelOnItsOwn)
{
    ParamEq eq;
    eq.setParams({1000.0f, 18.0f, 12.0f});
    std::vector<float> frames = sine(1000.0, 0.5, OUTPUT_RATE, 2, 0.25);
    // Odd samples are the right channel. With that side silent, any state shared between the
    // channels would show up as a non-zero sample.
    for (size_t i = 1; i < frames.size(); i += 2)
        frames[i] = 0.0f;
    run(eq, frames);
    double left = 0.0, right = 0.0;
    for (size_t i = OUTPUT_RATE / 4; i < frames.size() / 2; ++i) {
        left = std::max(left, double(std::abs(frames[2 * i])));
        right = std::max(right, double(std::abs(frames[2 * i + 1])));
    }
    EXPECT_EQ(right, 0.0) << "a silent right channel picked up the left one";
    // The input peak is 0.25, so 12 dB brings the left peak to about 1.0.
    EXPECT_NEAR(20.0 * std::log10(left / 0.25), 12.0, 1.0) << "left peak " << left;
}

struct StepCase {
    float from;
    float to;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.from << "dB_to_" << c.to << "dB";
}

class ParamEqGainStep : public ::testing::TestWithParam<StepCase> {};

// A low tone makes any kink stand out: its own bend is small.
TEST_P(ParamEqGainStep, DoesNotClick)
{
    const StepCase c = GetParam();
    constexpr double kHz = 250.0;
    ParamEq eq;
    eq.setParams({250.0f, 18.0f, c.from});
    std::vector<float> frames = sine(kHz, 1.0, OUTPUT_RATE, 2, 0.1);
    // The integer division rounds down to a whole block: at 44100 Hz, 22050 becomes 43 * 512 =
    // 22016. Without it `at` would never equal stepAt and the gain would not change at all.
    const size_t stepAt = OUTPUT_RATE / 2 / kBlock * kBlock;
    const size_t total = frames.size() / 2;
    for (size_t at = 0; at < total; at += kBlock) {
        if (at == stepAt)
            eq.setParams({250.0f, 18.0f, c.to});
        eq.process(frames.data() + 2 * at, static_cast<int>(std::min<size_t>(kBlock, total - at)));
    }
    // The most a clean tone bends at the louder of the two gains.
    const double louder = 0.1 * std::pow(10.0, std::max(c.from, c.to) / 20.0);
    const double w = 2.0 * M_PI * kHz / OUTPUT_RATE;
    // For 0 to 15 dB the louder amplitude is about 0.56 and w about 0.0356, which puts the limit
    // near 0.0011. The window opens before the step and runs past it, so a late kink counts too.
    EXPECT_LT(maxBend(frames, stepAt - 2048, stepAt + 4096), 1.6 * louder * w * w)
        << "gain " << c.from << " -> " << c.to << " dB";
}

// Steps that start or end at 0 dB cover the band coming into and going out of effect, and 15 to
// -15 crosses zero on the way.
INSTANTIATE_TEST_SUITE_P(Steps, ParamEqGainStep,
                         ::testing::Values(StepCase{0.0f, 15.0f}, StepCase{15.0f, -15.0f}, StepCase{-15.0f, 0.0f},
                                           StepCase{6.0f, 0.0f}));

TEST(ParamEq, IsTransparentOnceGainReturnsToZero)
{
    ParamEq eq;
    eq.setParams({1000.0f, 18.0f, 12.0f});
    std::vector<float> frames = sine(1000.0, 0.5, OUTPUT_RATE, 2, 0.25);
    run(eq, frames);
    eq.setParams({1000.0f, 18.0f, 0.0f});
    frames = sine(1000.0, 0.5, OUTPUT_RATE, 2, 0.25);
    // Gives the change to 0 dB half a second to finish before the comparison.
    run(eq, frames);
    std::vector<float> later = sine(1000.0, 0.1, OUTPUT_RATE, 2, 0.25);
    const std::vector<float> dry = later;
    run(eq, later);
    // Exact equality: even a rounding error in the last bit fails.
    EXPECT_EQ(later, dry);
}

TEST(ParamEq, ResetForgetsTheRinging)
{
    ParamEq eq;
    // The lowest centre, narrowest band and highest gain that the clamp cases allow.
    eq.setParams({80.0f, 1.0f, 15.0f});
    std::vector<float> frames = sine(80.0, 0.2, OUTPUT_RATE, 2, 1.0);
    run(eq, frames);
    eq.reset();
    std::vector<float> silence(2 * kBlock, 0.0f);
    eq.process(silence.data(), kBlock);
    // Highest and lowest sample both zero means that the whole block is silent.
    EXPECT_EQ(*std::max_element(silence.begin(), silence.end()), 0.0f);
    EXPECT_EQ(*std::min_element(silence.begin(), silence.end()), 0.0f);
}

struct ClampCase {
    ParamEqParams in;
    ParamEqParams out;
};

void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.in.fCenter << "Hz_" << c.in.fBandwidth << "st_" << c.in.fGain << "dB";
}

class ParamEqClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ParamEqClamp, KeepsParametersInRangeAndOutputFinite)
{
    const ClampCase c = GetParam();
    ParamEq eq;
    // Sets known values first, because a NaN field is expected to leave the earlier value in
    // place.
    eq.setParams({1000.0f, 18.0f, 3.0f});
    eq.setParams(c.in);
    const ParamEqParams got = eq.params();
    EXPECT_EQ(got.fCenter, c.out.fCenter);
    EXPECT_EQ(got.fBandwidth, c.out.fBandwidth);
    EXPECT_EQ(got.fGain, c.out.fGain);

    std::vector<float> frames = sine(got.fCenter, 0.2, OUTPUT_RATE, 2, 1.0);
    run(eq, frames);
    // A full-scale tone raised by the largest gain, 15 dB, peaks near 5.6, so 8 leaves headroom
    // yet still catches a filter that runs away.
    EXPECT_TRUE(
        std::all_of(frames.begin(), frames.end(), [](float v) { return std::isfinite(v) && std::abs(v) < 8.0f; }));
}

// Together the cases pin the ranges: centre 80 to 16000, bandwidth 1 to 36, gain -15 to 15.
// Infinities clamp to the nearest end like finite values.
INSTANTIATE_TEST_SUITE_P(Values, ParamEqClamp,
                         ::testing::Values(ClampCase{{4000.0f, 18.0f, 12.0f}, {4000.0f, 18.0f, 12.0f}},
                                           ClampCase{{30000.0f, 0.0f, 40.0f}, {16000.0f, 1.0f, 15.0f}},
                                           ClampCase{{-5.0f, 100.0f, -40.0f}, {80.0f, 36.0f, -15.0f}},
                                           ClampCase{{INFINITY, -INFINITY, INFINITY}, {16000.0f, 1.0f, 15.0f}},
                                           ClampCase{{NAN, NAN, NAN}, {1000.0f, 18.0f, 3.0f}}));

}  // namespace
