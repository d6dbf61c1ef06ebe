// The real device path: a private sound server with a null sink, whose
// monitor is recorded to hear what the player sent it. The server is
// PulseAudio, and PipeWire's PulseAudio side where it is installed (with
// its session manager and a bus of its own, as it needs to link streams).

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

extern char** environ;

using namespace snd;
using namespace std::chrono_literals;
using testing_support::TempDir;

namespace {

bool onPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

enum class Server { PulseAudio, PipeWire };

const char* name(Server server)
{
    return server == Server::PulseAudio ? "PulseAudio" : "PipeWire";
}
void PrintTo(Server server, std::ostream* out)
{
    *out << name(server);
}

class SoundServer : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        if (!onPath("parec"))
            GTEST_SKIP() << "parec is not installed (scripts/setup installs it)";
        setForTest("HOME", FDir.path());
        unsetenv("SDL_AUDIODRIVER");
        if (GetParam() == Server::PulseAudio)
            startPulseAudio();
        else
            startPipeWire();
    }

    void TearDown() override
    {
        if (FServer > 0) {
            kill(FServer, SIGTERM);
            waitpid(FServer, nullptr, 0);
        }
        for (auto it = FHelpers.rbegin(); it != FHelpers.rend(); ++it) {
            if (*it > 0) {
                kill(*it, SIGTERM);
                waitpid(*it, nullptr, 0);
            }
        }
        for (auto it = FSavedEnv.rbegin(); it != FSavedEnv.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

    void startPulseAudio()
    {
        if (!onPath("pulseaudio"))
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
        const std::string socket = FDir.file("native");
        const std::string script = FDir.file("null.pa");
        testing_support::writeFile(script, "load-module module-null-sink sink_name=test rate=44100 channels=2\n"
                                           "load-module module-native-protocol-unix socket="
                                               + socket + " auth-anonymous=1\nset-default-sink test\n");
        setForTest("PULSE_SERVER", "unix:" + socket);
        setForTest("PULSE_RUNTIME_PATH", FDir.path());
        FServer = spawn({"pulseaudio", "-n", "-F", script, "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                         "--log-target=stderr", "--log-level=error"});
        ASSERT_TRUE(appears(socket)) << "the sound server did not start";
    }

    void startPipeWire()
    {
        for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl"}) {
            if (!onPath(program))
                GTEST_SKIP() << program << " is not installed (scripts/setup pipewire installs PipeWire)";
        }
        // The session manager would take the machine's own devices too.
        const std::filesystem::path config = FDir.path() / ".config" / "wireplumber";
        std::filesystem::create_directories(config / "main.lua.d");
        std::filesystem::create_directories(config / "bluetooth.lua.d");
        testing_support::writeFile((config / "main.lua.d" / "51-private.lua").string(),
                                   "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
                                   "libcamera_monitor.enabled = false\n");
        testing_support::writeFile((config / "bluetooth.lua.d" / "51-private.lua").string(),
                                   "bluez_monitor.enabled = false\n");
        setForTest("XDG_RUNTIME_DIR", FDir.path());
        const std::string bus = FDir.file("bus");
        setForTest("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus);
        FHelpers.push_back(
            spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}));
        ASSERT_TRUE(appears(bus)) << "the bus did not start";
        FHelpers.push_back(spawn({"pipewire"}));
        ASSERT_TRUE(appears(FDir.file("pipewire-0"))) << "pipewire did not start";
        FHelpers.push_back(spawn({"wireplumber"}));
        FServer = spawn({"pipewire-pulse"});
        const std::string socket = FDir.file("pulse/native");
        ASSERT_TRUE(appears(socket)) << "pipewire-pulse did not start";
        setForTest("PULSE_SERVER", "unix:" + socket);
        ASSERT_EQ(std::system("pactl load-module module-null-sink sink_name=test rate=44100 channels=2 >/dev/null "
                              "&& pactl set-default-sink test"),
                  0);
    }

    // Started with its output thrown away; 0 when it could not be.
    static pid_t spawn(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "could not start " << args[0];
            return 0;
        }
        return pid;
    }
    static bool appears(const std::string& path)
    {
        struct stat st {};
        for (int i = 0; i < 200 && stat(path.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(25ms);
        return stat(path.c_str(), &st) == 0;
    }
    // Set for this test only.
    void setForTest(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        FSavedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }

    // tone.mp3 (1 kHz at half scale) playing through the library's own device.
    void playTone(SoundLibrary& lib, uint32_t& track)
    {
        ASSERT_TRUE(lib.Init(-1, 44100, 0, nullptr));
        track = lib.StreamCreateFile(testing_support::dataFile("tone.mp3"), 0, 0, 0);
        ASSERT_NE(track, 0u);
        ASSERT_TRUE(lib.ChannelPlay(track, false));
    }

    // What the sink plays over the next stretch, as stereo float frames.
    std::vector<float> record(std::chrono::milliseconds length)
    {
        const int frames = int(44100 * length.count() / 1000);
        FILE* pipe = popen("parec --raw --format=float32le --rate=44100 --channels=2 --latency-msec=20 "
                           "-d test.monitor 2>/dev/null",
                           "r");
        std::vector<float> samples(size_t(frames) * 2);
        const size_t got = pipe ? std::fread(samples.data(), sizeof(float), samples.size(), pipe) : 0;
        if (pipe)
            pclose(pipe);
        samples.resize(got);
        return samples;
    }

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
    pid_t FServer = 0;            // the server the player speaks to
    std::vector<pid_t> FHelpers;  // what it needs, stopped after it
    std::vector<std::pair<std::string, std::optional<std::string>>> FSavedEnv;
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
    kill(FServer, SIGKILL);
    waitpid(FServer, nullptr, 0);
    FServer = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (lib.ChannelIsActive(track) == Activity::Playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lib.ChannelIsActive(track), Activity::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServer, ::testing::Values(Server::PulseAudio, Server::PipeWire),
                         [](const ::testing::TestParamInfo<Server>& info) { return name(info.param); });

}  // namespace
