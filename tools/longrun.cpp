// The long run: the real window (offscreen) with the null output, playing a
// list of a few hundred short tracks of every local format, with a failing
// entry every so often (damaged files, dead servers, absurd headers, a
// 10 MB line), on and on for the given time. Every few seconds it
// notes the process's resident memory, heap, descriptors and threads, and
// how long the event loop was held; at the end it prints the figures of
// each pass through the list and whether anything grew after the first.
//
//   longrun [--mode local|radio] [--minutes M] [--folder DIR] [--csv FILE]
//           [--parts files,streams,commands,dialogs,adds]
//
// The radio mode is RadioSoak.h's. Exits 1 when the list stopped moving, or
// descriptors or threads grew (in the radio mode, or memory).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CdImage.h"
#include "EventLoopWatch.h"
#include "LoopbackServer.h"
#include "ProcessFigures.h"
#include "RadioSoak.h"
#include "RawServer.h"
#include "TestFiles.h"
#include "app/AllocatorSettings.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFixtureCopies = 3;
constexpr int kWavs = 210;
constexpr int kFailEvery = 10;
constexpr int kSampleMs = 5000;
constexpr int kStuckMs = 30000;

const char* const kFixtures[] = {"tone.mp1",        "tone.mp2",          "tone.mp3",    "tone.mpga", "tone-vbr.mp3",
                                 "tone-noxing.mp3", "tone-22k-mono.mp3", "markers.mp3", "tone.ogg",  "markers.ogg",
                                 "tone.wma",        "tune.mod",          "tune.s3m",    "tune.it",   "tune.xm",
                                 "tune.mtm",        "tune.umx"};

// Bytes of zeros after the sound, as an unfinished download leaves a file;
// sparse, so they take no room.
void padWithZeros(const fs::path& file, uint64_t zeros)
{
    fs::resize_file(file, fs::file_size(file) + zeros);
}

// A WAV header claiming a rate and channel count no sound has, then a
// little data (at 1 Hz, 8 bytes of 16-bit stereo are two seconds).
std::string absurdWav(uint32_t rate, uint16_t channels, uint32_t data)
{
    std::string w = "RIFF";
    auto u32 = [&w](uint32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&w](uint16_t v) { w.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + data);
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(uint16_t(channels * 2));
    u16(16);
    w += "data";
    u32(data);
    w.append(data, '\x11');
    return w;
}

struct Servers {
    testing_support::RawServer silent;
    testing_support::RawServer notFound{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
};

struct TrackSet {
    std::vector<std::string> entries;  // in list order
    int failing = 0;
    std::string cue;
};

// Writes the tracks into folder and returns them in a mixed order, a
// failing one every kFailEvery entries.
TrackSet makeTracks(const fs::path& folder, const Servers& servers)
{
    using namespace testing_support;
    fs::create_directories(folder / "cd");
    std::vector<std::string> good;
    for (int copy = 0; copy < kFixtureCopies; ++copy) {
        for (const char* name : kFixtures) {
            const fs::path to = folder / (std::to_string(copy) + "-" + name);
            fs::copy_file(dataFile(name), to, fs::copy_options::overwrite_existing);
            good.push_back(to.string());
        }
    }
    std::mt19937 random(2024);
    const int rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000};
    const int bits[] = {8, 16, 24, 32, 32};
    for (int i = 0; i < kWavs; ++i) {
        const int rate = rates[i % 7];
        const int channels = 1 + i % 2;
        const int depth = bits[(i / 2) % 5];
        const bool isFloat = (i / 2) % 5 == 4;
        const double seconds = 0.25 + 0.05 * (i % 5);
        const fs::path to = folder / ("wav" + std::to_string(i) + ".wav");
        writeWav(to.string(), sine(200.0 + 10.0 * i, seconds, rate, channels, 0.5), rate, channels, depth, isFloat);
        good.push_back(to.string());
    }
    // Sound followed by what is not sound: zeros of an unfinished download,
    // random bytes after an mp3.
    for (const char* name : {"tone.mp3", "tone.wav"}) {
        const fs::path to = folder / (std::string("padded-") + name);
        if (std::string(name) == "tone.wav")
            writeWav(to.string(), sine(440.0, 0.5, 44100, 2, 0.5), 44100, 2);
        else
            fs::copy_file(dataFile(name), to, fs::copy_options::overwrite_existing);
        padWithZeros(to, uint64_t(512) << 20);
        good.push_back(to.string());
    }
    {
        std::string bytes = readFile(dataFile("tone.mp3"));
        std::string tail(256 * 1024, '\0');
        for (char& c : tail)
            c = char(random());
        writeFile((folder / "random-tail.mp3").string(), bytes + tail);
        good.push_back((folder / "random-tail.mp3").string());
    }
    TrackSet set;
    set.cue = writeCdImage((folder / "cd").string(), {{440.0, 0.5, 38}, {660.0, 0.5, 38}, {880.0, 0.5, 38}});
    for (int copy = 0; copy < 3; ++copy)
        for (int track = 1; track <= 3; ++track)
            good.push_back(cdaPath((folder / "cd").string(), track));
    std::shuffle(good.begin(), good.end(), random);

    // Files that are there but hold no sound, a track the disc does not
    // have, and an address that refuses the connection.
    std::vector<std::string> bad;
    for (const char* name : {"random.mp3", "not-audio.ogg", "empty.mp3", "truncated.mp3"}) {
        const fs::path to = folder / (std::string("bad-") + name);
        fs::copy_file(dataFile(name), to, fs::copy_options::overwrite_existing);
        bad.push_back(to.string());
    }
    writeFile((folder / "bad-mp3-inside.wma").string(), readFile(dataFile("tone.mp3")));
    bad.push_back((folder / "bad-mp3-inside.wma").string());
    writeFile((folder / "cd" / "Track07.cda").string(), cdaRecord(7, 0, 38));
    bad.push_back((folder / "cd" / "Track07.cda").string());
    bad.push_back("http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/radio.mp3");
    // Servers that never answer or answer 404, headers no sound has, and an
    // address ten megabytes long.
    bad.push_back(servers.silent.url("live"));
    bad.push_back(servers.notFound.url("live"));
    writeFile((folder / "one-hertz.wav").string(), absurdWav(1, 2, 8));
    bad.push_back((folder / "one-hertz.wav").string());
    writeFile((folder / "many-channels.wav").string(), absurdWav(44100, 65535, 48 * 1024));
    bad.push_back((folder / "many-channels.wav").string());
    bad.push_back("http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/"
                  + std::string(10 << 20, 'a'));

    for (size_t i = 0, b = 0; i < good.size(); ++i) {
        if (i % kFailEvery == kFailEvery - 1) {
            set.entries.push_back(bad[b++ % bad.size()]);
            ++set.failing;
        }
        set.entries.push_back(good[i]);
    }
    return set;
}

struct Sample {
    double seconds;
    int pass;
    int index;
    ProcessFigures figures;
    double longestGapMs;
};

struct Args {
    std::string mode = "local";
    std::string parts;
    double minutes = 10;
    fs::path folder;
    std::string csv;
};

Args parse(int argc, char** argv)
{
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--mode")
            a.mode = argv[i + 1];
        else if (key == "--parts")
            a.parts = argv[i + 1];
        else if (key == "--minutes")
            a.minutes = std::atof(argv[i + 1]);
        else if (key == "--folder")
            a.folder = argv[i + 1];
        else if (key == "--csv")
            a.csv = argv[i + 1];
    }
    return a;
}

// The offscreen platform says so at every dialog; the rest is heard.
QtMessageHandler qtMessages = nullptr;
void quietSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (qtMessages)
        qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv)
{
    SetUpAllocator();  // as the player's own main() does
    qtMessages = qInstallMessageHandler(quietSizeHints);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Args args = parse(argc, argv);
    std::optional<testing_support::TempDir> temp;
    if (args.folder.empty()) {
        temp.emplace();
        args.folder = temp->path();
    }
    QApplication app(argc, argv);
    if (args.mode == "radio") {
        RadioSoakOptions radio;
        radio.minutes = args.minutes;
        radio.folder = args.folder;
        radio.csv = args.csv;
        if (!args.parts.empty())
            radio.parts = args.parts;
        return runRadioSoak(radio);
    }
    if (args.mode != "local") {
        std::fprintf(stderr, "longrun: no mode %s (local or radio)\n", args.mode.c_str());
        return 2;
    }

    const Servers servers;
    const TrackSet tracks = makeTracks(args.folder / "tracks", servers);
    const fs::path list = args.folder / "list.m3u";
    {
        std::ofstream out(list);
        out << "#EXTM3U\n";
        for (const std::string& e : tracks.entries)
            out << e << "\n";
    }
    std::printf("longrun: %zu entries (%d failing), %.1f minutes\n", tracks.entries.size(), tracks.failing,
                args.minutes);

    snd::SoundLibrary library([](snd::Mixer& mixer, uint32_t) { return std::make_unique<snd::NullOutput>(mixer); });
    library.SetConfigString(snd::CONFIG_CD_DEVICE, tracks.cue);
    TFormOptions options;
    options.settingsFile = QString::fromStdString((args.folder / "quavix.ini").string());
    options.exeFolder = QString::fromStdString(args.folder.string()) + QLatin1Char('/');
    options.arguments << QString::fromStdString(list.string());
    options.library = &library;

    EventLoopWatch watch;
    std::vector<Sample> samples;
    std::vector<Sample> passEnds;
    QElapsedTimer clock;
    clock.start();
    int pass = 0;
    int lastIndex = -1;
    int started = 0;
    qint64 lastMove = 0;
    bool stuck = false;
    double longestGap = 0;
    double gapSinceSample = 0;

    TForm1 form(options);
    form.show();
    TAudioObject& player = form.player();

    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] {
        const int index = player.CurrentIndex;
        if (index != lastIndex) {
            if (lastIndex >= 0 && index < lastIndex) {
                ++pass;
                passEnds.push_back({clock.elapsed() / 1000.0, pass, index, ProcessFigures::now(), gapSinceSample});
            }
            lastIndex = index;
            ++started;
            lastMove = clock.elapsed();
        } else if (clock.elapsed() - lastMove > kStuckMs) {
            std::printf("longrun: stuck at entry %d (%s)\n", index,
                        player.GetTrackFile(index).toLocal8Bit().constData());
            stuck = true;
            app.quit();
        }
    });
    follow.start(20);

    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const double gap = watch.longestGapMs();
        watch.reset();
        longestGap = std::max(longestGap, gap);
        gapSinceSample = gap;
        samples.push_back({clock.elapsed() / 1000.0, pass, player.CurrentIndex, ProcessFigures::now(), gap});
        if (clock.elapsed() >= qint64(args.minutes * 60000))
            app.quit();
    });
    sample.start(kSampleMs);

    // Start-up (the list read with its 10 MB line, the first track opened)
    // is reported apart from what the window meets while the list plays.
    double startUpGap = 0;
    QTimer::singleShot(0, [&] {
        startUpGap = double(clock.elapsed());
        watch.reset();
    });
    const ProcessFigures before = ProcessFigures::now();
    app.exec();
    const ProcessFigures after = ProcessFigures::now();

    if (!args.csv.empty()) {
        std::ofstream out(args.csv);
        out << "seconds,pass,index,rss_kb,heap_kb,fds,threads,longest_gap_ms\n";
        for (const Sample& s : samples)
            out << s.seconds << ',' << s.pass << ',' << s.index << ',' << s.figures.rssKb << ',' << s.figures.heapKb
                << ',' << s.figures.fds << ',' << s.figures.threads << ',' << s.longestGapMs << '\n';
    }

    std::printf("longrun: %.1f s, %d tracks started, %d passes completed\n", clock.elapsed() / 1000.0, started, pass);
    std::printf("at start:  rss %lld kB, heap %lld kB, fds %d, threads %d\n", (long long)before.rssKb,
                (long long)before.heapKb, before.fds, before.threads);
    for (const Sample& p : passEnds)
        std::printf("pass %d ended at %6.1f s: rss %lld kB, heap %lld kB, fds %d, threads %d\n", p.pass, p.seconds,
                    (long long)p.figures.rssKb, (long long)p.figures.heapKb, p.figures.fds, p.figures.threads);
    std::printf("at end:    rss %lld kB, heap %lld kB, fds %d, threads %d\n", (long long)after.rssKb,
                (long long)after.heapKb, after.fds, after.threads);
    int64_t maxRss = 0;
    int maxFds = 0;
    int maxThreads = 0;
    for (const Sample& s : samples) {
        maxRss = std::max(maxRss, s.figures.rssKb);
        maxFds = std::max(maxFds, s.figures.fds);
        maxThreads = std::max(maxThreads, s.figures.threads);
    }
    std::printf("largest:   rss %lld kB, fds %d, threads %d; event loop held at most %.0f ms while the list "
                "played (%.0f ms at start-up)\n",
                (long long)maxRss, maxFds, maxThreads, longestGap, startUpGap);

    bool grew = false;
    if (passEnds.size() >= 2) {
        const ProcessFigures& first = passEnds.front().figures;
        const ProcessFigures& last = passEnds.back().figures;
        grew = last.fds > first.fds || last.threads > first.threads;
        std::printf("after the first pass: rss %+lld kB, heap %+lld kB, fds %+d, threads %+d\n",
                    (long long)(last.rssKb - first.rssKb), (long long)(last.heapKb - first.heapKb),
                    last.fds - first.fds, last.threads - first.threads);
    }
    if (stuck || grew) {
        std::printf("longrun: FAILED (%s)\n", stuck ? "the list stopped moving" : "descriptors or threads grew");
        return 1;
    }
    std::printf("longrun: ok\n");
    return 0;
}
