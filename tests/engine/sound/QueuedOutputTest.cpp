// A change is heard at once on an output that queues sound ahead as a
// device does: the pulled output here keeps 100 ms rendered ahead of what
// it hands out, as a sound server holds it, and what it hands out next is
// what a device would play next.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/output/Requeue.h"

using namespace snd;
using testing_support::amplitudeAt;

namespace {

constexpr int kQueue = 4410;       // 100 ms
constexpr int kShortPeriod = 441;  // 10 ms
constexpr int kFade = DeviceFeed::kFade;

class QueuedOutput : public ::testing::Test {
protected:
    QueuedOutput() : lib(manualOutputFactory(kQueue))
    {
        lib.Init(-1, 44100, 0, nullptr);
        // 1 kHz for a second, then 3 kHz for a second.
        auto sound = testing_support::sine(1000, 1.0, 44100, 2, 0.5);
        const auto high = testing_support::sine(3000, 1.0, 44100, 2, 0.5);
        sound.insert(sound.end(), high.begin(), high.end());
        const std::string path = dir.file("two.wav");
        testing_support::writeWav(path, sound, 44100, 2);
        track = lib.StreamCreateFile(path, 0, 0, 0);
    }
    std::vector<float> render(int frames) { return static_cast<ManualOutput*>(lib.output())->render(frames); }
    int64_t positionFrames() { return lib.ChannelGetPosition(track) / 4; }
    static std::vector<float> part(const std::vector<float>& s, int fromFrame, int toFrame)
    {
        return {s.begin() + ptrdiff_t(fromFrame) * 2, s.begin() + ptrdiff_t(toFrame) * 2};
    }
    static double peak(const std::vector<float>& s)
    {
        double p = 0;
        for (float v : s)
            p = std::max(p, double(std::fabs(v)));
        return p;
    }

    testing_support::TempDir dir;
    SoundLibrary lib;
    uint32_t track = 0;
};

// The queued sound goes: the next short period fades out over a few
// milliseconds from where the sound was (no jump to silence) and is silent
// after; the position stays where the sound stopped, and playing again
// goes on from there at once.
TEST_F(QueuedOutput, PauseDropsWhatWasQueuedAndResumeGoesOnFromThere)
{
    ASSERT_NE(track, 0u);
    ASSERT_TRUE(lib.ChannelPlay(track, false));
    render(kQueue);
    EXPECT_EQ(positionFrames(), kQueue);

    ASSERT_TRUE(lib.ChannelPause(track));
    EXPECT_EQ(positionFrames(), kQueue) << "the position is where the sound stopped";
    const auto paused = render(kShortPeriod);
    EXPECT_GT(peak(part(paused, 0, 44)), 0.3) << "the sound fades out from where it was";
    EXPECT_EQ(peak(part(paused, kFade, kShortPeriod)), 0.0) << "the queued sound still plays after the pause";
    EXPECT_EQ(peak(render(kQueue)), 0.0);
    EXPECT_EQ(positionFrames(), kQueue);

    ASSERT_TRUE(lib.ChannelPlay(track, false));
    const auto resumed = render(kShortPeriod);
    EXPECT_NEAR(amplitudeAt(part(resumed, kFade, kShortPeriod), 1000), 0.5, 0.05);
    render(kQueue);
    EXPECT_EQ(positionFrames(), kQueue + kShortPeriod + kQueue);
}

// A seek is heard at the next short period: the new position's sound, none
// of the old.
TEST_F(QueuedOutput, SeekPlaysTheNewPositionNext)
{
    ASSERT_NE(track, 0u);
    ASSERT_TRUE(lib.ChannelPlay(track, false));
    render(kQueue);
    ASSERT_TRUE(lib.ChannelSetPosition(track, uint64_t(lib.ChannelSeconds2Bytes(track, 1.5f))));
    EXPECT_EQ(positionFrames(), 66150);
    const auto next = render(2 * kShortPeriod);
    const auto after = part(next, kFade, 2 * kShortPeriod);
    EXPECT_NEAR(amplitudeAt(after, 3000), 0.5, 0.05);
    EXPECT_LT(amplitudeAt(after, 1000), 0.02);
    EXPECT_EQ(positionFrames(), 66150 + 2 * kShortPeriod);
}

// The master volume reaches the output within one short period, the
// queued sound included, gliding (no step) from the old gain.
TEST_F(QueuedOutput, VolumeStepReachesTheOutputWithinOneShortPeriod)
{
    struct Step {
        uint32_t volume;
        double peak;
    };
    for (const Step step : {Step{50, 0.125}, Step{0, 0.0}, Step{100, 0.5}}) {
        SCOPED_TRACE(step.volume);
        ASSERT_TRUE(lib.ChannelPlay(track, true));
        render(kQueue);
        ASSERT_TRUE(lib.SetVolume(step.volume));
        const auto next = render(kShortPeriod);
        EXPECT_GT(std::fabs(peak(part(next, 0, 22)) - step.peak), 0.05) << "the gain stepped";
        EXPECT_NEAR(peak(part(next, kFade, kShortPeriod)), step.peak, 0.01);
        EXPECT_NEAR(peak(render(kQueue)), step.peak, 0.01);
    }
}

}  // namespace
