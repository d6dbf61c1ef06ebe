// Load and save of large playlists naming real files. A baseline measured in
// the same run (reading and decoding the PLS file and finding its lines) gives
// the ratio: what the playlist code adds to reading the file at all.

#include <benchmark/benchmark.h>

#include <QString>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/TextFile.h"
#include "playlist/PlayListClass.h"
#include "playlist/ShuffleOrder.h"

namespace {

constexpr int kEntries = 100000;

// One folder of real (empty) track files and the two playlists naming them,
// made once for every benchmark of the run.
class Fixture {
public:
    Fixture()
    {
        FRoot = std::filesystem::temp_directory_path() / "quavix-bench-playlist";
        std::filesystem::remove_all(FRoot);
        std::filesystem::create_directories(FRoot / "tracks");
        std::ofstream pls(FRoot / "big.pls", std::ios::binary);
        std::ofstream m3u(FRoot / "big.m3u", std::ios::binary);
        std::ofstream otherCase(FRoot / "other-case.m3u", std::ios::binary);
        pls << "[playlist]\n";
        m3u << "#EXTM3U\n";
        otherCase << "#EXTM3U\n";
        for (int i = 1; i <= kEntries; ++i) {
            const std::string name = "tracks/track " + std::to_string(i) + ".mp3";
            std::ofstream(FRoot / name).flush();
            pls << "File" << i << '=' << name << "\nTitle" << i << "=Artist - Track " << i << "\nLength" << i << "="
                << 180 + i % 120 << '\n';
            m3u << "#EXTINF:" << 180 + i % 120 << ",Artist - Track " << i << '\n' << name << '\n';
            // As a list made where letter case does not count may name them.
            otherCase << "Tracks\\Track " << i << ".MP3\n";
        }
        pls << "NumberOfEntries=" << kEntries << "\nVersion=2\n";
    }
    ~Fixture() { std::filesystem::remove_all(FRoot); }
    QString path(const char* name) const { return QString::fromStdString((FRoot / name).string()); }

private:
    std::filesystem::path FRoot;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadAndSplitBaseline(benchmark::State& state)
{
    const QString pls = fixture().path("big.pls");
    for (auto _ : state) {
        QString text;
        ReadTextFile(pls, text);
        benchmark::DoNotOptimize(SplitLineViews(text));
    }
}

void BM_LoadPLS(benchmark::State& state)
{
    const QString pls = fixture().path("big.pls");
    for (auto _ : state) {
        TPlaylist list;
        list.LoadPLS(pls);
        if (list.Count() != kEntries)
            state.SkipWithError("entries lost");
    }
}

void BM_LoadM3U(benchmark::State& state)
{
    const QString m3u = fixture().path("big.m3u");
    for (auto _ : state) {
        TPlaylist list;
        list.LoadM3U(m3u);
        if (list.Count() != kEntries)
            state.SkipWithError("entries lost");
    }
}

// Every entry names its folder and file in another letter case.
void BM_LoadM3UOtherCase(benchmark::State& state)
{
    const QString m3u = fixture().path("other-case.m3u");
    for (auto _ : state) {
        TPlaylist list;
        list.LoadM3U(m3u);
        if (list.Count() != kEntries)
            state.SkipWithError("entries lost");
    }
}

void BM_SavePLS(benchmark::State& state)
{
    TPlaylist list;
    list.LoadPLS(fixture().path("big.pls"));
    const QString out = fixture().path("saved.pls");
    for (auto _ : state)
        list.SavePLS(out);
}

}  // namespace

// What shuffle adds to a list that large: its entries joining the round
// at once (set against BM_LoadPLS), one delete with what was played
// remembered in full, and one step.
void BM_ShuffleAppend(benchmark::State& state)
{
    for (auto _ : state) {
        ShuffleOrder order(1);
        order.Reset(0, -1);
        order.Appended(kEntries);
        benchmark::DoNotOptimize(order.Following());
    }
}

void BM_ShuffleDelete(benchmark::State& state)
{
    ShuffleOrder order(1);
    order.Reset(kEntries, -1);
    for (int i = 0; i < ShuffleOrder::kMaxHistory; ++i)
        order.Advance();
    for (auto _ : state) {
        order.Removed(kEntries / 2);
        state.PauseTiming();
        order.Inserted(kEntries / 2);
        state.ResumeTiming();
    }
}

void BM_ShuffleAdvance(benchmark::State& state)
{
    ShuffleOrder order(1);
    order.Reset(kEntries, -1);
    for (auto _ : state)
        benchmark::DoNotOptimize(order.Advance());
}

BENCHMARK(BM_ReadAndSplitBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPLS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadM3U)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadM3UOtherCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePLS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffleAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffleDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShuffleAdvance);
BENCHMARK_MAIN();
