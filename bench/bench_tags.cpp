// Tag reading: 100,000 tagged MP3 files (ID3v2.3 title, artist, album,
// track; 1,000 folders of 100) read by the tag reader, against opening and
// reading the first 4 KB of each (the file system's own share); and the
// real window adding the whole folder with titles from tags on and off:
// how long the add takes, how long until every tag has arrived, and the
// longest the event loop was held meanwhile (a 1 ms timer's longest gap).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/output/Output.h"
#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "tags/TrackTags.h"
#include "ui/MainForm.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;
constexpr int kEntries = kFolders * kPerFolder;

// Builds one ID3v2.3 frame: four-character id, the size of what follows the header as four plain
// big-endian bytes, two zero flag bytes, then the body. The body's leading zero byte declares
// Latin-1 text and counts in the size, so "Track title 7" (13 characters) is stored with size 14
// and the frame takes 24 bytes.
std::string frame(const char* id, const std::string& text)
{
    const std::string body = std::string(1, '\0') + text;
    const uint32_t n = uint32_t(body.size());
    return std::string(id, 4) + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + std::string(2, '\0')
           + body;
}

// Puts the ten-byte tag header before the frames. Unlike a frame's size, the tag's size carries
// seven bits per byte, so that no size byte has its top bit set: 200 bytes of frames become 0, 0,
// 1, 72 (128 + 72). The header itself is not counted.
std::string id3v23(const std::string& frames)
{
    const uint32_t n = uint32_t(frames.size());
    return "ID3\x03" + std::string(2, '\0')
           + std::string{char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)} + frames;
}

// The tree, made once for the run: one short MP3 made by ffmpeg, written
// under tags of its own 100,000 times.
class Tree {
public:
    Tree()
    {
        const std::string audio = FDir.file("audio.mp3");
        const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=d=0.2 -ar 8000 -ac 1 "
                                 "-b:a 8k -id3v2_version 0 -write_id3v1 0 "
                                 + audio;
        // Without the encoded audio there is nothing to measure, so a failed ffmpeg run ends the
        // program here.
        if (std::system(make.c_str()) != 0)
            std::abort();
        const std::string bytes = testing_support::readFile(audio);
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = FDir.file("music") + "/Album " + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int t = 0; t < kPerFolder; ++t) {
                const std::string name = folder + "/" + std::to_string(t) + ".mp3";
                // Tags differ from file to file, but artists repeat every 37 folders: folder 38
                // has "Artist 1" again. Track numbers start at 1, so 0.mp3 is track 1.
                const std::string tag =
                    id3v23(frame("TIT2", "Track title " + std::to_string(t)) + frame("TPE1", "Artist " + std::to_string(f % 37))
                           + frame("TALB", "Album " + std::to_string(f)) + frame("TRCK", std::to_string(t + 1)));
                testing_support::writeFile(name, tag + bytes);
                FFiles.push_back(name);
            }
        }
    }
    QString root() const { return QString::fromStdString(FDir.file("music")); }
    QString settings() const { return QString::fromStdString(FDir.file("quavix.ini")); }
    const std::vector<std::string>& files() const { return FFiles; }

private:
    testing_support::TempDir FDir;
    std::vector<std::string> FFiles;
};

// The first call writes all the files and later calls return the same tree. That first call must
// therefore come before a timed loop, or the writing would count as reading time.
Tree& tree()
{
    static Tree t;
    return t;
}

void perFile(benchmark::State& state)
{
    // The library multiplies an iteration-invariant rate by the iterations and divides by the
    // time, so kEntries stands for one pass: passes of 500 ms show as 200,000 files/s.
    state.counters["files/s"] =
        benchmark::Counter(double(kEntries), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenAndReadHeadBaseline(benchmark::State& state)
{
    // Allocated once outside the loop, so the passes pay for the file calls alone.
    std::vector<char> head(4096);
    for (auto _ : state) {
        for (const std::string& file : tree().files()) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::pread(fd, head.data(), head.size(), 0));
            ::close(fd);
        }
    }
    perFile(state);
}

void BM_ReadTrackTags(benchmark::State& state)
{
    int64_t titled = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the check after the loop compares one pass, the last, with
        // kEntries.
        titled = 0;
        for (const std::string& file : tree().files())
            titled += !tags::ReadTrackTags(file).title.empty();
    }
    if (titled != kEntries)
        state.SkipWithError("not every file gave its title");
    perFile(state);
}

// The window, with the settings of the tree.
class Window : public BenchWindow {
public:
    Window() : BenchWindow(tree().settings()) {}
};

// The longest gap between two ticks of a 1 ms timer: the longest the event
// loop was held.
class StallWatch {
public:
    // The clock runs freely and each tick compares its time with the previous tick's. While the
    // event loop is held the timer cannot fire, so a block of 40 ms shows as a gap of about 40 ms
    // at the next tick. Even an idle loop shows about 1 ms, the timer's own interval.
    StallWatch()
    {
        FClock.start();
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
        });
        FTimer.start();
    }
    // Begins a new span without stopping the timer. Moving FLast to now keeps time before the call
    // out of the first gap.
    void restart()
    {
        FLongest = 0;
        FLast = FClock.nsecsElapsed();
    }
    double longestMs() const { return double(FLongest) / 1e6; }

private:
    QElapsedTimer FClock;
    QTimer FTimer;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

// Runs both window benchmarks. Each pass empties the list, drops the root folder on the form, then
// runs the event loop until no tags are pending. The figures are overwritten on each pass, so the
// counters show the last one.
void addFolder(benchmark::State& state, bool tagTitles)
{
    Window window;
    TForm1& form = window.form();
    // Only tagTitles is changed; the other options go back as they were read.
    PlayerOptions options = form.Options();
    options.tagTitles = tagTitles;
    form.SetOptions(options);
    StallWatch watch;
    double addMs = 0;
    double arrivalMs = 0;
    double addStall = 0;
    double arrivalStall = 0;
    for (auto _ : state) {
        // Clearing is left out of the timing. It comes before each pass because the count check at
        // the end expects one folder's worth of entries, not the sum of the passes.
        state.PauseTiming();
        form.btnClearClick();
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        watch.restart();
        form.WMDropFiles({tree().root()});
        addMs = double(clock.nsecsElapsed()) / 1e6;
        // The timer's next tick closes the gap the add ended with.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 5)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        // Read only after the settling loop: a gap is recorded when a tick ends it, so right after
        // the drop the longest hold would still be missing.
        addStall = watch.longestMs();
        watch.restart();
        while (form.tagShelf().Pending() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Counted from the end of the add, so the settling time of at least 5 ms is included: an
        // add of 300 ms with the last tag in at 2300 ms gives 2000.
        arrivalMs = double(clock.nsecsElapsed()) / 1e6 - addMs;
        settle.restart();
        while (settle.elapsed() < 5)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        arrivalStall = watch.longestMs();
    }
    if (form.player().GetCount() != kEntries)
        state.SkipWithError("the folder was not added whole");
    // Neither the tree's file names nor its tag texts contain " - ", so finding it in the last row
    // shows that the line was put together from tags.
    if (tagTitles && form.ListBox->model()->index(kEntries - 1, 0).data().toString().indexOf(QStringLiteral(" - ")) < 0)
        state.SkipWithError("the last line shows no tags");
    state.counters["add ms"] = addMs;
    state.counters["held in add ms"] = addStall;
    state.counters["tags after ms"] = arrivalMs;
    state.counters["held while tags arrive ms"] = arrivalStall;
    // For example, 2000 ms for 100,000 files gives 50,000 files/s.
    if (tagTitles && arrivalMs > 0)
        state.counters["arriving files/s"] = double(kEntries) / (arrivalMs / 1000.0);
}

void BM_AddTaggedFolderTagTitlesOff(benchmark::State& state)
{
    addFolder(state, false);
}

void BM_AddTaggedFolderTagTitlesOn(benchmark::State& state)
{
    addFolder(state, true);
}

}  // namespace

// The fixed iteration counts keep the library from choosing its own, as one pass already covers
// 100,000 files.
BENCHMARK(BM_OpenAndReadHeadBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTrackTags)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddTaggedFolderTagTitlesOff)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddTaggedFolderTagTitlesOn)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform then. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree();  // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
