// The fade over the whole output, measured on what the output renders: a
// constant level played through it shows the fade's gain frame by frame.

#include <algorithm>
#include <cmath>

#include "EngineFixture.h"
#include "engine/sound/effects/FadeOut.h"

namespace {

constexpr float kLevel = 0.5f;  // exact in 16 bits

class FadeOut : public EngineTest {
protected:
    std::string level(const std::string& name, double seconds)
    {
        return wav(name, std::vector<float>(size_t(seconds * kRate) * 2, kLevel));
    }
    // The gain of each frame of a constant level (left side).
    static std::vector<double> gains(const std::vector<float>& sound)
    {
        std::vector<double> g;
        g.reserve(sound.size() / 2);
        for (size_t i = 0; i < sound.size(); i += 2)
            g.push_back(sound[i] / kLevel);
        return g;
    }
    static double largestStep(const std::vector<float>& sound)
    {
        double step = 0;
        for (size_t i = 2; i < sound.size(); i += 2)
            step = std::max(step, double(std::fabs(sound[i] - sound[i - 2])));
        return step;
    }
};

// The whole 30 s, faster than real time: the gain follows the curve frame
// by frame, never rises, never steps, ends in silence; the volume stays.
TEST_F(FadeOut, FollowsItsCurveToSilenceOverThirtySeconds)
{
    engine.Play(QString::fromStdString(level("level.wav", 40)));
    render(200);
    ASSERT_NEAR(render(10)[0], kLevel, 1e-4);
    engine.SetFadeOut(30000, 30000);
    const auto sound = render(30000);
    const auto after = render(500);

    const auto g = gains(sound);
    const double n = double(g.size());
    double worst = 0;
    size_t rises = 0;
    for (size_t i = 0; i < g.size(); ++i) {
        worst = std::max(worst, std::fabs(g[i] - snd::fadeGain((n - double(i)) / n)));
        if (i > 0 && g[i] > g[i - 1] + 1e-6)
            ++rises;
    }
    EXPECT_LT(worst, 1e-4) << "the gain strays from the curve";
    EXPECT_EQ(rises, 0u) << "the gain rises during the fade";
    EXPECT_NEAR(g.front(), 1.0, 1e-4);
    EXPECT_NEAR(20 * std::log10(g[g.size() / 2]), -10.0, 0.05) << "half way is half as loud";
    EXPECT_LT(g.back(), 1e-6);
    const double step = largestStep(sound);
    EXPECT_LT(step, 1e-4) << "a step of " << step << " of full scale between frames";
    RecordProperty("largestStep", std::to_string(step));
    EXPECT_EQ(peak(after, 0), 0.0) << "sound after the fade";
    EXPECT_EQ(engine.GetVolume(), 100);
    EXPECT_EQ(engine.FadeOutLeft(), 0);

    engine.SetFadeOut(0, 0);
    EXPECT_EQ(engine.FadeOutLeft(), -1);
    EXPECT_NEAR(render(10)[0], kLevel, 1e-4) << "the sound is back once the fade ends";
}

// The fade is the mix's, not the track's: a new track plays on at the
// fade's gain of the moment, and the volume knob's gain comes on top.
TEST_F(FadeOut, RunsOnAcrossTracksAndUnderTheVolume)
{
    engine.Play(QString::fromStdString(level("one.wav", 20)));
    render(200);
    engine.SetFadeOut(10000, 10000);
    render(4000);
    engine.Play(QString::fromStdString(level("two.wav", 20)));
    render(1000);  // 5 s into the fade
    EXPECT_NEAR(gains(render(10)).front(), snd::fadeGain(0.499), 2e-3);
    engine.SetVolume(50);
    render(100);
    EXPECT_NEAR(gains(render(10)).front(), 0.25 * snd::fadeGain(0.488), 2e-3);
}

// With a device's queue, a change replaces what was queued: the fade set
// midway is heard from the next frame out, and so is its end, each
// crossing over 4 ms; a volume change meanwhile keeps the fade on what was
// queued.
TEST_F(FadeOut, ChangesReplaceTheQueuedSound)
{
    snd::SoundLibrary queuedLib(snd::manualOutputFactory(kRate / 10));
    TAudioEngine queued(nullptr, &queuedLib);
    auto* output = static_cast<snd::ManualOutput*>(queuedLib.output());
    queued.Play(QString::fromStdString(level("queued.wav", 10)));
    output->render(kRate / 5);
    const auto gainsOut = [&](int frames) { return gains(output->render(frames)); };

    queued.SetFadeOut(2000, 4000);  // half way at once
    auto g = gainsOut(kRate / 100);
    EXPECT_NEAR(g.back(), snd::fadeGain(0.5 - 0.01 / 4), 1e-3) << "the fade is heard within 10 ms";
    gainsOut(kRate / 2);
    queued.SetVolume(50);
    g = gainsOut(kRate / 100);
    EXPECT_NEAR(g.back(), 0.25 * snd::fadeGain(0.5 - 0.52 / 4), 1e-3) << "the volume change lost the fade";

    queued.SetFadeOut(0, 0);
    g = gainsOut(kRate / 100);
    EXPECT_NEAR(g[size_t(kRate / 200)], 0.25, 1e-4) << "the sound is not back within 5 ms of the end of the fade";
}

}  // namespace
