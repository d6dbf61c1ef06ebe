// One tick of the meter panel while music plays: a spectrum frame and two
// VU needle moves, each drawn into its off-screen image. The spectra and
// levels are those of a real module played through the engine, 50 ms apart.
// Figures are shares of the 0.2 ms goal and of the 50 ms tick.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/AudioEngine.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/output/Output.h"
#include "visual/AnalogMeter.h"
#include "visual/GaugePaintBox.h"
#include "visual/NamedColors.h"
#include "visual/SpectrumDisplay.h"

namespace {

constexpr double kGoalSeconds = 0.0002;
constexpr double kTickSeconds = 0.050;

struct Reading {
    std::array<float, TSpectrumDisplay::kValues> spectrum;
    float left;
    float right;
};

// What the VU timer reads on each tick while the module plays.
std::vector<Reading> record()
{
    snd::SoundLibrary library(snd::manualOutputFactory());
    TAudioEngine engine(nullptr, &library);
    engine.Play(QStringLiteral(QUAVIX_TEST_DATA "/tune.xm"));
    auto* output = static_cast<snd::ManualOutput*>(library.output());
    std::vector<Reading> readings;
    for (int tick = 0; tick < 60 && engine.State == TAudioEngine::kStatePlaying; ++tick) {
        for (int i = 0; i < 5; ++i) {
            output->render(441);
            engine.CheckTrackEnd();
        }
        Reading r{};
        int right = 0;
        int left = 0;
        engine.GetLevel(right, left);
        engine.GetFFTData(r.spectrum.data());
        r.left = float(left);
        r.right = float(right);
        readings.push_back(r);
    }
    return readings;
}

// The meter panel as the window builds it, shown offscreen.
class Panel {
public:
    Panel()
    {
        host.resize(257, 42);
        left = vu(0);
        right = vu(64);
        box = new TGaugePaintBox(&host);
        box->move(130, 0);
        spectrum = std::make_unique<TSpectrumDisplay>(*box);
        spectrum->CreateBasicImage();
        host.show();
        QApplication::processEvents();
    }

    void tick(const Reading& r)
    {
        spectrum->DisplayFFTBand(r.spectrum.data());
        left->SetValue(r.left);
        right->SetValue(r.right);
    }

    QWidget host;
    TAnalogMeter* left;
    TAnalogMeter* right;
    TGaugePaintBox* box;
    std::unique_ptr<TSpectrumDisplay> spectrum;

private:
    TAnalogMeter* vu(int x)
    {
        auto* m = new TAnalogMeter(&host);
        m->SetCaption(QStringLiteral("VU"));
        m->SetMax(32768);
        m->SetAngularRange(90);
        m->SetTickCount(10);
        m->SetLowZone(13);
        m->SetHighZone(91);
        m->SetLowZoneColor(named_color::Green);
        m->SetOKZoneColor(named_color::Navy);
        m->SetShowValue(false);
        m->SetColor(QColor(0, 221, 0));
        m->setGeometry(x, 0, 65, 50);
        return m;
    }
};

const std::vector<Reading>& readings()
{
    static const std::vector<Reading> r = record();
    return r;
}

void shares(benchmark::State& state)
{
    using benchmark::Counter;
    // Time per iteration as a percentage of each period.
    state.counters["pct_of_goal"] =
        Counter(double(state.iterations()) * kGoalSeconds / 100.0, Counter::kIsRate | Counter::kInvert);
    state.counters["pct_of_tick"] =
        Counter(double(state.iterations()) * kTickSeconds / 100.0, Counter::kIsRate | Counter::kInvert);
}

void SpectrumFrame(benchmark::State& state)
{
    Panel panel;
    const auto& r = readings();
    size_t i = 0;
    for (auto _ : state)
        panel.spectrum->DisplayFFTBand(r[i++ % r.size()].spectrum.data());
    shares(state);
}
BENCHMARK(SpectrumFrame)->Unit(benchmark::kMicrosecond);

// Two needle moves; every reading differs from the one before.
void TwoNeedles(benchmark::State& state)
{
    Panel panel;
    const auto& r = readings();
    size_t i = 0;
    for (auto _ : state) {
        const Reading& x = r[i++ % r.size()];
        panel.left->SetValue(x.left + float(i % 2));
        panel.right->SetValue(x.right + float(i % 2));
    }
    shares(state);
}
BENCHMARK(TwoNeedles)->Unit(benchmark::kMicrosecond);

// A whole tick; repainted, with the window system's repaint of the three
// widgets too.
void VuTick(benchmark::State& state, bool repainted)
{
    Panel panel;
    const auto& r = readings();
    size_t i = 0;
    for (auto _ : state) {
        Reading x = r[i++ % r.size()];
        x.left += float(i % 2);
        x.right += float(i % 2);
        panel.tick(x);
        if (repainted)
            QApplication::processEvents();
    }
    shares(state);
}
BENCHMARK_CAPTURE(VuTick, drawn, false)->Name("VuTick")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VuTick, repainted, true)->Name("VuTickRepainted")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (readings().size() < 20) {
        std::fprintf(stderr, "bench_visual: the module did not play\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
