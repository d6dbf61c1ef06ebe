/*
 * Runs the player's main form unattended for a set number of minutes and judges whether it got
 * stuck or kept growing. runRadioSoak starts a local HTTP server, has makeSoak lay out the files,
 * streams and list file, and opens the form on that list. Timers on the GUI thread then do the
 * work: one samples the process and ends the run, others send bus commands, open dialogs and
 * rebuild the list. Once the event loop returns, the samples after a settling time are compared
 * with each other, and a failed check makes the result 1.
 */
#include "RadioSoak.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "EventLoopWatch.h"
#include "HlsFiles.h"
#include "LoopbackServer.h"
#include "PrivateBus.h"
#include "ProcessFigures.h"
#include "TestFiles.h"
#include "app/MprisService.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSampleMs = 5000;
constexpr int kCommandMs = 3000;
constexpr int kDialogMs = 8000;
constexpr int kDialogOpenMs = 600;
constexpr int kRoundMs = 60000;
constexpr double kSettleMinutes = 5;
// The station drops its listeners every three minutes: its bytes a second,
// and so many bytes to a connection.
constexpr int kStationRate = 4600;
constexpr int kStationBytes = kStationRate * 180;
// Each live stream runs ten minutes from its first request; the list takes
// a fresh one every eight.
constexpr double kLiveSeconds = 600;
constexpr int kLiveEveryMinutes = 8;

const char* const kLocalFormats[] = {"tone.mp1", "tone.mp2", "tone.mp3", "tone-vbr.mp3", "tone.ogg", "tone.wma",
                                     "tune.mod", "tune.s3m", "tune.it",  "tune.xm",      "tune.mtm", "tune.umx"};

bool hasPart(const std::string& parts, const char* part)
{
    // Commas at both ends make this a whole-word match: "files,adds" becomes ",files,adds,", in
    // which "adds" is found but "add" is not. A blank after a comma would keep a part from being
    // found.
    const std::string list = "," + parts + ",";
    return list.find("," + std::string(part) + ",") != std::string::npos;
}

// One row of the record. longestGapMs covers only the time since the sample before, because the
// watch is reset at each one.
struct Sample {
    double seconds;
    int index;
    ProcessFigures figures;
    double longestGapMs;
};

// Least-squares slope of resident memory over the samples from `from`
// seconds on, in MB an hour.
double rssGrowthMbPerHour(const std::vector<Sample>& samples, double from)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.seconds < from)
            continue;
        // Hours and megabytes here make the slope come out in MB an hour without a later
        // conversion.
        const double x = s.seconds / 3600.0;
        const double y = double(s.figures.rssKb) / 1024.0;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // With 100, 110 and 120 MB at 0, 1 and 2 hours, d is 3 * 5 - 3 * 3 = 6 and the slope (3 * 350
    // - 3 * 330) / 6 = 10. Fewer than three samples, or samples all at one time, give 0 instead of
    // a division by zero.
    const double d = n * sxx - sx * sx;
    return n < 3 || d <= 0 ? 0.0 : (n * sxy - sx * sy) / d;
}

// The desktop media interface as a desktop uses it: the player's service
// on a bus of its own, and commands and property reads sent to it from
// another connection, never waiting for the answers.
class BusCommands {
public:
    explicit BusCommands(TForm1& form) : FServiceBus(connect()), FService(form, FServiceBus) {}
    // This drops only the connection's name. FServiceBus still refers to the connection, so it
    // stays usable until FService, destroyed before it, is gone.
    ~BusCommands() { QDBusConnection::disconnectFromBus(QStringLiteral("soak-service")); }
    bool registered() const { return FService.Registered(); }

    void send(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(FService.ServiceName(), kPath, interface, method);
        message.setArguments(arguments);
        // The send is queued and returns at once. The service lives on this same thread, so a call
        // that blocked for the answer would hold up the very loop that has to give it.
        FBus.connection().send(message);
    }
    void get(const char* property)
    {
        send(kProperties, QStringLiteral("Get"), {kPlayer, QString::fromLatin1(property)});
    }
    void set(const char* property, const QVariant& value)
    {
        // The Set call of the properties interface takes a D-Bus variant, so the value is wrapped;
        // a bare double would give the message a different signature.
        send(kProperties, QStringLiteral("Set"),
             {kPlayer, QString::fromLatin1(property), QVariant::fromValue(QDBusVariant(value))});
    }

    inline static const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
    inline static const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
    inline static const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

private:
    QDBusConnection connect() { return QDBusConnection::connectToBus(FBus.address(), QStringLiteral("soak-service")); }

    // The order matters: connect() reads the address of FBus while FServiceBus is being built, and
    // FService needs that connection in turn.
    PrivateBus FBus;
    QDBusConnection FServiceBus;
    MprisService FService;
};

// A random command, as media keys, a sound menu and scripts send them.
void randomCommand(BusCommands& bus, std::mt19937& random, const QStringList& uris, bool opens)
{
    const QString player = BusCommands::kPlayer;
    // Without opens the remainder stops at 11 and the default branch, OpenUri, is not reached.
    // Next has two of the numbers, so it comes up twice as often as any other command.
    switch (random() % (opens ? 13 : 12)) {
    case 0:
    case 1:
        return bus.send(player, QStringLiteral("Next"));
    case 2:
        return bus.send(player, QStringLiteral("Previous"));
    case 3:
        return bus.send(player, QStringLiteral("PlayPause"));
    case 4:
        return bus.send(player, QStringLiteral("Play"));
    case 5:
        return bus.send(player, QStringLiteral("Pause"));
    case 6:
        return bus.send(player, QStringLiteral("Stop"));
    case 7:
        // The offset runs from -8 to 11 seconds, in microseconds. The cast comes before the
        // subtraction because the generator's numbers are unsigned: a draw of 3 must give -5, not
        // a huge value.
        return bus.send(player, QStringLiteral("Seek"), {qlonglong(int(random() % 20) - 8) * 1000000});
    case 8:
        return bus.set("Volume", double(random() % 101) / 100.0);
    case 9:
        return bus.get("Metadata");
    case 10:
        return bus.get("Position");
    case 11:
        return bus.send(BusCommands::kProperties, QStringLiteral("GetAll"), {player});
    default:
        // uris must not be empty, or this is a remainder by zero; runRadioSoak puts in the station
        // link when it has nothing else.
        return bus.send(player, QStringLiteral("OpenUri"), {uris[int(random() % uris.size())]});
    }
}

struct Soak {
    fs::path tracks;   // local files of every format
    fs::path addable;  // a folder added each round
    fs::path list;     // the list file, rewritten each round
    std::vector<std::string> local;
    std::vector<std::string> streams;  // all but the live stream
    // Zero also stands for live streams that could not be made, and writeList then lists none.
    int liveStreams = 0;
};

// The name must match the one makeSoak gives to writeHlsTone, "live" and the number.
std::string liveUrl(const testing_support::LoopbackServer& server, int k)
{
    return server.url("hlslive/live" + std::to_string(k) + ".m3u8");
}

void writeList(const Soak& soak, const testing_support::LoopbackServer& server, int live, bool withStreams)
{
    std::vector<std::string> streams = soak.streams;
    // The number is held to the last stream made, so a round that comes late repeats that one
    // instead of naming a missing playlist.
    if (withStreams && soak.liveStreams > 0)
        streams.push_back(liveUrl(server, std::min(live, soak.liveStreams - 1)));
    std::ofstream out(soak.list);
    out << "#EXTM3U\n";
    // Streams spread among the files.
    const size_t gap = streams.empty() ? 0 : std::max<size_t>(1, soak.local.size() / streams.size());
    // With 20 files and 3 streams the gap is 6, so streams go before files 0, 6 and 12.
    size_t s = 0;
    for (size_t i = 0; i < soak.local.size(); ++i) {
        if (gap && i % gap == 0 && s < streams.size() && withStreams)
            out << streams[s++] << "\n";
        out << soak.local[i] << "\n";
    }
    // Takes the streams the loop had no room for, which is all of them when there are no local
    // files.
    for (; withStreams && s < streams.size(); ++s)
        out << streams[s] << "\n";
}

Soak makeSoak(const fs::path& folder, const fs::path& served, const testing_support::LoopbackServer& server,
              const RadioSoakOptions& options)
{
    using namespace testing_support;
    Soak soak;
    soak.tracks = folder / "tracks";
    soak.addable = folder / "addable";
    soak.list = folder / "list.m3u";
    fs::create_directories(soak.tracks);
    fs::create_directories(soak.addable);
    if (hasPart(options.parts, "files")) {
        for (const char* name : kLocalFormats) {
            const fs::path to = soak.tracks / name;
            fs::copy_file(dataFile(name), to, fs::copy_options::overwrite_existing);
            soak.local.push_back(to.string());
        }
        for (int i = 0; i < 8; ++i) {
            // Odd and even files differ in rate and in the 1 or 2 passed with it, so the format
            // changes from each of these files to the next.
            const int rate = i % 2 ? 44100 : 22050;
            const fs::path to = soak.tracks / ("tone" + std::to_string(i) + ".wav");
            writeWav(to.string(), sine(300.0 + 40.0 * i, 2.0, rate, 1 + i % 2, 0.4), rate, 1 + i % 2);
            soak.local.push_back(to.string());
        }
    }
    for (int i = 0; i < 4; ++i)
        writeWav((soak.addable / ("added" + std::to_string(i) + ".wav")).string(),
                 sine(500.0 + 50.0 * i, 1.0, 44100, 2, 0.4), 44100, 2);

    fs::copy_file(dataFile("tone-noxing.mp3"), served / "tone-noxing.mp3", fs::copy_options::overwrite_existing);
    if (hasPart(options.parts, "streams")) {
        const std::string station =
            "icy/tone-noxing.mp3?rate=" + std::to_string(kStationRate)
            + "&metaint=8192&every=20&titles=4f6e65,54776f,5468726565&limit=" + std::to_string(kStationBytes);
        soak.streams.push_back(server.url(station));
        soak.streams.push_back(server.url("files/gone.mp3"));  // 404
        // This playlist is not in the list itself; it is the link dropped on the window each
        // round. The station address already has a query, so the name is added with an ampersand.
        writeFile((served / "station.pls").string(),
                  "[playlist]\nFile1=" + server.url(station + "&name=4c696e6b") + "\nNumberOfEntries=1\n");
        // The live streams, one for each eight minutes of the run.
        const bool rebuilt = hasPart(options.parts, "adds");
        // A rebuilt list moves on to a new stream every eight minutes: 60 minutes give 60 / 8 + 1
        // = 8 streams, live0 to live7. A list that is never rebuilt keeps its one stream, which is
        // therefore made a minute longer than the run.
        soak.liveStreams = rebuilt ? int(options.minutes) / kLiveEveryMinutes + 1 : 1;
        HlsTone tone;
        tone.seconds = rebuilt ? kLiveSeconds : std::max(kLiveSeconds, options.minutes * 60 + 60);
        for (int k = 0; k < soak.liveStreams; ++k) {
            tone.hz = 400.0 + 50.0 * k;
            if (!writeHlsTone(served.string(), "live" + std::to_string(k), tone)) {
                std::printf("longrun: could not make the live stream (is ffmpeg there?)\n");
                // Forgets the streams already made as well, so the run goes on with no live stream
                // in its list.
                soak.liveStreams = 0;
                break;
            }
        }
    }
    writeList(soak, server, 0, hasPart(options.parts, "streams"));
    return soak;
}

}  // namespace

int runRadioSoak(const RadioSoakOptions& options)
{
    const bool streams = hasPart(options.parts, "streams");
    const bool commands = hasPart(options.parts, "commands");
    const bool dialogs = hasPart(options.parts, "dialogs");
    const bool adds = hasPart(options.parts, "adds");

    const fs::path served = options.folder / "served";
    fs::create_directories(served);
    // Declared ahead of the form, so it is destroyed after it and still answers while the form
    // shuts down.
    const auto server = testing_support::LoopbackServer::http(served.string());
    if (!server.running()) {
        std::printf("longrun: the test server did not start\n");
        return 1;
    }
    const Soak soak = makeSoak(options.folder, served, server, options);
    const std::string stationLink = server.url("files/station.pls");
    std::printf("longrun radio: %zu local files, %zu streams and %d live, parts %s, %.1f minutes\n", soak.local.size(),
                soak.streams.size(), soak.liveStreams, options.parts.c_str(), options.minutes);
    std::fflush(stdout);
    // The dialogs open where the files are.
    QDir::setCurrent(QString::fromStdString(soak.tracks.string()));

    // The form is given this object's address through its options, so the library is declared
    // first and outlives it.
    snd::SoundLibrary library([](snd::Mixer& mixer, uint32_t) { return std::make_unique<snd::NullOutput>(mixer); });
    TFormOptions formOptions;
    formOptions.settingsFile = QString::fromStdString((options.folder / "quavix.ini").string());
    formOptions.exeFolder = QString::fromStdString(options.folder.string()) + QLatin1Char('/');
    formOptions.arguments << QString::fromStdString(soak.list.string());
    formOptions.library = &library;

    TForm1 form(formOptions);
    form.show();
    TAudioObject& player = form.player();
    BusCommands bus(form);
    if (commands && !bus.registered())
        std::printf("longrun: the media interface is not on its bus; no commands\n");

    QStringList uris;
    for (const std::string& s : soak.local)
        uris << QUrl::fromLocalFile(QString::fromStdString(s)).toString();
    for (const std::string& s : soak.streams)
        uris << QString::fromStdString(s);
    if (uris.isEmpty())
        uris << QString::fromStdString(stationLink);

    EventLoopWatch watch;
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    // A fixed seed repeats the same draws in every run, though what they meet in the player still
    // depends on timing.
    std::mt19937 random(75);
    // No entry has this index, so the first one seen counts as a move too; that is why fewer than
    // two moves means stuck.
    int lastIndex = -1;
    int moves = 0;
    int sent = 0;
    int dialogsShown = 0;
    int rounds = 0;
    double longestGap = 0;
    bool inDialog = false;

    // Written as it goes, so a run still going can be read.
    std::ofstream csv;
    if (!options.csv.empty()) {
        csv.open(options.csv);
        csv << "seconds,index,rss_kb,heap_kb,kept_kb,fds,threads,longest_gap_ms,anon_kb" << std::endl;
    }
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const double gap = watch.longestGapMs();
        // Reset right after reading, so that one long stall is charged to a single sample and not
        // to all later ones.
        watch.reset();
        longestGap = std::max(longestGap, gap);
        samples.push_back({clock.elapsed() / 1000.0, player.CurrentIndex, ProcessFigures::now(), gap});
        const Sample& s = samples.back();
        if (csv.is_open())
            csv << s.seconds << ',' << s.index << ',' << s.figures.rssKb << ',' << s.figures.heapKb << ','
                << s.figures.keptKb << ',' << s.figures.fds << ',' << s.figures.threads << ',' << s.longestGapMs << ','
                << s.figures.anonKb << std::endl;
        // The end is checked only here, after the sample is stored, so the run can go past its
        // time by about one sampling period.
        if (clock.elapsed() >= qint64(options.minutes * 60000))
            QApplication::quit();
    });
    sample.start(kSampleMs);

    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] {
        // The index is polled, so two changes within 100 ms count as one move, or as none if it
        // comes back.
        if (player.CurrentIndex != lastIndex) {
            lastIndex = player.CurrentIndex;
            ++moves;
        }
    });
    follow.start(100);

    QTimer command;
    QObject::connect(&command, &QTimer::timeout, [&] {
        // A stopped player is started again now and then, as a listener would.
        if (player.State == TAudioEngine::kStateStopped && random() % 3 == 0)
            bus.send(BusCommands::kPlayer, QStringLiteral("Play"));
        else
            randomCommand(bus, random, uris, adds);
        ++sent;
    });
    if (commands && bus.registered())
        command.start(kCommandMs);

    // Each dialog is closed as a user who changed their mind closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // A modal dialog runs its own event loop, in which this timer still fires. It repeats
        // until stopped, so a second dialog opened by the same call is dismissed on the next tick.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QTimer dialog;
    QObject::connect(&dialog, &QTimer::timeout, [&] {
        // This timer also fires inside the open dialog's loop; without the flag a second dialog
        // would be opened on top of the first.
        if (inDialog)
            return;
        inDialog = true;
        // Started before the call, since the call returns only once the dialog has been dismissed.
        closer.start(kDialogOpenMs);
        switch (dialogsShown++ % 3) {
        case 0:
            form.myFileOpen();
            break;
        case 1:
            form.myFolderOpen();
            break;
        default:
            form.btnSaveClick();
            break;
        }
        closer.stop();
        inDialog = false;
    });
    if (dialogs)
        dialog.start(kDialogMs);

    // Each minute the list is saved, then built again as a listener builds
    // it: the list file, a folder and a station link dropped on the window.
    QTimer round;
    QObject::connect(&round, &QTimer::timeout, [&] {
        ++rounds;
        // Saving comes before the clearing below, while the list still has its entries.
        player.SavePlaylist(QString::fromStdString((options.folder / "saved.pls").string()));
        // At minute 17 this gives 17 / 8 = 2, so live2 is listed. The file has to be rewritten
        // before it is dropped on the window.
        writeList(soak, server, int(clock.elapsed() / 60000) / kLiveEveryMinutes, streams);
        form.btnClearClick();
        QStringList dropped{QString::fromStdString(soak.list.string()), QString::fromStdString(soak.addable.string())};
        if (streams)
            dropped << QString::fromStdString(stationLink);
        form.WMDropFiles(dropped);
    });
    if (adds)
        round.start(kRoundMs);

    // Runs on the loop's first pass, so the time spent setting up is not taken for a stall.
    QTimer::singleShot(0, [&] { watch.reset(); });
    const ProcessFigures before = ProcessFigures::now();
    QApplication::exec();
    const ProcessFigures after = ProcessFigures::now();

    // A 60 minute run settles for 300 seconds, a 6 minute run for half its length, 180 seconds,
    // which leaves samples on both sides.
    const double settle = std::min(kSettleMinutes * 60, options.minutes * 60 / 2);
    // Points into samples, which is no longer added to once the loop has ended, so the pointer
    // stays valid.
    const Sample* atSettle = nullptr;
    int minThreads = 1 << 30, maxThreads = 0, minFds = 1 << 30, maxFds = 0;
    // Highest counts in the two halves after settling. The later half may exceed the earlier by 4
    // threads and 6 descriptors before it counts as growth.
    int lateMaxThreads = 0, lateMaxFds = 0, earlyMaxThreads = 0, earlyMaxFds = 0;
    for (const Sample& s : samples) {
        if (!atSettle && s.seconds >= settle)
            atSettle = &s;
        minThreads = std::min(minThreads, s.figures.threads);
        maxThreads = std::max(maxThreads, s.figures.threads);
        minFds = std::min(minFds, s.figures.fds);
        maxFds = std::max(maxFds, s.figures.fds);
        if (s.seconds < settle)
            continue;
        // The first half after settling against the second.
        const bool late = s.seconds >= (settle + samples.back().seconds) / 2;
        // References pick the pair to update. With a settling time of 300 s and a last sample at
        // 3600 s, the halves meet at 1950 s.
        int& threads = late ? lateMaxThreads : earlyMaxThreads;
        int& fds = late ? lateMaxFds : earlyMaxFds;
        threads = std::max(threads, s.figures.threads);
        fds = std::max(fds, s.figures.fds);
    }
    const double growth = rssGrowthMbPerHour(samples, settle);
    // Puts the chosen figure in place of rssKb in a copy of the samples, so the same fit serves
    // for it and the originals stay as they are.
    const auto growthOf = [&](int64_t ProcessFigures::*figure) {
        std::vector<Sample> picked = samples;
        for (Sample& s : picked)
            s.figures.rssKb = s.figures.*figure;
        return rssGrowthMbPerHour(picked, settle);
    };
    const double heapGrowth = growthOf(&ProcessFigures::heapKb);
    const double anonGrowth = growthOf(&ProcessFigures::anonKb);

    std::printf("longrun radio: %.1f s, %d moves through the list, %d commands, %d dialogs, %d rounds\n",
                clock.elapsed() / 1000.0, moves, sent, dialogsShown, rounds);
    std::printf("at start:   rss %lld kB, heap %lld kB, kept %lld kB, fds %d, threads %d\n", (long long)before.rssKb,
                (long long)before.heapKb, (long long)before.keptKb, before.fds, before.threads);
    if (atSettle)
        std::printf("at %.1f min: rss %lld kB, heap %lld kB, kept %lld kB\n", settle / 60,
                    (long long)atSettle->figures.rssKb, (long long)atSettle->figures.heapKb,
                    (long long)atSettle->figures.keptKb);
    std::printf("at end:     rss %lld kB, heap %lld kB, kept %lld kB, fds %d, threads %d\n", (long long)after.rssKb,
                (long long)after.heapKb, (long long)after.keptKb, after.fds, after.threads);
    std::printf("threads %d-%d, fds %d-%d; event loop held at most %.0f ms\n", minThreads, maxThreads, minFds, maxFds,
                longestGap);
    std::printf("after %.1f min: rss grew %+.2f MB an hour (its own memory %+.2f, heap in use %+.2f)\n", settle / 60,
                growth, anonGrowth, heapGrowth);

    // Rebuilt each minute with nobody pressing Next, the list stays on its first entries.
    const bool stuck = moves < 2 && (commands || !adds);
    // Qt's image work borrows a few pooled threads at a time.
    const bool grewThreads = lateMaxThreads > earlyMaxThreads + 4 || lateMaxFds > earlyMaxFds + 6;
    // Under 30 minutes the slope is printed but cannot fail the run; a few samples' noise scaled
    // up to an hour would look like growth.
    const bool judged = options.minutes >= 30;
    const bool grewMemory = judged && growth >= options.limitMbPerHour;
    if (stuck || grewThreads || grewMemory) {
        // Only the first cause that holds is named, though several may apply.
        std::printf("longrun radio: FAILED (%s)\n", stuck         ? "the list did not move"
                                                    : grewThreads ? "descriptors or threads grew"
                                                                  : "resident memory grew");
        return 1;
    }
    std::printf("longrun radio: ok%s\n", judged ? "" : " (too short to judge memory growth)");
    return 0;
}
