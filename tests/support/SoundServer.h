#pragma once
// A private sound server with a null sink named "test", whose monitor is
// recorded to hear what a player sent it: PulseAudio, or PipeWire's
// PulseAudio side (with PipeWire, its session manager and a bus of its
// own, as it needs to link streams). While it lives, this process's
// environment points at it (PULSE_SERVER, HOME, and what PipeWire needs);
// the old values come back when it goes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class SoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    // Nothing starts yet; folder holds its sockets and settings.
    SoundServer(Kind kind, std::filesystem::path folder);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    static const char* name(Kind kind);
    // A program this kind needs that is not installed; empty when none.
    std::string missing() const;

    // Starts the whole server and waits until it answers; false, with
    // error() saying why, when it did not.
    bool start();
    // The server the player speaks to killed as a crash would (SIGKILL),
    // the rest of PipeWire left running; restart() brings it back, with
    // its sink, at the same address.
    void kill();
    bool restart();
    // The server stops answering (SIGSTOP), or answers again (SIGCONT).
    void hang(bool stopped);
    bool running() const { return FServer > 0; }
    const std::string& error() const { return FError; }

    // What the sink plays over the next stretch, as stereo float frames at
    // 44.1 kHz; shorter when recording failed.
    std::vector<float> record(std::chrono::milliseconds length) const;
    // The same, a 10 ms piece at a time, until more(what came so far) is
    // false or the limit is reached.
    std::vector<float> recordWhile(const std::function<bool(const std::vector<float>&)>& more,
                                   std::chrono::milliseconds limit) const;
    // The same from another sink's monitor.
    std::vector<float> recordSink(const std::string& sink, std::chrono::milliseconds length) const;

    // pactl with these arguments against the server; what it printed, or
    // nothing when it failed.
    std::optional<std::string> pactl(const std::string& arguments) const;
    // Another null sink; its module's number, or -1.
    int loadSink(const std::string& name, const std::string& description = {}) const;
    bool unloadModule(int module) const;
    // The name of the sink each stream plays on, in the server's order.
    std::vector<std::string> streamSinks() const;

private:
    bool startPulseAudio();
    bool startPipeWire();
    bool startPipeWirePulse();
    bool fail(std::string why);
    std::string recorderSocket() const;
    std::vector<float> recordFrom(const std::string& sink, const std::function<bool(const std::vector<float>&)>& more,
                                  std::chrono::milliseconds limit) const;
    void setForNow(const char* name, const std::string& value);

    const Kind FKind;
    const std::filesystem::path FDir;
    std::string FError;
    pid_t FServer = 0;            // the server the player speaks to
    pid_t FListener = 0;          // keeps PulseAudio's sink at a short latency
    std::vector<pid_t> FHelpers;  // what it needs, stopped after it
    std::vector<std::pair<std::string, std::optional<std::string>>> FSavedEnv;
};

// For test names.
inline void PrintTo(SoundServer::Kind kind, std::ostream* out)
{
    *out << SoundServer::name(kind);
}

// Whether a program is on the search path.
bool onPath(const char* program);

// The root-mean-square level in dBFS of interleaved samples (a full-scale
// sine reads -3.01); -inf for silence.
double levelDb(const std::vector<float>& samples);

}  // namespace testing_support
