// Adding a generated tree of 100,000 files in 1,000 folders through the
// window's add path (progress dialog shown, finder, AddFiles, RefreshList),
// against a bare walk of the same tree by the finder alone; and the list box
// with 100,000 entries: RefreshList against measuring every title exactly,
// and painting the visible lines.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QListView>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BenchWindow.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/output/Output.h"
#include "playlist/AudioObject.h"
#include "search/FindF.h"
#include "search/FolderListing.h"
#include "ui/MainForm.h"

namespace {

constexpr int kArtists = 10;
constexpr int kAlbumsPerArtist = 100;
constexpr int kTracksPerAlbum = 100;
constexpr int kEntries = 100000;

// The tree, made once for the run: artist/album/NN - title.mp3, empty files.
class Tree {
public:
    Tree()
    {
        for (int a = 0; a < kArtists; ++a) {
            for (int b = 0; b < kAlbumsPerArtist; ++b) {
                const std::string album =
                    FDir.path().string() + "/Artist " + std::to_string(a) + "/Album " + std::to_string(b);
                std::filesystem::create_directories(album);
                for (int t = 0; t < kTracksPerAlbum; ++t) {
                    const std::string name =
                        album + "/" + std::to_string(t) + " - Track title " + std::to_string(t) + ".mp3";
                    ::close(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                }
            }
        }
        testing_support::writeFile(FDir.file("cover.mp3"), "");
    }
    QString root() const { return QString::fromStdString(FDir.path().string()); }
    QString settings() const { return QString::fromStdString(FDir.file("quavix.ini")); }

private:
    testing_support::TempDir FDir;
};

Tree& tree()
{
    static Tree t;
    return t;
}

// The window, with the settings of the tree.
class Window : public BenchWindow {
public:
    Window() : BenchWindow(tree().settings()) {}
};

void BM_BareWalk(benchmark::State& state)
{
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(tree().root());
    int64_t found = 0;
    finder.OnFind = [&found](TFindFile&, const TFindData&, const QString&, bool&) { ++found; };
    for (auto _ : state) {
        found = 0;
        finder.Run();
    }
    state.counters["entries"] = double(found);
    state.counters["per entry"] =
        benchmark::Counter(double(found), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One pass of the event loop with nothing to do: the finder makes one for
// every entry each of its loops receives, the progress dialog one more.
void BM_EventPump(benchmark::State& state)
{
    Window window;  // a window shown, its timers running, as during a search
    for (auto _ : state)
        QCoreApplication::processEvents();
}

// Listing and reading the details of every entry, without the finder's
// loops, tests and event pumps: the file system's own share.
void BM_ListingOnly(benchmark::State& state)
{
    QStringList folders{tree().root()};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree().root().toStdString()))
        if (entry.is_directory())
            folders << QString::fromStdString(entry.path().string());
    int64_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        for (const QString& folder : folders) {
            TFolderListing listing(folder + QStringLiteral("/*.*"));
            TFindData data;
            while (listing.next(data))
                ++entries;
        }
    }
    state.counters["entries"] = double(entries);
}

void addTree(benchmark::State& state, bool throughOpenDialog)
{
    Window window;
    TForm1& form = window.form();
    const QString chosen = tree().root() + QStringLiteral("/cover.mp3");
    for (auto _ : state) {
        state.PauseTiming();
        form.btnClearClick();
        state.ResumeTiming();
        if (throughOpenDialog) {
            QMetaObject::invokeMethod(
                qApp,
                [chosen] {
                    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                        dialog->selectFile(chosen);
                        static_cast<QDialog*>(dialog)->accept();
                    }
                },
                Qt::QueuedConnection);
            form.myFolderOpen();
        } else {
            form.WMDropFiles({tree().root()});
        }
    }
    if (form.player().GetCount() != kEntries + 1)  // the folders themselves are no tracks
        state.SkipWithError("the tree was not added whole");
    state.counters["entries"] = form.player().GetCount();
}

void BM_AddTreeThroughFolderOpen(benchmark::State& state)
{
    addTree(state, true);
}

void BM_AddTreeThroughDrop(benchmark::State& state)
{
    addTree(state, false);
}

void fill(TForm1& form)
{
    TPlaylist& list = *form.player().Playlist;
    list.Clear();
    for (int i = 0; i < kEntries; ++i)
        list.Add(QStringLiteral("/music/Artist %1/Album/%2.mp3").arg(i % 97).arg(i),
                 QStringLiteral("%1 - Some Artist Name - Track title number %2").arg(i % 97).arg(i));
}

void BM_ExactWidthOfEveryTitle(benchmark::State& state)
{
    Window window;
    fill(window.form());
    const QFontMetrics metrics(window.form().ListBox->font());
    const QStringList& titles = window.form().player().Playlist->Titles;
    for (auto _ : state) {
        int widest = 0;
        for (const QString& title : titles)
            widest = std::max(widest, metrics.horizontalAdvance(title));
        benchmark::DoNotOptimize(widest);
    }
}

void BM_RefreshList(benchmark::State& state)
{
    Window window;
    fill(window.form());
    for (auto _ : state) {
        window.form().RefreshList();
        QApplication::processEvents();  // the view lays itself out
    }
}

void BM_PaintVisibleLines(benchmark::State& state)
{
    Window window;
    fill(window.form());
    window.form().RefreshList();
    QListView* list = window.form().ListBox;
    list->scrollTo(list->model()->index(kEntries / 2, 0));
    QApplication::processEvents();
    for (auto _ : state)
        list->viewport()->repaint();
    state.counters["lines"] = double(list->viewport()->height()) / 12.0;
}

}  // namespace

BENCHMARK(BM_EventPump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListingOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddTreeThroughFolderOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddTreeThroughDrop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExactWidthOfEveryTitle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RefreshList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintVisibleLines)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree();  // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
