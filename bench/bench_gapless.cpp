// What following at the exact frame costs: opening the next track ahead
// (on the window's thread, where the end watch does it) against the open
// the window's tick made at the track change anyway; taking the follower
// up against that open; and the CPU of playing across a seam against
// playing on within one track. Ratios against baselines of the same run.

#include <benchmark/benchmark.h>

#include <chrono>

#include <QCoreApplication>
#include <sys/resource.h>

#include "TestFiles.h"
#include "engine/AudioEngine.h"
#include "engine/sound/SoundLibrary.h"

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Rig {
    snd::SoundLibrary lib{snd::manualOutputFactory(4096)};
    TAudioEngine engine{nullptr, &lib};
    QString next;
    bool once = false;  // the list ends after the next track
    Rig()
    {
        engine.FollowingName = [this] { return next; };
    }
    void render(int ms)
    {
        auto* out = static_cast<snd::ManualOutput*>(lib.output());
        for (int t = 0; t < ms; t += 10) {
            out->render(441);
            engine.CheckTrackEnd();
            if (engine.State == TAudioEngine::kStateEnded && !next.isEmpty()) {
                engine.Play(next);
                if (once)
                    next.clear();
            }
        }
    }
};

const QString kTone = QString::fromStdString(testing_support::dataFile("tone.mp3"));       // 2 s
const QString kOther = QString::fromStdString(testing_support::dataFile("tone-vbr.mp3"));  // 2 s

// The window's thread: the end watch's look that opens the next track and
// links it, against Play of the same file as the tick makes it without.
void PrimeOnTheWindowThread(benchmark::State& state)
{
    double prime = 0, open = 0;
    for (auto _ : state) {
        Rig rig;
        rig.engine.Play(kTone);
        rig.render(20);
        rig.next = kOther;
        double t = now();
        rig.engine.CheckTrackEnd();  // opens and links kOther
        prime += now() - t;
        rig.next.clear();
        rig.engine.Stop();
        t = now();
        rig.engine.Play(kOther);
        open += now() - t;
    }
    state.counters["prime_ms"] = 1000 * prime / double(state.iterations());
    state.counters["play_open_ms"] = 1000 * open / double(state.iterations());
    state.counters["prime_per_open"] = prime / open;
}

// The window's thread at the track change: Play of the primed name (taking
// up the channel that plays) against Play that opens the file.
void SwitchOnTheWindowThread(benchmark::State& state)
{
    double adopt = 0, open = 0;
    for (auto _ : state) {
        Rig rig;
        rig.next = kOther;
        rig.engine.Play(kTone);
        while (rig.engine.State != TAudioEngine::kStateEnded)
            static_cast<snd::ManualOutput*>(rig.lib.output())->render(441), rig.engine.CheckTrackEnd();
        double t = now();
        rig.engine.Play(kOther);
        adopt += now() - t;
        rig.next.clear();
        rig.engine.Stop();
        t = now();
        rig.engine.Play(kOther);
        open += now() - t;
    }
    state.counters["switch_ms"] = 1000 * adopt / double(state.iterations());
    state.counters["play_open_ms"] = 1000 * open / double(state.iterations());
    state.counters["switch_per_open"] = adopt / open;
}

// CPU of every thread over 3 s of sound: within one track (a 2 s track
// played, then 1 s of the next after a plain open) against across a seam
// (the next opened ahead, decoding ahead, followed at the frame).
void CpuAcrossTheSeam(benchmark::State& state)
{
    double plain = 0, seamless = 0;
    for (auto _ : state) {
        {
            Rig rig;
            rig.engine.Play(kTone);
            const double c = processCpuSeconds();
            rig.render(2000);
            rig.engine.Play(kOther);
            rig.render(1000);
            plain += processCpuSeconds() - c;
        }
        {
            Rig rig;
            rig.next = kOther;
            rig.once = true;
            rig.engine.Play(kTone);
            const double c = processCpuSeconds();
            rig.render(3000);
            seamless += processCpuSeconds() - c;
        }
    }
    state.counters["plain_cpu_ms"] = 1000 * plain / double(state.iterations());
    state.counters["gapless_cpu_ms"] = 1000 * seamless / double(state.iterations());
    state.counters["gapless_per_plain"] = seamless / plain;
}

}  // namespace

BENCHMARK(PrimeOnTheWindowThread)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchOnTheWindowThread)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CpuAcrossTheSeam)->Iterations(60)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
