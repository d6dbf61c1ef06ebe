/*
 * Runs a private PulseAudio or PipeWire for tests, with a null sink named test whose monitor gives
 * back what a player sent it. start() points the environment at the given folder and launches the
 * programs in the order they depend on each other, waiting for their sockets. Recording and
 * control go through parec and pactl on recorderSocket(). The destructor stops the programs and
 * then puts the environment back, so the object must outlive the players that use it.
 */
#include "SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "TestFiles.h"

extern char** environ;

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// Started with its output thrown away; 0 when it could not be.
pid_t spawn(std::vector<std::string> args)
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
    return rc == 0 ? pid : 0;
}

// Ends one child and waits until it is gone, so nothing is left to reap. The check on pid matters:
// 0 stands for a program that did not start, and kill with 0 would signal the test's whole process
// group.
void end(pid_t pid, int signal)
{
    if (pid > 0) {
        ::kill(pid, signal);
        waitpid(pid, nullptr, 0);
    }
}

// A socket someone listens on: a killed server leaves its socket's file
// behind, so the file alone says nothing.
bool answers(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The path must fit with its closing zero byte, hence >= and the + 1 in the copy below.
    if (name.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    // 400 tries 25 ms apart give the server about ten seconds to come up.
    for (int i = 0; i < 400; ++i) {
        // Each try takes a new socket, as one whose connect failed cannot be relied on for
        // another.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

}  // namespace

bool onPath(const char* program)
{
    // The shell looks the name up, and the name goes in unquoted, so it has to be a plain program
    // name.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

double levelDb(const std::vector<float>& samples)
{
    // The level is that of the mean square: samples all at 0.1 have a mean of 0.01, which is -20
    // dB. Silence gives minus infinity through the logarithm; an empty recording gets the same
    // value without dividing by zero.
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * double(s);
    return samples.empty() ? -INFINITY : 10.0 * std::log10(sum / double(samples.size()));
}

SoundServer::SoundServer(Kind kind, std::filesystem::path folder) : FKind(kind), FDir(std::move(folder)) {}

SoundServer::~SoundServer()
{
    end(FServer, SIGTERM);
    end(FListener, SIGTERM);
    // Helpers go in the reverse of their starting order, so the bus, started first, ends last.
    for (auto it = FHelpers.rbegin(); it != FHelpers.rend(); ++it)
        end(*it, SIGTERM);
    // Undone from the newest entry back, so a name saved more than once ends with its oldest
    // value.
    for (auto it = FSavedEnv.rbegin(); it != FSavedEnv.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

const char* SoundServer::name(Kind kind)
{
    return kind == Kind::PulseAudio ? "PulseAudio" : "PipeWire";
}

std::string SoundServer::missing() const
{
    // parec is needed for both kinds, since all recording goes through it.
    std::vector<const char*> programs{"parec"};
    if (FKind == Kind::PulseAudio)
        programs.push_back("pulseaudio");
    else
        programs.insert(programs.end(), {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl"});
    for (const char* program : programs) {
        if (!onPath(program))
            return program;
    }
    return {};
}

bool SoundServer::fail(std::string why)
{
    FError = std::move(why);
    return false;
}

void SoundServer::setForNow(const char* name, const std::string& value)
{
    const char* old = std::getenv(name);
    // The old value is copied before setenv, which may make the pointer from getenv invalid. An
    // unset variable is kept as nullopt, apart from an empty one, so that it can be unset again.
    FSavedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
}

bool SoundServer::start()
{
    std::error_code made;
    std::filesystem::create_directories(FDir, made);
    // The environment has to be set before anything is spawned, because each child gets a copy of
    // it at its start.
    setForNow("HOME", FDir.string());
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    FSavedEnv.emplace_back("SDL_AUDIODRIVER", driver ? std::optional<std::string>(driver) : std::nullopt);
    // SDL takes its audio driver from this variable when it is set, so a value from outside could
    // lead it past the server. It was saved by hand above because setForNow can only set.
    unsetenv("SDL_AUDIODRIVER");
    if (FKind == Kind::PipeWire)
        return startPipeWire();
    setForNow("PULSE_SERVER", "unix:" + (FDir / "native").string());
    setForNow("PULSE_RUNTIME_PATH", FDir.string());
    // Room for many sinks, each of which takes a few of the server's
    // files: by default it keeps itself to 256, some sixty sinks.
    setForNow("XDG_CONFIG_HOME", (FDir / ".config").string());
    std::filesystem::create_directories(FDir / ".config" / "pulse", made);
    // Written before the launch, since the server reads it as it starts.
    writeFile((FDir / ".config" / "pulse" / "daemon.conf").string(), "rlimit-nofile = 8192\n");
    return startPulseAudio();
}

void SoundServer::kill()
{
    // SIGKILL gives the server no chance to say goodbye to its clients, as in a crash. The pids
    // are then set to 0 so that the destructor does not signal a number the system may have given
    // to another process.
    end(FServer, SIGKILL);
    FServer = 0;
    end(FListener, SIGTERM);
    FListener = 0;
}

void SoundServer::hang(bool stopped)
{
    // A stopped process keeps its sockets open but answers nothing, which to a client looks like a
    // hung server. Let it run again before the object goes: SIGTERM stays pending on a stopped
    // process, and end() waits for its exit.
    if (FServer > 0)
        ::kill(FServer, stopped ? SIGSTOP : SIGCONT);
}

bool SoundServer::restart()
{
    kill();
    // The environment stays as start() left it. With PipeWire the bus, pipewire and wireplumber
    // keep running and just the PulseAudio side is replaced.
    return FKind == Kind::PulseAudio ? startPulseAudio() : startPipeWirePulse();
}

// A null sink that nobody asks for a short latency renders two seconds at
// a time, so what a player sends it in its first two seconds, or after
// its last recorder left, is heard only up to two seconds late. A listener
// keeps asking, from before the player's socket opens: sound reaches the
// monitor at once, as it reaches a real sink.
bool SoundServer::startPulseAudio()
{
    const std::filesystem::path socket = FDir / "native";
    const std::string script = (FDir / "null.pa").string();
    // This opens the recorder's socket alone; the player's socket comes at the end, once the sink
    // is known to run.
    writeFile(script, "load-module module-null-sink sink_name=test rate=44100 channels=2\n"
                      "load-module module-native-protocol-unix socket="
                          + recorderSocket() + " auth-anonymous=1\nset-default-sink test\n");
    // -n leaves out the default script, so the sink and socket come from ours, and an idle time of
    // -1 keeps the server from ending when nobody is connected.
    FServer = spawn({"pulseaudio", "-n", "-F", script, "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                     "--log-target=stderr", "--log-level=error"});
    if (FServer == 0 || !answers(recorderSocket()))
        return fail("the sound server did not start");
    FListener =
        spawn({"parec", "--server=unix:" + recorderSocket(), "--raw", "--latency-msec=20", "-d", "test.monitor"});
    // Reading 10 ms, 882 samples, blocks until the monitor delivers sound; an empty result means
    // the recorder ended without any.
    if (FListener == 0 || record(10ms).empty())
        return fail("the sound server's sink did not start");
    const std::string open = "pactl --server=unix:" + recorderSocket()
                             + " load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()
                             + " >/dev/null";
    // Opening this socket last means that no player can connect before the listener is at work.
    if (std::system(open.c_str()) != 0 || !answers(socket))
        return fail("the sound server did not open its socket");
    return true;
}

std::string SoundServer::recorderSocket() const
{
    // PulseAudio has a socket for recorders apart from the player's, so recording works before the
    // player's is open. PipeWire has one socket for both.
    return (FDir / (FKind == Kind::PulseAudio ? "record" : "pulse/native")).string();
}

bool SoundServer::startPipeWire()
{
    // The session manager would take the machine's own devices too.
    const std::filesystem::path config = FDir / ".config" / "wireplumber";
    std::filesystem::create_directories(config / "main.lua.d");
    std::filesystem::create_directories(config / "bluetooth.lua.d");
    writeFile((config / "main.lua.d" / "51-private.lua").string(),
              "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
              "libcamera_monitor.enabled = false\n");
    writeFile((config / "bluetooth.lua.d" / "51-private.lua").string(), "bluez_monitor.enabled = false\n");
    // PipeWire and its PulseAudio side make their sockets under this folder, which is where the
    // checks below look for them.
    setForNow("XDG_RUNTIME_DIR", FDir.string());
    const std::filesystem::path bus = FDir / "bus";
    setForNow("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string());
    // Each program needs the ones before it: the session manager connects to pipewire, so that has
    // to answer first.
    FHelpers.push_back(
        spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus.string()}));
    if (!answers(bus))
        return fail("the bus did not start");
    FHelpers.push_back(spawn({"pipewire"}));
    if (!answers(FDir / "pipewire-0"))
        return fail("pipewire did not start");
    // No socket is waited for here, as none of wireplumber's own is used.
    FHelpers.push_back(spawn({"wireplumber"}));
    if (!startPipeWirePulse())
        return false;
    setForNow("PULSE_SERVER", "unix:" + (FDir / "pulse" / "native").string());
    return true;
}

// The sink is the PulseAudio side's own module: it goes with it, and is
// made again with it.
bool SoundServer::startPipeWirePulse()
{
    FServer = spawn({"pipewire-pulse"});
    if (FServer == 0 || !answers(FDir / "pulse" / "native"))
        return fail("pipewire-pulse did not start");
    // pactl gets no server name and finds the socket through XDG_RUNTIME_DIR at the first start,
    // when PULSE_SERVER has not yet been set here. The && makes a failure of either command count.
    if (std::system("pactl load-module module-null-sink sink_name=test rate=44100 channels=2 >/dev/null "
                    "&& pactl set-default-sink test")
        != 0)
        return fail("pipewire-pulse made no sink");
    return true;
}

std::vector<float> SoundServer::record(std::chrono::milliseconds length) const
{
    // The condition is always true, so the recording ends at its length, or earlier if the
    // recorder stops.
    return recordWhile([](const std::vector<float>&) { return true; }, length);
}

std::vector<float> SoundServer::recordWhile(const std::function<bool(const std::vector<float>&)>& more,
                                            std::chrono::milliseconds limit) const
{
    return recordFrom("test", more, limit);
}

std::vector<float> SoundServer::recordSink(const std::string& sink, std::chrono::milliseconds length) const
{
    return recordFrom(sink, [](const std::vector<float>&) { return true; }, length);
}

std::optional<std::string> SoundServer::pactl(const std::string& arguments) const
{
    // LC_ALL=C keeps the output in one language for the callers that parse it. The arguments pass
    // through the shell as they are, so any quoting is up to the caller.
    const std::string command = "LC_ALL=C pactl --server=unix:" + recorderSocket() + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    // Output of a command that failed is dropped; an empty string therefore means success with
    // nothing printed.
    if (pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

int SoundServer::loadSink(const std::string& name, const std::string& description) const
{
    std::string arguments = "load-module module-null-sink rate=44100 channels=2 sink_name=" + name;
    if (!description.empty())
        arguments += " sink_properties=device.description=" + description;
    const auto out = pactl(arguments);
    // pactl prints the new module's index, the number unloadModule takes; -1 stands for a failure.
    return out && !out->empty() ? std::atoi(out->c_str()) : -1;
}

bool SoundServer::unloadModule(int module) const
{
    return pactl("unload-module " + std::to_string(module)).has_value();
}

std::vector<std::string> SoundServer::streamSinks() const
{
    // "index name ..." of every sink, then "index sink ..." of every stream.
    std::vector<std::pair<std::string, std::string>> sinks;
    std::vector<std::string> on;
    // Hands on the first two tab-separated fields of each line: from "3", "test" and further
    // fields it passes "3" and "test". Lines with fewer than two tabs are skipped, and a last line
    // without a newline still counts.
    const auto words = [](const std::string& text, auto each) {
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            const size_t tab = line.find('\t');
            const size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
            if (tab2 != std::string::npos)
                each(line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1));
            at = end + 1;
        }
    };
    // Sinks are listed first because a stream names its sink by index. With sink 3 called test, a
    // stream line "7", "3" adds "test" to the result.
    if (const auto out = pactl("list short sinks"))
        words(*out, [&](const std::string& index, const std::string& name) { sinks.emplace_back(index, name); });
    if (const auto out = pactl("list short sink-inputs")) {
        words(*out, [&](const std::string&, const std::string& sink) {
            const auto it = std::find_if(sinks.begin(), sinks.end(), [&](const auto& s) { return s.first == sink; });
            // A sink missing from the first list, such as one made between the two calls, shows as
            // its index, "#3".
            on.push_back(it == sinks.end() ? "#" + sink : it->second);
        });
    }
    return on;
}

std::vector<float> SoundServer::recordFrom(const std::string& sink,
                                           const std::function<bool(const std::vector<float>&)>& more,
                                           std::chrono::milliseconds limit) const
{
    // Ten milliseconds: 441 frames of two channels, 882 samples. This is how often the condition
    // is asked.
    constexpr size_t kPiece = 441 * 2;
    // Multiplying before dividing keeps short lengths exact: 250 ms is 11025 frames, or 22050
    // samples. The limit counts sound received, not time passed, so a server that stalls makes the
    // read below wait.
    const size_t wanted = size_t(44100 * limit.count() / 1000) * 2;
    const std::string command = "parec --server=unix:" + recorderSocket()
                                + " --raw --format=float32le --rate=44100 --channels=2 --latency-msec=20 "
                                  "-d "
                                + sink + ".monitor 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<float> samples;
    if (!pipe)
        return samples;
    samples.reserve(wanted);
    while (samples.size() < wanted) {
        const size_t at = samples.size();
        // Grown by one piece for fread to fill, then cut back to what came, so no made-up zeros
        // stay at the end.
        samples.resize(std::min(wanted, at + kPiece));
        const size_t got = std::fread(samples.data() + at, sizeof(float), samples.size() - at, pipe);
        samples.resize(at + got);
        // Nothing read means the recorder ended, as when the server was killed. The condition sees
        // the whole recording so far, and the piece that makes it false is kept.
        if (got == 0 || !more(samples))
            break;
    }
    // Closing the pipe makes the recorder's next write fail, which ends it; pclose waits for that.
    pclose(pipe);
    return samples;
}

}  // namespace testing_support
