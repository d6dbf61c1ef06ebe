// Cost of each signal-processing block on one 512-frame block (11.6 ms of
// sound), as a share of that block's playing time; a copy of the block is the
// baseline every figure compares with.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/sound/effects/EffectParams.h"
#include "engine/sound/effects/LoudnessGain.h"
#include "engine/sound/effects/ParamEq.h"
#include "engine/sound/effects/Reverb.h"
#include "engine/sound/mix/Spectrum.h"

namespace {

using namespace snd;

constexpr int kFrames = 512;

std::vector<float> noise(int frames)
{
    std::vector<float> out(2 * static_cast<size_t>(frames));
    uint32_t seed = 1;
    for (float& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    return out;
}

void share(benchmark::State& state)
{
    state.counters["pct_of_block"] =
        benchmark::Counter(double(state.iterations()) * (kFrames * 1.0 / OUTPUT_RATE) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void CopyBlock(benchmark::State& state)
{
    const std::vector<float> source = noise(kFrames);
    std::vector<float> block(source.size());
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), block.size() * sizeof(float));
        benchmark::DoNotOptimize(block.data());
    }
    share(state);
}
BENCHMARK(CopyBlock);

// gain: 0 is a settled flat band, 6 a steady boost, -1 a glide every block.
void ParamEqBlock(benchmark::State& state)
{
    const std::vector<float> source = noise(kFrames);
    std::vector<float> block(source.size());
    ParamEq eq;
    const float gain = static_cast<float>(state.range(0));
    eq.setParams({1000.0f, 18.0f, gain < 0 ? 0.0f : gain});
    bool up = false;
    for (auto _ : state) {
        if (gain < 0)
            eq.setParams({1000.0f, 18.0f, (up = !up) ? 12.0f : -12.0f});
        std::memcpy(block.data(), source.data(), block.size() * sizeof(float));
        eq.process(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    share(state);
}
BENCHMARK(ParamEqBlock)->Arg(0)->Arg(6)->Arg(-1);

// The loudness gain ahead of the bands. gain: 0 is off (the sound passes
// untouched), -8 a steady ReplayGain, 1 a new gain gliding in every block.
void LoudnessGainBlock(benchmark::State& state)
{
    const std::vector<float> source = noise(kFrames);
    std::vector<float> block(source.size());
    LoudnessGain stage;
    const int gain = static_cast<int>(state.range(0));
    bool up = false;
    for (auto _ : state) {
        const float db = gain == 1 ? ((up = !up) ? -8.0f : 2.0f) : float(gain);
        std::memcpy(block.data(), source.data(), block.size() * sizeof(float));
        stage.process(block.data(), kFrames, dbToGain(db));
        benchmark::DoNotOptimize(block.data());
    }
    share(state);
}
BENCHMARK(LoudnessGainBlock)->Arg(0)->Arg(-8)->Arg(1);

// mix: 0 dB is on, -96 dB off.
void ReverbBlock(benchmark::State& state)
{
    const std::vector<float> source = noise(kFrames);
    std::vector<float> block(source.size());
    Reverb reverb;
    reverb.setParams({0.0f, static_cast<float>(state.range(0)), 1200.0f, 0.1f});
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), block.size() * sizeof(float));
        reverb.process(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    share(state);
}
BENCHMARK(ReverbBlock)->Arg(0)->Arg(-96);

// The reverb's tail dying away on silence, where denormals would show.
void ReverbTailOnSilence(benchmark::State& state)
{
    Reverb reverb;
    reverb.setParams({0.0f, 0.0f, 3000.0f, 0.999f});
    std::vector<float> block = noise(kFrames);
    reverb.process(block.data(), kFrames);
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.0f);
        reverb.process(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    share(state);
}
BENCHMARK(ReverbTailOnSilence);

void SpectrumOf1024Frames(benchmark::State& state)
{
    const std::vector<float> source = noise(Spectrum::kFrames);
    Spectrum spectrum;
    float out[Spectrum::kBins];
    for (auto _ : state) {
        spectrum.compute(source.data(), out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(SpectrumOf1024Frames);

void PeakLevelOf20ms(benchmark::State& state)
{
    const std::vector<float> source = noise(882);
    for (auto _ : state)
        benchmark::DoNotOptimize(Spectrum::peakLevel(source.data(), 882));
}
BENCHMARK(PeakLevelOf20ms);

}  // namespace

BENCHMARK_MAIN();
