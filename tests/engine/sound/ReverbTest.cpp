/*
 * Sends clicks, tones, noise and silence through a reverb and turns what comes back into figures
 * for level, decay, stereo spread and smoothness that can be held against bounds. Sound is
 * interleaved stereo float that the reverb overwrites in place, so a test that needs the dry
 * signal keeps a copy first. Each test builds its own reverb with chosen settings, passes buffers
 * through it block by block and reduces the result to energies in time windows, mostly compared in
 * dB. The reverb keeps its tail from one buffer to the next, and the tests for switching off and
 * resetting depend on that.
 */
#include "engine/sound/effects/Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "TestFiles.h"

namespace {

using snd::OUTPUT_RATE;
using snd::Reverb;
using snd::ReverbParams;

// Counted in frames, so a full block is 1024 floats.
constexpr int kBlock = 512;
// What the player sets when the reverb is on.
constexpr ReverbParams kOn{0.0f, 0.0f, 1200.0f, 0.1f};

// Splits the buffer into blocks, the last one shorter when needed: 1000 frames go through as 512
// and 488. Reverb state carries over between calls, so two calls in a row act on one continuous
// sound.
void run(Reverb& reverb, std::vector<float>& frames)
{
    const int total = static_cast<int>(frames.size() / 2);
    for (int at = 0; at < total; at += kBlock)
        reverb.process(frames.data() + 2 * at, std::min(kBlock, total - at));
}

Reverb made(const ReverbParams& params)
{
    Reverb reverb;
    reverb.setParams(params);
    reverb.reset();  // start at the set gains, not gliding towards them
    return reverb;
}

// Stereo output after a full-scale click on the given sides at frame 0,
// with the click itself taken out so only the reverb remains.
std::vector<float> clickResponse(Reverb& reverb, double seconds, bool left = true, bool right = true)
{
    // Truncating to whole frames before doubling keeps the sample count even. The time must cover
    // at least one frame, as the first two samples are written without a check.
    std::vector<float> frames(2 * static_cast<size_t>(seconds * OUTPUT_RATE), 0.0f);
    frames[0] = left ? 1.0f : 0.0f;
    frames[1] = right ? 1.0f : 0.0f;
    // Saved before processing overwrites the buffer. Subtracting them later counts on the dry
    // signal coming through at unchanged level.
    const float dryLeft = frames[0], dryRight = frames[1];
    run(reverb, frames);
    frames[0] -= dryLeft;
    frames[1] -= dryRight;
    return frames;
}

// Rounds down to a whole frame; callers double the result to index samples.
size_t frameAt(double ms)
{
    return static_cast<size_t>(ms * OUTPUT_RATE / 1000.0);
}

// Energy of both sides (or one, channel 0 or 1) between two times.
double energy(const std::vector<float>& frames, double fromMs, double toMs, int channel = -1)
{
    // The end frame is left out, so neighbouring windows share no frame. A window that runs past
    // the buffer just sums what is there.
    double sum = 0.0;
    for (size_t i = frameAt(fromMs); i < frameAt(toMs) && 2 * i + 1 < frames.size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (channel < 0 || channel == ch)
                sum += double(frames[2 * i + ch]) * frames[2 * i + ch];
    return sum;
}

// For energies, hence the factor 10: half the amplitude is a quarter of the energy, about -6 dB.
double db(double energyRatio)
{
    return 10.0 * std::log10(energyRatio);
}

TEST(Reverb, ClickLeavesDecayingTail)
{
    Reverb reverb = made(kOn);
    const std::vector<float> tail = clickResponse(reverb, 0.5);
    const double first = energy(tail, 100, 200), second = energy(tail, 200, 300), third = energy(tail, 300, 400);
    // The click put in 1 + 1 = 2 of energy, so -30 dB asks for more than 0.002 in this window.
    EXPECT_GT(db(first / 2.0), -30.0) << "too little reverb 100-200 ms after a click";
    // At 1.2 s a tail loses 5 dB per 100 ms; the quick high end makes it
    // drop faster early on.
    EXPECT_LT(db(second / first), -4.0);
    EXPECT_LT(db(third / second), -4.0);
    // The lower bound catches a tail that is cut off instead of decaying.
    EXPECT_GT(db(third / second), -15.0);
}

class ReverbTime : public ::testing::TestWithParam<float> {};

// Reverb time measured the usual way: three times the time the backward
// integrated energy takes to fall from -5 to -25 dB.
TEST_P(ReverbTime, MatchesSetTime)
{
    const float rt60 = GetParam();
    // A ratio close to 1 lets highs last nearly as long as lows, so the whole sound follows a
    // single decay time.
    Reverb reverb = made({0.0f, 0.0f, rt60, 0.999f});
    // Twice the reverb time is a fall of 120 dB, so what the buffer cuts off hardly shifts the -25
    // dB point. For 1200 ms this records 2.7 s.
    const std::vector<float> tail = clickResponse(reverb, 2.0 * rt60 / 1000.0 + 0.3);
    // The extra zero entry at the end gives the last frame something to add to in the backward
    // sum.
    std::vector<double> remaining(tail.size() / 2 + 1, 0.0);
    for (size_t i = tail.size() / 2; i-- > 0;)
        remaining[i] = remaining[i + 1] + double(tail[2 * i]) * tail[2 * i] + double(tail[2 * i + 1]) * tail[2 * i + 1];
    // Finds the first frame where the remaining energy is down to the level, or the last entry if
    // it never gets there.
    auto reaches = [&](double level) {
        size_t i = 0;
        while (i + 1 < remaining.size() && db(remaining[i] / remaining[0]) > level)
            ++i;
        return i;
    };
    // From -5 to -25 dB is a third of 60 dB: at 1200 ms it takes 400 ms, and three times that is
    // the reverb time.
    const double measured = 3.0 * double(reaches(-25.0) - reaches(-5.0)) * 1000.0 / OUTPUT_RATE;
    EXPECT_NEAR(measured, rt60, 0.1 * rt60);
}

INSTANTIATE_TEST_SUITE_P(Times, ReverbTime, ::testing::Values(300.0f, 1200.0f, 2500.0f));

std::vector<double> onePole(const std::vector<double>& x, double hz, bool highPass)
{
    // The closer the pole is to 1, the slower the filter follows its input and the lower its
    // cutoff.
    const double pole = std::exp(-2.0 * M_PI * hz / OUTPUT_RATE);
    std::vector<double> out(x.size());
    double low = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        // The two weights add up to 1, so a steady input passes at its own level; the high pass is
        // whatever this average leaves over.
        low = (1.0 - pole) * x[i] + pole * low;
        out[i] = highPass ? x[i] - low : low;
    }
    return out;
}

// dB per second lost between 100-200 ms and 300-400 ms.
double decayRate(const std::vector<double>& x)
{
    // Has no check against the length, so the input must reach at least 400 ms.
    auto part = [&](double fromMs, double toMs) {
        double sum = 0.0;
        for (size_t i = frameAt(fromMs); i < frameAt(toMs); ++i)
            sum += x[i] * x[i];
        return sum;
    };
    // The windows start 0.2 s apart, and the sign makes a loss positive: a 10 dB drop gives 50 dB
    // per second.
    return -db(part(300, 400) / part(100, 200)) / 0.2;
}

// The upper bounds for 0.1 and 0.5 are one over the ratio, since a tenth of the reverb time means
// ten times the decay rate.
struct BandCase {
    float ratio;
    double fasterAtLeast;  // how much faster highs decay than lows
    double fasterAtMost;
};

// GoogleTest finds this by argument type and shows its text for the parameter instead of raw
// bytes.
void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << "ratio_" << c.ratio;
}

class ReverbHighs : public ::testing::TestWithParam<BandCase> {};

TEST_P(ReverbHighs, DecayFasterByRatio)
{
    const BandCase c = GetParam();
    Reverb reverb = made({0.0f, 0.0f, 1200.0f, c.ratio});
    const std::vector<float> tail = clickResponse(reverb, 0.5);
    std::vector<double> left(tail.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = tail[2 * i];
    // Two poles each: below 500 Hz, above 5 kHz.
    const double low = decayRate(onePole(onePole(left, 500.0, false), 500.0, false));
    const double high = decayRate(onePole(onePole(left, 5000.0, true), 5000.0, true));
    EXPECT_NEAR(low, 50.0, 10.0) << "lows should lose 60 dB in 1.2 s";
    EXPECT_GE(high / low, c.fasterAtLeast) << "lows " << low << " dB/s, highs " << high << " dB/s";
    EXPECT_LE(high / low, c.fasterAtMost) << "lows " << low << " dB/s, highs " << high << " dB/s";
}

INSTANTIATE_TEST_SUITE_P(Ratios, ReverbHighs,
                         ::testing::Values(BandCase{0.1f, 2.5, 10.0}, BandCase{0.5f, 1.3, 2.0},
                                           BandCase{0.999f, 0.8, 1.25}));

struct GainCase {
    float inGain;
    float mix;
    double tailDb;  // relative to both at 0 dB
};

void PrintTo(const GainCase& c, std::ostream* os)
{
    *os << "in_" << c.inGain << "dB_mix_" << c.mix << "dB";
}

class ReverbGains : public ::testing::TestWithParam<GainCase> {};

TEST_P(ReverbGains, ScaleTheTail)
{
    const GainCase c = GetParam();
    Reverb full = made(kOn);
    Reverb scaled = made({c.inGain, c.mix, kOn.fReverbTime, kOn.fHighFreqRTRatio});
    // Both gains are 0 dB here, so the other reverb's level against this one is the sum of its two
    // gains: -6 and -6 give -12.
    const double reference = energy(clickResponse(full, 0.4), 0, 400);
    EXPECT_NEAR(db(energy(clickResponse(scaled, 0.4), 0, 400) / reference), c.tailDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReverbGains,
                         ::testing::Values(GainCase{-6.0f, 0.0f, -6.0}, GainCase{0.0f, -12.0f, -12.0},
                                           GainCase{-6.0f, -6.0f, -12.0}, GainCase{-40.0f, 0.0f, -40.0}));

TEST(Reverb, OffPassesSignalUntouched)
{
    Reverb reverb = made({0.0f, -96.0f, 1200.0f, 0.1f});
    std::vector<float> frames = testing_support::sine(440.0, 0.3, OUTPUT_RATE, 2, 0.5);
    // A full-scale first frame adds a hard edge to the tone.
    frames[0] = frames[1] = 1.0f;
    const std::vector<float> dry = frames;
    run(reverb, frames);
    // Compared exactly, so even a faint remainder of reverb fails.
    EXPECT_EQ(frames, dry);
}

TEST(Reverb, SwitchedOnLaterStartsWithoutOldTail)
{
    Reverb reverb = made(kOn);
    clickResponse(reverb, 0.2);
    reverb.setParams({0.0f, -96.0f, 1200.0f, 0.1f});
    // The reverb has these 50 ms to get to off and drop its tail, as the silence after it must
    // come out as exact zeros.
    std::vector<float> fadeOut(2 * frameAt(50), 0.0f);
    run(reverb, fadeOut);
    reverb.setParams(kOn);
    std::vector<float> silence(2 * frameAt(500), 0.0f);
    run(reverb, silence);
    // The smallest float squared still fits in a double, so a sum of 0.0 means each sample is
    // zero.
    EXPECT_EQ(energy(silence, 0, 500), 0.0) << "the tail from before the reverb was off came back";
}

TEST(Reverb, ResetForgetsTheTail)
{
    Reverb reverb = made(kOn);
    clickResponse(reverb, 0.1);
    reverb.reset();
    std::vector<float> silence(2 * frameAt(300), 0.0f);
    run(reverb, silence);
    EXPECT_EQ(energy(silence, 0, 300), 0.0);
}

TEST(Reverb, LeftClickSpreadsToBothSidesDifferently)
{
    Reverb reverb = made(kOn);
    const std::vector<float> tail = clickResponse(reverb, 0.5, true, false);
    const double left = energy(tail, 200, 500, 0), right = energy(tail, 200, 500, 1);
    EXPECT_GT(db(right / left), -6.0) << "the right side hears too little of a left click";
    double cross = 0.0;
    for (size_t i = frameAt(200); i < frameAt(500); ++i)
        cross += double(tail[2 * i]) * tail[2 * i + 1];
    // Normalised correlation: 1 for equal or inverted sides, near 0 for unrelated ones. The
    // absolute value makes an inverted copy fail too.
    EXPECT_LT(std::abs(cross) / std::sqrt(left * right), 0.3) << "left and right tails are nearly the same";
}

// A low tone makes any kink stand out: its own second difference is small.
double maxBend(const std::vector<float>& frames, size_t from, size_t to)
{
    double most = 0.0;
    // Each step looks two frames back, so frame 2 is the earliest possible. Samples 0, 0, 1 give a
    // bend of 1.
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        for (size_t ch = 0; ch < 2; ++ch)
            most = std::max(most, double(std::abs(frames[2 * i + ch] - 2.0f * frames[2 * (i - 1) + ch]
                                                  + frames[2 * (i - 2) + ch])));
    return most;
}

struct ToggleCase {
    float from;
    float to;
};

void PrintTo(const ToggleCase& c, std::ostream* os)
{
    *os << c.from << "dB_to_" << c.to << "dB";
}

class ReverbMixChange : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ReverbMixChange, DoesNotClick)
{
    const ToggleCase c = GetParam();
    Reverb reverb = made({0.0f, c.from, 1200.0f, 0.1f});
    std::vector<float> frames = testing_support::sine(110.0, 2.0, OUTPUT_RATE, 2, 0.3);
    // Rounded down to a block start, as 1300 would become 1024. Otherwise the loop would never
    // meet this frame and the mix would not change.
    const size_t changeAt = frameAt(1500) / kBlock * kBlock;
    const size_t total = frames.size() / 2;
    for (size_t at = 0; at < total; at += kBlock) {
        if (at == changeAt)
            reverb.setParams({0.0f, c.to, 1200.0f, 0.1f});
        reverb.process(frames.data() + 2 * at, static_cast<int>(std::min<size_t>(kBlock, total - at)));
    }
    // A glide bends the waveform about twice as much as the steady tone does;
    // a jump would bend it thousands of times as much.
    const double steady = maxBend(frames, changeAt - frameAt(300), changeAt);
    // The first bend measured reaches back across the change, so a jump right at the boundary
    // counts.
    EXPECT_LT(maxBend(frames, changeAt, changeAt + frameAt(100)), 3.0 * steady)
        << "mix " << c.from << " -> " << c.to << " dB";
}

INSTANTIATE_TEST_SUITE_P(Mixes, ReverbMixChange,
                         ::testing::Values(ToggleCase{0.0f, -96.0f}, ToggleCase{0.0f, -20.0f},
                                           ToggleCase{-20.0f, 0.0f}));

struct ClampCase {
    ReverbParams in;
    ReverbParams out;
};

void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.in.fInGain << "_" << c.in.fReverbMix << "_" << c.in.fReverbTime << "_" << c.in.fHighFreqRTRatio;
}

class ReverbClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ReverbClamp, KeepsParametersInRangeAndOutputBounded)
{
    const ClampCase c = GetParam();
    Reverb reverb = made({-3.0f, 0.0f, 1200.0f, 0.1f});
    // No reset follows, so the noise below also runs through the move from the old settings to the
    // new.
    reverb.setParams(c.in);
    const ReverbParams got = reverb.params();
    EXPECT_EQ(got.fInGain, c.out.fInGain);
    EXPECT_EQ(got.fReverbMix, c.out.fReverbMix);
    EXPECT_EQ(got.fReverbTime, c.out.fReverbTime);
    EXPECT_EQ(got.fHighFreqRTRatio, c.out.fHighFreqRTRatio);

    // Loud noise for several seconds must not build up without bound.
    std::mt19937 random(7);
    // The fixed seed repeats the same noise on each run.
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> frames(2 * frameAt(5000));
    for (float& v : frames)
        v = noise(random);
    run(reverb, frames);
    EXPECT_TRUE(
        std::all_of(frames.begin(), frames.end(), [](float v) { return std::isfinite(v) && std::abs(v) < 16.0f; }));
}

// In order: values in range stay, too high, too low, at the lower limits, infinite, and NaN, which
// leaves the setting from before. Gains run from -96 to 0 dB, time from 0.001 to 3000 ms, the
// ratio from 0.001 to 0.999.
INSTANTIATE_TEST_SUITE_P(Values, ReverbClamp,
                         ::testing::Values(ClampCase{{-10.0f, -20.0f, 2000.0f, 0.5f}, {-10.0f, -20.0f, 2000.0f, 0.5f}},
                                           ClampCase{{10.0f, 10.0f, 10000.0f, 2.0f}, {0.0f, 0.0f, 3000.0f, 0.999f}},
                                           ClampCase{{-200.0f, -200.0f, 0.0f, 0.0f}, {-96.0f, -96.0f, 0.001f, 0.001f}},
                                           ClampCase{{0.0f, 0.0f, 0.001f, 0.001f}, {0.0f, 0.0f, 0.001f, 0.001f}},
                                           ClampCase{{-INFINITY, INFINITY, INFINITY, -INFINITY},
                                                     {-96.0f, 0.0f, 3000.0f, 0.001f}},
                                           ClampCase{{NAN, NAN, NAN, NAN}, {-3.0f, 0.0f, 1200.0f, 0.1f}}));

}  // namespace
