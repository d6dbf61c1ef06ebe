// Internet streams over loopback: time from the open call to the first
// sound heard, against opening the same file from disk in the same run,
// how long a dead or stalled address holds the caller, and what a stream
// costs while it plays.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "HlsFiles.h"
#include "LoopbackServer.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

namespace {

using namespace snd;
using Clock = std::chrono::steady_clock;

testing_support::LoopbackServer& server()
{
    static testing_support::LoopbackServer http = testing_support::LoopbackServer::http();
    return http;
}

// Seconds from the open call until a rendered block holds sound; -1 when
// there was none within 10 s.
double firstSound(SoundLibrary& lib, const std::string& name, bool address)
{
    auto* output = static_cast<ManualOutput*>(lib.output());
    const auto start = Clock::now();
    const uint32_t h = address ? lib.StreamCreateURL(name, 0, SAMPLE_FX) : lib.StreamCreateFile(name, 0, 0, SAMPLE_FX);
    lib.ChannelPlay(h, false);
    double took = -1;
    std::vector<float> block(256 * 2);
    while (h && Clock::now() - start < std::chrono::seconds(10)) {
        output->render(block.data(), 256);
        if (std::any_of(block.begin(), block.end(), [](float s) { return std::fabs(s) > 0.05f; })) {
            took = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    lib.StreamFree(h);
    return took;
}

// x_local: how many times longer than the same file from disk.
void FirstSound(benchmark::State& state, const char* path, const char* file)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    const std::string url = server().url(path);
    double network = 0, local = 0;
    for (auto _ : state) {
        const double t = firstSound(lib, url, true);
        if (t < 0) {
            state.SkipWithError("no sound");
            break;
        }
        state.SetIterationTime(t);
        network += t;
        local += firstSound(lib, testing_support::dataFile(file), false);
    }
    state.counters["x_local"] = local > 0 ? network / local : 0.0;
}

BENCHMARK_CAPTURE(FirstSound, http_mp3, "files/tone.mp3", "tone.mp3")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstSound, http_ogg, "files/tone.ogg", "tone.ogg")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstSound, chunked_mp3, "chunked/tone.mp3", "tone.mp3")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Radio arriving at its own bit rate (about 4.6 kB/s for this file): the
// first sound waits for the probe and a full playback buffer.
BENCHMARK_CAPTURE(FirstSound, live_realtime, "live/tone-noxing.mp3?rate=4600", "tone-noxing.mp3")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same 30 s of tone made by the ffmpeg tool as HLS (MP3 or AAC in
// one-second MPEG-TS segments) and as one plain MP3 file.
testing_support::LoopbackServer& hlsServer()
{
    static testing_support::TempDir folder;
    static testing_support::LoopbackServer http = [] {
        const std::string root = folder.path().string();
        testing_support::HlsTone tone{.seconds = 30, .codec = "libmp3lame"};
        testing_support::writeHlsTone(root, "mp3", tone);
        testing_support::writeTone(root + "/tone.mp3", tone);
        testing_support::writeHlsTone(root, "aac", {.seconds = 30});
        return testing_support::LoopbackServer::http(root);
    }();
    return http;
}

// x_plain: how many times longer than the same sound as one plain MP3 file
// from the same server.
void FirstSoundHls(benchmark::State& state, const char* path)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    double hls = 0, plain = 0;
    for (auto _ : state) {
        const double t = firstSound(lib, hlsServer().url(path), true);
        if (t < 0) {
            state.SkipWithError("no sound");
            break;
        }
        state.SetIterationTime(t);
        hls += t;
        plain += firstSound(lib, hlsServer().url("files/tone.mp3"), true);
    }
    state.counters["x_plain"] = plain > 0 ? hls / plain : 0.0;
}

BENCHMARK_CAPTURE(FirstSoundHls, vod_mp3, "files/mp3.m3u8")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstSoundHls, vod_aac, "files/aac.m3u8")->UseManualTime()->Unit(benchmark::kMillisecond);
// A live playlist: three segments named at first, one more each second.
BENCHMARK_CAPTURE(FirstSoundHls, live_aac, "hlslive/aac.m3u8")->UseManualTime()->Unit(benchmark::kMillisecond);

// How long the open call holds the caller before it gives up, at the
// default settings (5 s to open, 30 s without a byte mid-stream).
void GiveUp(benchmark::State& state, const char* path)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    const std::string url = path[0] == ':' ? std::string("http://127.0.0.1") + path : server().url(path);
    for (auto _ : state) {
        const auto start = Clock::now();
        const uint32_t h = lib.StreamCreateURL(url, 0, SAMPLE_FX);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (h) {
            state.SkipWithError("it opened");
            break;
        }
    }
}

BENCHMARK_CAPTURE(GiveUp, refused, ":9/a.mp3")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiveUp, not_found, "files/missing.mp3")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiveUp, garbage, "garbage?bytes=65536")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GiveUp, stalled_after_headers, "stall")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Share of a core the player takes (download, decoder and output threads)
// while a stream plays in real time on the null output, measured from
// 2.5 s after the start: the tail streams are then past their 2 s of
// sound, in endless zeros or random bytes. What follows the sound must
// cost no more than the sound itself.
void CpuWhilePlaying(benchmark::State& state, const char* path, bool hls = false)
{
    SoundLibrary lib([](Mixer& mixer, uint32_t) { return std::make_unique<NullOutput>(mixer); });
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const uint32_t h = lib.StreamCreateURL((hls ? hlsServer() : server()).url(path), 0, SAMPLE_FX);
        lib.ChannelPlay(h, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const double cpu0 = processCpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        cpu += processCpuSeconds() - cpu0;
        wall += took;
        state.SetIterationTime(took);
        lib.StreamFree(h);
    }
    state.counters["cpu_pct"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}

BENCHMARK_CAPTURE(CpuWhilePlaying, sound, "live/tone-noxing.mp3")->UseManualTime()->Iterations(2);
// A station at 128 kbit/s, without and with song titles in the stream (a
// block every 8192 bytes, a new title every second).
BENCHMARK_CAPTURE(CpuWhilePlaying, radio_128k, "live/tone-noxing.mp3?rate=16000")->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(CpuWhilePlaying, radio_128k_titles,
                  "icy/tone-noxing.mp3?rate=16000&metaint=8192&every=1&titles=4f6e65,54776f,5468726565")
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(CpuWhilePlaying, zeros_after_sound, "tail/tone.mp3?fill=zeros")->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(CpuWhilePlaying, random_after_sound, "tail/tone.mp3?fill=random")->UseManualTime()->Iterations(2);
// The same sound as HLS (MP3 segments, and AAC) and as one plain MP3 file.
BENCHMARK_CAPTURE(CpuWhilePlaying, plain_mp3, "files/tone.mp3", true)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(CpuWhilePlaying, hls_mp3, "files/mp3.m3u8", true)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(CpuWhilePlaying, hls_aac, "files/aac.m3u8", true)->UseManualTime()->Iterations(2);

// The silence a listener hears when the station's server drops the
// connection after 2 s and takes it again after downMs: the longest gap
// between audible blocks, played in real time. The channel's buffer
// covers part of it.
void DropToSoundAgain(benchmark::State& state, int downMs)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    auto* output = static_cast<ManualOutput*>(lib.output());
    static int run = 0;
    double gaps = 0;
    for (auto _ : state) {
        const std::string url = server().url("drop/tone-noxing.mp3?rate=4600&after=2&down="
                                             + std::to_string(downMs / 1000.0) + "&id=bench" + std::to_string(++run));
        const uint32_t h = lib.StreamCreateURL(url, 0, SAMPLE_FX);
        lib.ChannelPlay(h, false);
        std::vector<float> block(441 * 2);
        const auto start = Clock::now();
        auto next = start;
        double lastSound = -1, gap = 0;
        while (Clock::now() - start < std::chrono::seconds(12)) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            output->render(block.data(), 441);
            if (std::any_of(block.begin(), block.end(), [](float s) { return std::fabs(s) > 0.05f; })) {
                const double now = std::chrono::duration<double>(Clock::now() - start).count();
                if (lastSound >= 0)
                    gap = std::max(gap, now - lastSound);
                lastSound = now;
            }
        }
        lib.StreamFree(h);
        state.SetIterationTime(gap);
        gaps += gap;
    }
    state.counters["silence_ms"] = 1000.0 * gaps / double(state.iterations());
}

BENCHMARK_CAPTURE(DropToSoundAgain, server_back_at_once, 0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DropToSoundAgain, server_back_after_2s, 2000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
