// The output device chosen by name, on a private sound server with two
// null sinks: "test", the server's default, and "B". What each sink plays
// is recorded from its monitor; where the stream is, pactl says. The track
// is a chirp whose pitch tells the moment of the track it came from, so a
// recording says whether the sound went on from where it was.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SoundServer.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/output/DeviceName.h"

using namespace snd;
using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::waitUntil;

namespace {

using Server = testing_support::SoundServer::Kind;

// The chirp: its pitch rises kRise Hz a second from kLow, at half scale.
constexpr double kLow = 200;
constexpr double kRise = 100;
constexpr double kChirpSeconds = 30;

void writeChirp(const std::string& path)
{
    std::vector<float> frames;
    const int count = int(kChirpSeconds * 44100);
    frames.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        const double t = i / 44100.0;
        const auto s = float(0.5 * std::sin(2 * M_PI * (kLow * t + kRise / 2 * t * t)));
        frames.push_back(s);
        frames.push_back(s);
    }
    testing_support::writeWav(path, frames, 44100, 2);
}

// The moment of the chirp that stereo frames [from, from + 50 ms) came
// from, by their pitch: the time between their first and last zero
// crossings (placed between samples), over the half periods between;
// negative for silence.
double chirpSecond(const std::vector<float>& sound, size_t from)
{
    constexpr size_t kWindow = 2205;
    if ((from + kWindow) * 2 > sound.size())
        return -1;
    int crossings = 0;
    double first = 0;
    double last = 0;
    double energy = 0;
    for (size_t i = from; i + 1 < from + kWindow; ++i) {
        const float a = sound[2 * i];
        const float b = sound[2 * i + 2];
        energy += double(a) * a;
        if ((a < 0) == (b < 0))
            continue;
        const double at = double(i) + double(a) / double(a - b);
        if (crossings++ == 0)
            first = at;
        last = at;
    }
    if (energy / kWindow < 0.01 || crossings < 3)
        return -1;
    const double hz = (crossings - 1) / 2.0 / ((last - first) / 44100.0);
    return (hz - kLow) / kRise;
}

// The first frame louder than a whisper, or the count when none is.
size_t onset(const std::vector<float>& sound)
{
    for (size_t i = 0; i + 1 < sound.size(); i += 2) {
        if (std::fabs(sound[i]) > 0.05f)
            return i / 2;
    }
    return sound.size() / 2;
}

class OutputDevice : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        FServer.emplace(GetParam(), FDir.path());
        const std::string missing = FServer->missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup, or scripts/setup pipewire, installs it)";
        ASSERT_TRUE(FServer->start()) << FServer->error();
        FSinkB = FServer->loadSink("B", "Second");
        ASSERT_GE(FSinkB, 0) << "the server made no second sink";
        FChirp = FDir.file("chirp.wav");
        writeChirp(FChirp);
    }
    void TearDown() override { FServer.reset(); }

    void play(SoundLibrary& lib, uint32_t& track)
    {
        ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
        track = lib.StreamCreateFile(FChirp, 0, 0, 0);
        ASSERT_NE(track, 0u);
        ASSERT_TRUE(lib.ChannelPlay(track, false));
    }
    // The sink our one stream plays on, as the server says.
    std::string streamSink() const
    {
        const auto sinks = FServer->streamSinks();
        return sinks.size() == 1 ? sinks[0] : std::string("(") + std::to_string(sinks.size()) + " streams)";
    }
    bool streamOn(const std::string& sink, std::chrono::milliseconds limit) const
    {
        return waitUntil([&] { return streamSink() == sink; }, limit, 20ms);
    }
    bool heardOn(const std::string& sink, std::chrono::milliseconds limit = 3s) const
    {
        return waitUntil([&] { return chirpSecond(FServer->recordSink(sink, 100ms), 0) > 0; }, limit, 1ms);
    }
    static double seconds(SoundLibrary& lib, uint32_t track)
    {
        return lib.ChannelBytes2Seconds(track, lib.ChannelGetPosition(track));
    }

    TempDir FDir;
    std::optional<testing_support::SoundServer> FServer;
    int FSinkB = -1;
    std::string FChirp;
};

// The list names both sinks by their descriptions; choosing B moves the
// playing stream there within a second, and B's recording goes on with
// the chirp from where it was, with no gap and no restart, while the
// default falls silent.
TEST_P(OutputDevice, ChoosingASinkMovesThePlayingSoundThere)
{
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    ASSERT_TRUE(heardOn("test")) << "the chirp never reached the default sink";
    ASSERT_TRUE(waitUntil([&] { return lib.OutputDevices().devices.size() >= 2; }, 3s)) << "no list of sinks came";
    const OutputDeviceList list = lib.OutputDevices();
    EXPECT_TRUE(list.heard);
    EXPECT_NE(std::find(list.devices.begin(), list.devices.end(), snd::OutputDevice{"B", "Second"}), list.devices.end());
    EXPECT_TRUE(std::any_of(list.devices.begin(), list.devices.end(), [](const auto& d) { return d.name == "test"; }));

    std::vector<float> onB;
    std::thread recorder([&] { onB = FServer->recordSink("B", 2000ms); });
    std::this_thread::sleep_for(300ms);  // the recorder is listening
    const double before = seconds(lib, track);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(lib.SetOutputDevice("B"));
    EXPECT_TRUE(streamOn("B", 1000ms)) << "the stream is on " << streamSink();
    const auto took = std::chrono::steady_clock::now() - asked;
    recorder.join();
    EXPECT_LT(took, 1s);
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Playing);
    EXPECT_FALSE(lib.OutputDeviceAbsent());

    // From its first sound on, B hears the chirp at the moment the track
    // was at, and then every 100 ms a tenth of a second further.
    const size_t start = onset(onB) + 441;
    const double first = chirpSecond(onB, start);
    ASSERT_GT(first, 0) << "nothing reached B";
    EXPECT_GT(first, before - 0.3) << "the track started again, or went back";
    EXPECT_LT(first, before + 1.3) << "the track skipped ahead";
    double last = first;
    int pieces = 0;
    for (size_t at = start + 4410; at + 2205 < onB.size() / 2; at += 4410, ++pieces) {
        const double now = chirpSecond(onB, at);
        EXPECT_NEAR(now - last, 0.1, 0.03) << "a jump in B's recording at " << double(at) / 44100 << " s";
        last = now;
    }
    EXPECT_GE(pieces, 3);
    EXPECT_LT(chirpSecond(FServer->recordSink("test", 200ms), 0), 0) << "the default still plays it";
    // For the record: how soon, and how the sound comes in on B.
    float step = 0;
    for (size_t i = onset(onB); i < onset(onB) + 441 && 2 * i + 2 < onB.size(); ++i)
        step = std::max(step, std::fabs(onB[2 * i + 2] - onB[2 * i]));
    std::printf("moved in %lld ms; B takes the track up at %.2f s (it was at %.2f s when asked); largest step in "
                "B's first 10 ms %.2f\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), first,
                before, step);
}

// B goes away while playing (unplugged): the stream goes on on the
// default at once, still playing, and says so; B comes back, and so does
// the stream.
TEST_P(OutputDevice, AGoneSinkFallsBackToTheDefaultAndComesBack)
{
    SoundLibrary lib;
    ASSERT_TRUE(lib.SetOutputDevice("B"));
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    ASSERT_TRUE(streamOn("B", 3000ms)) << "the stream is on " << streamSink();
    ASSERT_TRUE(heardOn("B")) << "the chirp never reached B";

    ASSERT_TRUE(FServer->unloadModule(FSinkB));
    EXPECT_TRUE(streamOn("test", 1000ms)) << "the stream is on " << streamSink();
    EXPECT_TRUE(heardOn("test", 1000ms)) << "the default does not play it";
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Playing);
    EXPECT_TRUE(waitUntil([&] { return lib.OutputDeviceAbsent(); }, 1000ms)) << "the player does not say B is gone";
    EXPECT_FALSE(lib.DeviceMissing());

    const double before = seconds(lib, track);
    FSinkB = FServer->loadSink("B", "Second");
    ASSERT_GE(FSinkB, 0);
    EXPECT_TRUE(streamOn("B", 1500ms)) << "the stream is on " << streamSink();
    EXPECT_TRUE(waitUntil([&] { return !lib.OutputDeviceAbsent(); }, 1000ms));
    const auto back = FServer->recordSink("B", 300ms);
    const double heard = chirpSecond(back, onset(back) + 441);
    EXPECT_GT(heard, before - 0.3) << "the track started again";
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Playing);
}

// A chosen sink that is not there when the player starts: the sound plays
// on the default at once, and moves to the sink when it comes.
TEST_P(OutputDevice, AChosenSinkMissingAtStartPlaysOnTheDefaultTillItComes)
{
    SoundLibrary lib;
    ASSERT_TRUE(lib.SetOutputDevice("Later"));
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    EXPECT_TRUE(heardOn("test")) << "the default does not play it";
    EXPECT_TRUE(waitUntil([&] { return lib.OutputDeviceAbsent(); }, 2000ms));
    ASSERT_GE(FServer->loadSink("Later"), 0);
    EXPECT_TRUE(streamOn("Later", 1500ms)) << "the stream is on " << streamSink();
}

// The default chosen again after B: the stream goes back, and then
// follows the server's default as it changes, as a stream never moved
// does.
TEST_P(OutputDevice, TheDefaultChosenAgainFollowsTheServersDefault)
{
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    ASSERT_TRUE(streamOn("test", 3000ms));
    ASSERT_TRUE(lib.SetOutputDevice("B"));
    ASSERT_TRUE(streamOn("B", 1000ms)) << "the stream is on " << streamSink();
    ASSERT_TRUE(lib.SetOutputDevice(""));
    EXPECT_TRUE(streamOn("test", 1000ms)) << "the stream is on " << streamSink();
    ASSERT_TRUE(FServer->pactl("set-default-sink B"));
    EXPECT_TRUE(streamOn("B", 1500ms)) << "the stream did not follow the default; it is on " << streamSink();
    ASSERT_TRUE(FServer->pactl("set-default-sink test"));
    EXPECT_TRUE(streamOn("test", 1500ms)) << "the stream did not follow the default; it is on " << streamSink();
}

// Many sinks (a thousand, or as many as the server takes in 15 s): the
// list keeps its bound, the calls return at once, and a sink beyond those
// listed can still be chosen and is moved to.
TEST_P(OutputDevice, AThousandSinksKeepTheListBounded)
{
    std::string script;
    for (int n = 0; n < 1000; ++n)
        script += "pactl load-module module-null-sink sink_name=many" + std::to_string(n)
                  + " rate=44100 channels=2 >/dev/null\n";
    testing_support::writeFile(FDir.file("many.sh"), script);
    const auto began = std::chrono::steady_clock::now();
    [[maybe_unused]] const int made = std::system(("timeout 15 sh " + FDir.file("many.sh")).c_str());
    const auto sinks = FServer->pactl("list short sinks");
    ASSERT_TRUE(sinks);
    const auto count = size_t(std::count(sinks->begin(), sinks->end(), '\n'));
    std::printf("%zu sinks made in %.1f s\n", count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    ASSERT_GT(count, kMaxOutputDevices + 10) << "the server took too few sinks to test the bound";

    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    ASSERT_TRUE(waitUntil([&] { return lib.OutputDevices().heard; }, 5s));
    EXPECT_EQ(lib.OutputDevices().devices.size(), kMaxOutputDevices);
    const std::string last = "many" + std::to_string(count - 3);
    ASSERT_TRUE(lib.SetOutputDevice(last));
    EXPECT_TRUE(streamOn(last, 3000ms)) << "the stream is on " << streamSink();
    EXPECT_FALSE(lib.OutputDeviceAbsent());
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Playing);
}

// A server that stops answering holds up no call; one that is killed
// empties the list, and fills it again once it is back.
TEST_P(OutputDevice, AServerGoneHoldsNothingAndEmptiesTheList)
{
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    ASSERT_TRUE(waitUntil([&] { return lib.OutputDevices().devices.size() >= 2; }, 3s));
    FServer->hang(true);
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    bool released = false;
    std::thread release([&] {
        std::unique_lock lk(lock);
        returned.wait_for(lk, 5s, [&] { return done; });
        released = true;
        FServer->hang(false);
    });
    lib.SetOutputDevice("B");
    lib.OutputDevices();
    lib.OutputDeviceAbsent();
    lib.SetOutputDevice("");
    {
        std::lock_guard lk(lock);
        EXPECT_FALSE(released) << "a call waited for the server to answer";
        done = true;
    }
    returned.notify_all();
    release.join();

    FServer->kill();
    EXPECT_TRUE(waitUntil([&] { return !lib.OutputDevices().heard && lib.OutputDevices().devices.empty(); }, 3s));
    lib.SetOutputDevice("B");
    EXPECT_FALSE(lib.OutputDeviceAbsent()) << "a server gone is not a sink gone";
    ASSERT_TRUE(FServer->restart()) << FServer->error();
    EXPECT_TRUE(waitUntil([&] { return lib.OutputDevices().heard; }, 5s)) << "the list did not come back";
    EXPECT_TRUE(heardOn("test", 3s)) << "the sound did not come back";
}

INSTANTIATE_TEST_SUITE_P(Servers, OutputDevice, ::testing::Values(Server::PulseAudio, Server::PipeWire),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return testing_support::SoundServer::name(info.param);
                         });

// Through SDL (its driver for the sound server, so a private server's
// sinks are SDL's devices, by their descriptions): choosing one opens it
// anew there and the sound goes on from where it was; unplugged, the
// default plays it, and it comes back with the device.
class SdlOutputDevice : public OutputDevice {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OutputDevice::SetUp());
        if (IsSkipped())
            return;
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);  // the server puts the one before back
    }
};

TEST_P(SdlOutputDevice, ChoosingADeviceOpensItThereAndTheTrackGoesOn)
{
    SoundLibrary lib;
    uint32_t track = 0;
    ASSERT_NO_FATAL_FAILURE(play(lib, track));
    ASSERT_TRUE(heardOn("test")) << "the chirp never reached the default sink";
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto list = lib.OutputDevices().devices;
            return std::find(list.begin(), list.end(), snd::OutputDevice{"Second", "Second"}) != list.end();
        },
        5s))
        << "SDL did not list the second sink";

    std::vector<float> onB;
    std::thread recorder([&] { onB = FServer->recordSink("B", 1500ms); });
    std::this_thread::sleep_for(300ms);
    const double before = seconds(lib, track);
    ASSERT_TRUE(lib.SetOutputDevice("Second"));
    EXPECT_TRUE(streamOn("B", 1000ms)) << "the stream is on " << streamSink();
    recorder.join();
    const double first = chirpSecond(onB, onset(onB) + 441);
    EXPECT_GT(first, before - 0.3) << "the track started again, or went back";
    EXPECT_LT(first, before + 1.3) << "the track skipped ahead";
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Playing);

    ASSERT_TRUE(FServer->unloadModule(FSinkB));
    EXPECT_TRUE(streamOn("test", 3000ms)) << "the stream is on " << streamSink();
    EXPECT_TRUE(waitUntil([&] { return lib.OutputDeviceAbsent(); }, 3000ms));
    EXPECT_TRUE(heardOn("test", 1000ms));
    FSinkB = FServer->loadSink("B", "Second");
    ASSERT_GE(FSinkB, 0);
    EXPECT_TRUE(streamOn("B", 4000ms)) << "the stream is on " << streamSink();
    EXPECT_TRUE(waitUntil([&] { return !lib.OutputDeviceAbsent(); }, 3000ms));
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Playing);
}

INSTANTIATE_TEST_SUITE_P(Servers, SdlOutputDevice, ::testing::Values(Server::PulseAudio),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return testing_support::SoundServer::name(info.param);
                         });

// Names no device could have are refused, and change nothing; without a
// device module (a manual output) a name is kept and the list is empty.
struct NameCase {
    const char* what;
    std::string name;
    bool taken;
};
class OutputDeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputDeviceName, IsTakenOrRefused)
{
    SoundLibrary lib(manualOutputFactory());
    ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
    ASSERT_TRUE(lib.SetOutputDevice("before"));
    EXPECT_EQ(lib.SetOutputDevice(GetParam().name), GetParam().taken);
    EXPECT_EQ(lib.GetOutputDevice(), GetParam().taken ? GetParam().name : "before");
    EXPECT_TRUE(lib.OutputDevices().devices.empty());
    EXPECT_FALSE(lib.OutputDeviceAbsent());
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputDeviceName,
    ::testing::Values(NameCase{"Default", "", true},
                      NameCase{"Plain", "alsa_output.usb-0d8c_C-Media-00.analog-stereo", true},
                      NameCase{"Japanese", "\xe3\x83\x98\xe3\x83\x83\xe3\x83\x89\xe3\x83\x9b\xe3\x83\xb3", true},
                      NameCase{"Longest", std::string(kMaxOutputDeviceName, 'a'), true},
                      NameCase{"TenKilobytes", std::string(10240, 'a'), false},
                      NameCase{"LineBreak", "a\nb", false}, NameCase{"Nul", std::string("a\0b", 3), false},
                      NameCase{"Delete", "a\x7f", false}, NameCase{"BadByte", "a\xff", false},
                      NameCase{"CutSequence", "a\xe3\x83", false}, NameCase{"Overlong", "\xc0\xaf", false},
                      NameCase{"Surrogate", "\xed\xa0\x80", false}, NameCase{"C1Control", "\xc2\x85", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.what; });

}  // namespace
