// The library driven through its calls, on files written by the test and
// heard through an output the test pulls frames from.

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;
using testing_support::TempDir;

namespace {

// Gives each test a fresh library on an output that yields sound only when render is called, so
// positions can be checked to the exact frame.
class Library : public ::testing::Test {
protected:
    Library() : lib(manualOutputFactory()) { lib.Init(-1, 44100, 0, nullptr); }
    // The cast holds only because the constructor passes the manual output's factory.
    std::vector<float> render(int frames) { return static_cast<ManualOutput*>(lib.output())->render(frames); }
    std::string wav(const std::string& name, double seconds, int rate = 44100, int channels = 2, int bits = 16,
                    bool isFloat = false, double hz = 1000.0)
    {
        const std::string path = dir.file(name);
        testing_support::writeWav(path, testing_support::sine(hz, seconds, rate, channels, 0.5), rate, channels, bits,
                                  isFloat);
        return path;
    }
    // Samples are interleaved stereo, so channel must be 0 or 1 and each step skips the other
    // side.
    static double peak(const std::vector<float>& s, int channel)
    {
        double p = 0;
        for (size_t i = size_t(channel); i < s.size(); i += 2)
            p = std::max(p, double(std::fabs(s[i])));
        return p;
    }
    // Declared before the library so that it is destroyed after it: the files outlive whatever
    // still plays them.
    TempDir dir;
    SoundLibrary lib;
};

TEST_F(Library, PlaysWavToItsEndAndStops)
{
    const uint32_t h = lib.StreamCreateFile(wav("a.wav", 1.0), 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    // Lengths and positions are in bytes: 44100 frames of two 16-bit samples, 4 bytes each, make
    // 176400.
    EXPECT_EQ(lib.ChannelGetLength(h), 176400);
    EXPECT_FLOAT_EQ(lib.ChannelBytes2Seconds(h, lib.ChannelGetLength(h)), 1.0f);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Playing);
    auto first = render(22050);
    EXPECT_EQ(lib.ChannelGetPosition(h), 88200);
    EXPECT_NEAR(peak(first, 0), 0.5, 0.01);
    // The 4096 frames past the end let the mixer run out of data. The position checked below stays
    // at the length and does not count them.
    render(22050 + 4096);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(lib.ChannelGetPosition(h), 176400);
}

TEST_F(Library, BadHandlesFailWithoutHarm)
{
    EXPECT_FALSE(lib.StreamFree(0));
    EXPECT_FALSE(lib.MusicFree(12345));
    // No stream exists yet, so 7 is unknown. Failure shows differently by call: false, a negative
    // number, or 0 for the level.
    EXPECT_EQ(lib.ChannelGetLength(7), -1);
    EXPECT_LT(lib.ChannelBytes2Seconds(7, 1000), 0.0f);
    EXPECT_EQ(lib.ChannelSeconds2Bytes(7, 1.0f), -1);
    EXPECT_EQ(lib.ChannelGetLevel(7), 0u);
    EXPECT_EQ(lib.StreamGetFilePosition(7, FILEPOS_END), -1);
    const uint32_t h = lib.StreamCreateFile(wav("a.wav", 0.2), 0, 0, 0);
    EXPECT_FALSE(lib.MusicFree(h));  // a stream is not freed as music
    EXPECT_TRUE(lib.StreamFree(h));
    EXPECT_FALSE(lib.StreamFree(h));
    // Created straight after the free, when a reused handle would be most likely to show.
    const uint32_t next = lib.StreamCreateFile(wav("b.wav", 0.2), 0, 0, 0);
    EXPECT_NE(next, h);  // handles never repeat
}

}  // namespace

namespace {

// Without a sound card the null output still plays in real time, so a track
// advances and ends as it would with one.
TEST(NullOutput, TracksAdvanceAndEndInRealTime)
{
    SoundLibrary lib([](Mixer& mixer, uint32_t) { return std::make_unique<NullOutput>(mixer); });
    ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
    TempDir dir;
    const std::string path = dir.file("short.wav");
    testing_support::writeWav(path, testing_support::sine(440, 0.3, 44100, 2, 0.5), 44100, 2);
    const uint32_t h = lib.StreamCreateFile(path, 0, 0, 0);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto start = std::chrono::steady_clock::now();
    // The five second limit makes a track that never ends fail the checks below instead of hanging
    // the run.
    while (lib.ChannelIsActive(h) == Activity::Playing
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    // The file lasts 0.3 s, which leaves 50 ms of slack.
    EXPECT_GT(took, 0.25);  // not faster than the sound itself
    EXPECT_EQ(lib.ChannelGetPosition(h), lib.ChannelGetLength(h));
}

}  // namespace

namespace {

// An output that notes when the library lets it rest.
class RestingOutput : public ManualOutput {
public:
    using ManualOutput::ManualOutput;
    bool setIdle(bool idle) override
    {
        // Repeats are kept too, so the list shows each call in order.
        idles.push_back(idle);
        return true;
    }
    std::vector<bool> idles;
};

// With nothing playing the output rests, so an idle player mixes no silence.
TEST(IdleOutput, RestsWhileNothingPlays)
{
    // Only borrowed: the library owns the output, so the pointer is good as long as the library
    // lives.
    RestingOutput* output = nullptr;
    SoundLibrary lib([&output](Mixer& mixer, uint32_t) {
        auto made = std::make_unique<RestingOutput>(mixer);
        // Taken before the return hands the object over, after which the local pointer is empty.
        output = made.get();
        return made;
    });
    ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
    TempDir dir;
    const std::string path = dir.file("a.wav");
    testing_support::writeWav(path, testing_support::sine(440, 0.5, 44100, 2, 0.5), 44100, 2);
    const uint32_t h = lib.StreamCreateFile(path, 0, 0, 0);
    lib.ChannelPlay(h, false);
    lib.ChannelPause(h);
    lib.ChannelPlay(h, false);
    lib.ChannelStop(h);
    lib.ChannelStop(h);
    lib.ChannelPlay(h, false);
    lib.StreamFree(h);
    // The first true comes before any play. The other seven match the calls above one to one: play
    // gives false; pause, stop and free give true, and the second stop reports true again.
    EXPECT_EQ(output->idles, (std::vector<bool>{true, false, true, false, true, true, false, true}));
}

}  // namespace
