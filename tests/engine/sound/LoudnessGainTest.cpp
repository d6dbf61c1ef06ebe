// A channel's loudness gain, rendered by hand: the sound held for its
// probe, the probe's gain from the first frame, a gain set meanwhile
// winning over the probe's, a failing probe, and a gain never set or at
// 0 dB leaving every sample as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>

#include "TestFiles.h"
#include "engine/sound/bytes/FileStream.h"
#include "engine/sound/decode/Decoders.h"
#include "engine/sound/mix/Channel.h"

using namespace snd;

namespace {

class LoudnessGain : public ::testing::Test {
protected:
    LoudnessGain()
    {
        testing_support::writeWav(path, testing_support::sine(1000, 2.0, OUTPUT_RATE, 2, 0.5), OUTPUT_RATE, 2);
    }
    std::unique_ptr<Channel> channel()
    {
        auto source = openDecoder(FileStream::open(path), Formats::Any);
        EXPECT_TRUE(source);
        return std::make_unique<Channel>(std::move(source), 1000, false, false);
    }
    // frames of the channel's sound as the mixer would take them next.
    std::vector<float> render(Channel& c, int frames)
    {
        std::vector<float> mix(size_t(frames) * 2, 0.0f);
        std::vector<float> scratch(mix.size());
        c.renderAdd(mix.data(), scratch.data(), frames, FAt);
        FAt += frames;
        return mix;
    }
    std::vector<float> renderReady(Channel& c, int frames)
    {
        c.waitForDecoder(frames);
        return render(c, frames);
    }
    static double peak(const std::vector<float>& s)
    {
        double p = 0;
        for (float v : s)
            p = std::max(p, double(std::fabs(v)));
        return p;
    }

    testing_support::TempDir dir;
    const std::string path = dir.file("tone.wav");
    int64_t FAt = 0;
};

TEST_F(LoudnessGain, SoundWaitsForTheProbeAndStartsAtItsGain)
{
    auto c = channel();
    std::promise<float> answer;
    std::shared_future<float> given = answer.get_future().share();
    c->setGainProbe([given] { return given.get(); });
    c->play(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // decoded meanwhile
    const auto held = render(*c, 4410);
    EXPECT_EQ(peak(held), 0.0) << "sound before its gain was known";
    EXPECT_EQ(c->positionFrames(0), 0) << "the held track moved";
    answer.set_value(-6.0f);
    const auto first = renderReady(*c, 4410);
    // The tone from its first frame, at -6 dB: no louder start.
    const double gain = std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(first[2], 0.5 * gain * std::sin(2 * M_PI * 1000 / OUTPUT_RATE), 1e-4);
    EXPECT_NEAR(peak(first), 0.5 * gain, 1e-3);
}

TEST_F(LoudnessGain, GainSetMeanwhileWinsOverTheProbe)
{
    auto c = channel();
    std::promise<void> go;
    std::shared_future<void> gone = go.get_future().share();
    c->setGainProbe([gone] {
        gone.wait();
        return -20.0f;  // found with settings that have changed since
    });
    c->play(false);
    c->setLoudnessGain(-6.0f);
    go.set_value();
    const auto sound = renderReady(*c, 4410);
    EXPECT_NEAR(peak(sound), 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-3);
}

TEST_F(LoudnessGain, FailingProbeLeavesTheSoundAlone)
{
    auto c = channel();
    auto plain = channel();
    c->setGainProbe([]() -> float { throw std::runtime_error("no tags"); });
    c->play(false);
    plain->play(false);
    const auto sound = renderReady(*c, 4410);
    FAt = 0;
    EXPECT_TRUE(sound == renderReady(*plain, 4410));
}

// Unity is no multiplication at all; a channel freed while its probe reads
// waits for it and goes.
TEST_F(LoudnessGain, ZeroDecibelsLeavesEverySample)
{
    auto c = channel();
    auto plain = channel();
    c->setLoudnessGain(0.0f);
    c->play(false);
    plain->play(false);
    const auto sound = renderReady(*c, 8820);
    FAt = 0;
    EXPECT_TRUE(sound == renderReady(*plain, 8820));

    auto going = channel();
    going->setGainProbe([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return 3.0f;
    });
    going.reset();
}

}  // namespace
