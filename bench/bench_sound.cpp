// Decoding with the whole effect chain, in multiples of real time on one
// core, the cost of one output period with every effect on, and opening.

#include <benchmark/benchmark.h>

#include <filesystem>

#include <sys/resource.h>

#include "EveryEffect.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

namespace {

using namespace snd;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Steady playing: one open channel played over and over. CPU time of every
// thread of the process counts (the decoder runs on its own), so the figure
// is what one core does.
void DecodeWithEffects(benchmark::State& state, const char* file, bool music)
{
    const std::string path = testing_support::dataFile(file);
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    auto* output = static_cast<ManualOutput*>(lib.output());
    std::vector<float> block(4096 * 2);
    const uint32_t h = music ? lib.MusicLoad(path, 0, 0, SAMPLE_FX, 0) : lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
    testing_support::attachEveryEffect(lib, h);
    double audioSeconds = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        lib.ChannelPlay(h, true);
        int64_t frames = 0;
        while (lib.ChannelIsActive(h) == Activity::Playing) {
            output->render(block.data(), 4096);
            frames += 4096;
        }
        state.SetIterationTime(processCpuSeconds() - cpu0);
        audioSeconds += double(frames) / OUTPUT_RATE;
    }
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

// Opening a file: probing, the length scan of MPEG audio, the first frame.
void OpenFile(benchmark::State& state, const char* file, bool music)
{
    const std::string path = testing_support::dataFile(file);
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    for (auto _ : state) {
        const uint32_t h =
            music ? lib.MusicLoad(path, 0, 0, SAMPLE_FX, 0) : lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
        music ? lib.MusicFree(h) : lib.StreamFree(h);
    }
}

// Opening a file followed by 2 GB of zeros, as an unfinished download
// leaves it (sparse, so it takes no room): the open runs on the window's
// thread, and must take no longer than without the zeros.
void OpenPadded(benchmark::State& state, const char* name)
{
    testing_support::TempDir dir;
    const std::string path = dir.file(name);
    if (std::string(name).ends_with(".wav"))
        testing_support::writeWav(path, testing_support::sine(1000, 2.0, OUTPUT_RATE, 2, 0.5), OUTPUT_RATE, 2);
    else
        testing_support::writeFile(path, testing_support::readFile(testing_support::dataFile(name)));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + (uintmax_t(2) << 30));
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    for (auto _ : state) {
        const uint32_t h = lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
        if (!h) {
            state.SkipWithError("did not open");
            break;
        }
        lib.StreamFree(h);
    }
}

BENCHMARK_CAPTURE(OpenFile, mp3, "tone.mp3", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenFile, ogg, "tone.ogg", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenFile, xm, "tune.xm", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenPadded, mp3_2GB_zeros, "tone.mp3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenPadded, wav_2GB_zeros, "tone.wav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpenPadded, ogg_2GB_zeros, "tone.ogg")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(DecodeWithEffects, mp3, "tone.mp3", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, mp3_vbr, "tone-vbr.mp3", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, mp3_22k_mono, "tone-22k-mono.mp3", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, mp3_48k, "tone-48k.mp3", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, mp2, "tone.mp2", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, mp1, "tone.mp1", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, ogg, "tone.ogg", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, ogg_48k, "tone-48k.ogg", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, ogg_22k_mono, "tone-22k-mono.ogg", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, wma, "tone.wma", false)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, xm, "tune.xm", true)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeWithEffects, it, "tune.it", true)->UseManualTime()->MinTime(2.0);

// One output period (1024 frames, 23.2 ms) of a playing channel with every
// effect on, its decoder keeping ahead as it does when playing.
void OutputPeriod(benchmark::State& state)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("noise.wav");
    std::vector<float> samples(size_t(OUTPUT_RATE) * 2 * 20);
    uint32_t seed = 1;
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    testing_support::writeWav(path, samples, OUTPUT_RATE, 2);
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    lib.SetConfig(CONFIG_BUFFER, 2000);
    auto* output = static_cast<ManualOutput*>(lib.output());
    std::vector<float> block(1024 * 2);
    uint32_t h = 0;
    for (auto _ : state) {
        if (h == 0 || lib.ChannelIsActive(h) != Activity::Playing) {
            state.PauseTiming();
            lib.StreamFree(h);
            h = lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
            testing_support::attachEveryEffect(lib, h);
            lib.ChannelPlay(h, false);
            output->render(block.data(), 1024);
            state.ResumeTiming();
        }
        output->render(block.data(), 1024);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["pct_of_period"] = benchmark::Counter(double(state.iterations()) * (1024.0 / OUTPUT_RATE) / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(OutputPeriod)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
