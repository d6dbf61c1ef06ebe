// The real device path: a private sound server with a null sink, whose
// monitor is recorded to hear what the player sent it. The server is
// PulseAudio, and PipeWire's PulseAudio side where it is installed.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "SoundServer.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;
using namespace std::chrono_literals;
using testing_support::TempDir;

namespace {

using Server = testing_support::SoundServer::Kind;

template <class Param>
class ServerFixture : public ::testing::TestWithParam<Param> {
protected:
    virtual Server server() const = 0;

    void SetUp() override
    {
        FServer.emplace(server(), FDir.path());
        const std::string missing = FServer->missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup, or scripts/setup pipewire, installs it)";
        ASSERT_TRUE(FServer->start()) << FServer->error();
    }
    void TearDown() override { FServer.reset(); }

    // tone.mp3 (1 kHz at half scale), or another file, playing through the
    // library's own device.
    void playTone(SoundLibrary& lib, uint32_t& track, const std::string& file = testing_support::dataFile("tone.mp3"))
    {
        ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
        track = lib.StreamCreateFile(file, 0, 0, 0);
        ASSERT_NE(track, 0u);
        ASSERT_TRUE(lib.ChannelPlay(track, false));
    }

    std::vector<float> record(std::chrono::milliseconds length) { return FServer->record(length); }

    // Records in short pieces until one is as heard says, within limit.
    template <class Heard>
    bool waitHeard(Heard heard, std::chrono::milliseconds limit = 5s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            const auto piece = record(100ms);
            if (!piece.empty() && heard(piece))
                return true;
        }
        return false;
    }
    static bool tone(const std::vector<float>& sound) { return testing_support::amplitudeAt(sound, 1000, 0) > 0.4; }
    static bool silence(const std::vector<float>& sound) { return testing_support::amplitudeAt(sound, 1000, 0) < 0.01; }

    TempDir FDir;
    std::optional<testing_support::SoundServer> FServer;
};

class SoundServer : public ServerFixture<Server> {
protected:
    Server server() const override { return GetParam(); }
};

// Playing reaches the server in full. A pause drops what the server still
// held of ours: the tone ends at once, not after the buffer has played out
// (which took some 200 ms), and the position stays where it ended; playing
// again refills the stream at once, though the server asked for data while
// it rested (and PipeWire still holds the end of the silence), and goes on
// from there.
TEST_P(SoundServer, PauseDropsWhatWasQueuedAndPlaysOnFromThere)
{
    using testing_support::amplitudeAt;
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(playTone(lib, track));
    ASSERT_TRUE(waitHeard(tone)) << "the tone never reached the server";
    const auto playing = record(300ms);
    ASSERT_GT(playing.size(), 44100u / 4);
    EXPECT_NEAR(amplitudeAt(playing, 1000, 0), 0.5, 0.05);
    EXPECT_NEAR(amplitudeAt(playing, 1000, 1), 0.5, 0.05);

    ASSERT_TRUE(lib.ChannelPause(track));
    const int64_t paused = lib.ChannelGetPosition(track);
    // Recorded from (a little after) the pause: the tone is gone within
    // its first 100 ms, and the rest is silent.
    const auto after = record(400ms);
    ASSERT_GT(after.size(), 44100u / 4);
    EXPECT_TRUE(silence({after.begin() + 4410 * 2, after.end()})) << "the queued tone played out after the pause";
    EXPECT_EQ(lib.ChannelGetPosition(track), paused);

    ASSERT_TRUE(lib.ChannelPlay(track, false));
    ASSERT_TRUE(waitHeard(tone, 1s)) << "not heard again";
    const auto again = record(300ms);
    ASSERT_GT(again.size(), 44100u / 4);
    EXPECT_NEAR(amplitudeAt(again, 1000, 0), 0.5, 0.05);
    const int64_t resumed = lib.ChannelGetPosition(track);
    EXPECT_GT(resumed, paused);
    EXPECT_LT(resumed, paused + lib.ChannelSeconds2Bytes(track, 1.5f)) << "did not go on from the pause";
}

// A server that goes away mid-track: the track still plays on to its end
// (in real time, unheard), so the player moves on as it would have.
TEST_P(SoundServer, ATrackStillEndsWhenTheServerGoesAway)
{
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(playTone(lib, track));
    ASSERT_TRUE(waitHeard(tone)) << "the tone never reached the server";
    FServer->kill();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (lib.ChannelIsActive(track) == Activity::Playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Stopped);
}

// The first play connects to the server on the output's own thread: a
// server that does not answer holds up nothing of the caller's, and the
// sound plays once it answers.
TEST_P(SoundServer, PlayDoesNotWaitForTheServer)
{
    SoundLibrary lib;
    ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
    const uint32_t track = lib.StreamCreateFile(testing_support::dataFile("tone.mp3"), 0, 0, 0);
    ASSERT_NE(track, 0u);
    FServer->hang(true);
    std::mutex lock;
    std::condition_variable returned;
    bool played = false;
    bool released = false;  // the server answers again
    std::thread release([&] {
        std::unique_lock lk(lock);
        returned.wait_for(lk, 5s, [&] { return played; });
        released = true;
        FServer->hang(false);
    });
    lib.ChannelPlay(track, false);
    {
        std::lock_guard lk(lock);
        EXPECT_FALSE(released) << "the play waited for the server to answer";
        played = true;
    }
    returned.notify_all();
    release.join();
    EXPECT_TRUE(waitHeard(tone)) << "the tone never reached the server";
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServer, ::testing::Values(Server::PulseAudio, Server::PipeWire),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return testing_support::SoundServer::name(info.param);
                         });

// What the user does while the server is gone.
enum class WhileGone { Nothing, StopAndPlay, NewTrack };

const char* name(WhileGone action)
{
    switch (action) {
    case WhileGone::Nothing:
        return "PlaysOn";
    case WhileGone::StopAndPlay:
        return "StopAndPlay";
    case WhileGone::NewTrack:
        return "NewTrack";
    }
    return "?";
}
void PrintTo(WhileGone action, std::ostream* out)
{
    *out << name(action);
}

class ServerRestart : public ServerFixture<std::tuple<Server, WhileGone>> {
protected:
    Server server() const override { return std::get<0>(GetParam()); }

    std::string longTone(const char* file)
    {
        const std::string path = FDir.file(file);
        testing_support::writeWav(path, testing_support::sine(1000, 30, 44100, 2, 0.5), 44100, 2);
        return path;
    }
};

// A server killed under a playing track and started again: the sound comes
// back by itself, after a stop and play, a new track or neither. While the
// server is gone the track goes on in real time, unheard, and the library
// says the device is missing; when it returns the sound goes on from where
// the track then is, nothing skipped.
TEST_P(ServerRestart, SoundComesBackWhenTheServerReturns)
{
    using clock = std::chrono::steady_clock;
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(playTone(lib, track, longTone("long.wav")));
    ASSERT_TRUE(waitHeard(tone)) << "the tone never reached the server";

    FServer->kill();
    switch (std::get<1>(GetParam())) {
    case WhileGone::Nothing:
        break;
    case WhileGone::StopAndPlay:
        ASSERT_TRUE(lib.ChannelStop(track));
        ASSERT_TRUE(lib.ChannelPlay(track, true));
        break;
    case WhileGone::NewTrack:
        ASSERT_TRUE(lib.StreamFree(track));
        track = lib.StreamCreateFile(longTone("other.wav"), 0, 0, 0);
        ASSERT_NE(track, 0u);
        ASSERT_TRUE(lib.ChannelPlay(track, false));
        break;
    }
    const int64_t second = lib.ChannelSeconds2Bytes(track, 1.0f);
    const int64_t from = lib.ChannelGetPosition(track);
    EXPECT_TRUE(testing_support::waitUntil([&] { return lib.ChannelGetPosition(track) > from + second / 2; }, 5s))
        << "the track stood still while the server was gone";
    EXPECT_TRUE(lib.DeviceMissing()) << "the server's absence went unsaid";

    const int64_t gone = lib.ChannelGetPosition(track);
    const auto goneAt = clock::now();
    ASSERT_TRUE(FServer->restart()) << FServer->error();
    ASSERT_TRUE(waitHeard(tone)) << "the sound did not come back with the server";
    const int64_t back = lib.ChannelGetPosition(track);
    const double since = std::chrono::duration<double>(clock::now() - goneAt).count();
    EXPECT_GT(back, gone);
    EXPECT_LT(back, gone + lib.ChannelSeconds2Bytes(track, float(since + 0.3))) << "the track skipped ahead";
    const auto heard = record(300ms);
    ASSERT_GT(heard.size(), 44100u / 4);
    EXPECT_NEAR(testing_support::amplitudeAt(heard, 1000, 0), 0.5, 0.05);
    EXPECT_FALSE(lib.DeviceMissing());
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRestart,
                         ::testing::Combine(::testing::Values(Server::PulseAudio, Server::PipeWire),
                                            ::testing::Values(WhileGone::Nothing, WhileGone::StopAndPlay,
                                                              WhileGone::NewTrack)),
                         [](const auto& info) {
                             return std::string(testing_support::SoundServer::name(std::get<0>(info.param))) + "_"
                                    + name(std::get<1>(info.param));
                         });

}  // namespace
