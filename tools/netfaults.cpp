// Network faults at the default settings, through the real window
// (offscreen) with the null output: for each misbehaving server on
// loopback, what the window's play call does, how long it held the window,
// how long until the track ended, the longest the event loop was held after
// the call returned, and the resident memory around it. Prints a table;
// then station links dropped while their servers misbehave (and one whose
// stream never ends its playlist), radio stations that send titles or drop,
// and, for lists whose every entry fails fast, how often the server is
// asked and what the player costs in 10 s. A fault whose memory runs away
// is left at kRssGuardKb.
//
//   netfaults [only-this-fault-path | links | radio]

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include "EventLoopWatch.h"
#include "LoopbackServer.h"
#include "ProcessFigures.h"
#include "RawServer.h"
#include "ResidentMemory.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"

namespace {

struct Fault {
    const char* path;  // "silent": the server that accepts and never sends a byte
    const char* what;
};

const Fault kFaults[] = {
    {"silent", "accepts, never sends a byte"},
    {"cut/tone.mp3?at=16000", "closes mid-body"},
    {"stallafter/tone.mp3?at=16000", "stalls for minutes mid-body"},
    {"stall", "stalls for minutes before the body"},
    {"trickle/tone.mp3?at=16000&every=1", "trickles 1 byte/s mid-body"},
    {"trickle/tone.mp3?every=1", "trickles 1 byte/s from the start"},
    {"bigheaders/tone.mp3?mb=100", "100 MB of headers"},
    {"lieshort/tone.mp3", "Content-Length shorter than the body"},
    {"lielong/tone.mp3", "Content-Length longer than the body"},
    {"loop", "redirect loop"},
    {"tofile", "redirect to file://"},
    {"zip/tone.mp3", "zip archive named .mp3"},
    {"zip/tune.xm", "zip archive holding a module"},
    {"endlesshls/live", "HLS playlist that never ends (address without .m3u8)"},
    {"endlesshls/live?rate=20000", "HLS playlist that never ends, 20 kB/s"},
};

// A fault that has grown the resident memory by this much is given up on:
// the machine is shared.
constexpr int64_t kRssGuardKb = int64_t(1536) * 1024;

const char* stateName(int state)
{
    switch (state) {
    case TAudioEngine::kStateStopped:
        return "Stop";
    case TAudioEngine::kStatePlaying:
        return "Play";
    case TAudioEngine::kStatePaused:
        return "Pause";
    case TAudioEngine::kStateEnded:
        return "End";
    default:
        return "?";
    }
}

// Processor time of the whole process, summed over its threads, so work done off the GUI thread
// counts too. A single value means little; take the difference of two.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs a nested event loop instead of sleeping, so the form's timers, painting and the watch carry
// on meanwhile. Player state may therefore have changed when it returns.
void waitMs(int ms)
{
    QEventLoop settle;
    QTimer::singleShot(ms, &settle, &QEventLoop::quit);
    settle.exec();
}

// A one-entry list whose address fails fast, played for 10 s by the
// window's own timers: requests made, CPU, the state it ends in.
void deadList(TForm1& form, const std::string& url, const char* what, const testing_support::RawServer* counted)
{
    TAudioObject& player = form.player();
    // Empties the list and lets 300 ms of events pass first, so that what earlier playing left
    // behind is not charged to this entry's CPU and gap figures.
    player.Stop();
    player.ClearPlaylist();
    waitMs(300);
    EventLoopWatch watch;
    const int before = counted ? counted->connections() : 0;
    const double cpu = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    player.AddFiles({QString::fromStdString(url)});
    waitMs(10000);
    const double used = cpuSeconds() - cpu;
    const double held = watch.longestGapMs();
    // CPU is a share of one core: 0.5 s used over 10 s prints 5.0 %, and several busy threads can
    // pass 100 %. The temporary string behind c_str() lives until the printf call ends, so the
    // conversion has to stay inside the argument list.
    std::printf("| %s | %s | %.1f %% | %s | %.0f ms |\n", what,
                counted ? std::to_string(counted->connections() - before).c_str() : "-",
                100.0 * used / (clock.elapsed() / 1000.0), stateName(player.State), held);
    std::fflush(stdout);
    player.Stop();
    player.ClearPlaylist();
}

// Station links dropped on the window while their servers misbehave: how
// long the drop held the window, how long the event loop was held while the
// link was fetched, and what joined the list.
void stationLinks(TForm1& form, const testing_support::RawServer& silent, const testing_support::TempDir& folder)
{
    TAudioObject& player = form.player();
    const auto server = testing_support::LoopbackServer::http(folder.path().string());
    std::printf("\nStation links, dropped while the server misbehaves:\n\n");
    std::printf("| the link's server | the drop held the window | fetched after | event loop held | entries | "
                "RSS before / peak / joined |\n|---|---:|---:|---:|---:|---|\n");
    testing_support::writeFile(folder.file("list.pls"), "[playlist]\nFile1=a.mp3\nFile2=b.mp3\nFile3=c.mp3\n"
                                                        "NumberOfEntries=3\n");
    // Just under a megabyte of one-letter entries, each resolved against an
    // address of 1500 letters.
    std::string many;
    for (int i = 0; i < 524000; ++i)
        many += "x\n";
    testing_support::writeFile(folder.file("many.m3u"), many);
    const std::pair<const char*, std::string> links[] = {
        {"accepts, never sends a byte", silent.url("list.pls")},
        {"stalls before the body", server.url("stall/list.pls")},
        {"sends the list at 20 bytes/s", server.url("slow/list.pls?rate=20")},
        {"answers at once", server.url("files/list.pls")},
        {"answers without a length (HTTP/1.0)", server.url("close/list.pls")},
        {"524 000 entries under a long address", server.url("files/" + std::string(1500, 'd') + "/many.m3u")},
    };
    for (const auto& [what, url] : links) {
        player.Stop();
        player.ClearPlaylist();
        waitMs(300);
        const int64_t before = testing_support::residentKb();
        int64_t peak = before;
        EventLoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        form.WMDropFiles({QString::fromStdString(url)});
        const double dropMs = clock.nsecsElapsed() / 1e6;
        watch.reset();
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            peak = std::max(peak, testing_support::residentKb());
            if (!player.AddsPending() || clock.elapsed() > 60000)
                wait.quit();
        });
        poll.start(10);
        wait.exec();
        const int64_t joined = testing_support::residentKb();
        std::printf("| %s | %.1f ms | %.0f ms | %.0f ms | %d | %.1f / %.1f / %.1f MB |\n", what, dropMs,
                    clock.nsecsElapsed() / 1e6, watch.longestGapMs(), player.GetCount(), before / 1024.0,
                    std::max(peak, joined) / 1024.0, joined / 1024.0);
        std::fflush(stdout);
    }
    player.Stop();
    player.ClearPlaylist();
}

// A .m3u8 station link whose list is a live stream's, dropped with a track
// after it: the link joins as one stream entry and plays, but the server's
// second answer, the stream's playlist, never ends. How long the drop held
// the window, what happened, when the list moved on to the track, the
// longest the event loop was held and the memory around it.
void endlessLink(TForm1& form, const testing_support::TempDir& folder)
{
    TAudioObject& player = form.player();
    const auto server = testing_support::LoopbackServer::http(folder.path().string());
    testing_support::writeFile(folder.file("live.m3u8"), "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                                         "#EXTINF:1.0,\nsegment0.ts\n");
    const std::string track = folder.file("after.wav");
    testing_support::writeWav(track, testing_support::sine(440, 30.0, 44100, 2, 0.3), 44100, 2);
    std::printf("\nA .m3u8 station link whose second answer (the stream's playlist) never ends, dropped with a "
                "track after it:\n\n");
    std::printf("| the drop held the window | what happened | ended after | event loop held | "
                "RSS before / peak / after |\n|---:|---|---:|---:|---|\n");
    // A track that opens first: the faults before failed many opens in a
    // row, and a list stops once a whole pass has failed.
    player.Play(QString::fromStdString(track));
    waitMs(300);
    player.Stop();
    player.ClearPlaylist();
    waitMs(300);
    const ProcessFigures before = ProcessFigures::now();
    EventLoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    form.WMDropFiles({QString::fromStdString(server.url("endlesshls/live.m3u8?once=netfaults-link")),
                      QString::fromStdString(track)});
    const double dropMs = clock.nsecsElapsed() / 1e6;
    watch.reset();
    int64_t peakRss = before.rssKb;
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        peakRss = std::max(peakRss, testing_support::residentKb());
        const bool movedOn = player.CurrentIndex == 1 && player.State == TAudioEngine::kStatePlaying;
        if (movedOn || clock.elapsed() > 60000 || peakRss - before.rssKb > kRssGuardKb)
            wait.quit();
    });
    poll.start(10);
    wait.exec();
    poll.stop();
    const double endMs = clock.nsecsElapsed() / 1e6;
    const double held = watch.longestGapMs();
    const bool movedOn = player.CurrentIndex == 1 && player.State == TAudioEngine::kStatePlaying;
    const bool ranAway = peakRss - before.rssKb > kRssGuardKb;
    const char* what = movedOn   ? "the stream ended, the list moved on to the track"
                       : ranAway ? "still opening, memory running away"
                                 : "still opening";
    player.Stop();
    player.ClearPlaylist();
    waitMs(300);
    const ProcessFigures after = ProcessFigures::now();
    std::printf("| %.1f ms | %s | %s | %.0f ms | %.1f / %.1f / %.1f MB |\n", dropMs, what,
                movedOn ? (std::to_string(int(endMs)) + " ms").c_str()
                        : ("never (left at " + std::to_string(int(endMs)) + " ms)").c_str(),
                held, before.rssKb / 1024.0, peakRss / 1024.0, after.rssKb / 1024.0);
    std::fflush(stdout);
}

// Radio stations as a listener meets them, played by the window's own
// timers: the longest the event loop was held, whether the state stayed
// "playing" until the end, how many songs the strip showed, and the
// longest silence between sounds heard.
void radio(TForm1& form, const testing_support::LoopbackServer& server)
{
    TAudioObject& player = form.player();
    std::printf("\nRadio stations, played through the window:\n\n");
    std::printf("| station | played for | event loop held | state | songs shown | longest silence | ended after |\n"
                "|---|---:|---:|---|---:|---:|---:|\n");
    struct Station {
        const char* what;
        std::string path;
        int seconds;
    };
    const Station stations[] = {
        {"titles every 2 s (metaint 8192)",
         "icy/tone-noxing.mp3?rate=4600&metaint=8192&every=2&titles=4f6e65,54776f,5468726565,466f7572", 10},
        {"dropped after 3 s, back 2 s later", "drop/tone-noxing.mp3?rate=4600&after=3&down=2&id=netfaults-back", 14},
        {"dropped after 3 s, gone for good", "drop/tone-noxing.mp3?rate=4600&after=3&down=-1&id=netfaults-gone", 40},
    };
    for (const Station& station : stations) {
        player.Stop();
        player.ClearPlaylist();
        waitMs(300);
        player.AddFiles({QString::fromStdString(server.url(station.path))});
        EventLoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        bool stayedPlaying = true;
        QString shown;
        int songs = 0;
        double lastSound = -1, silence = 0, endedAfter = -1;
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const double now = clock.elapsed() / 1000.0;
            const TStreamInfo info = player.StreamInfo();
            if (info.Song != shown && !info.Song.isEmpty())
                ++songs;
            shown = info.Song;
            int left = 0;
            int right = 0;
            player.GetLevel(right, left);
            if (left > 8000 && player.State == TAudioEngine::kStatePlaying) {
                if (lastSound >= 0)
                    silence = std::max(silence, now - lastSound);
                lastSound = now;
            }
            if (player.State != TAudioEngine::kStatePlaying && endedAfter < 0) {
                stayedPlaying = stayedPlaying && player.State == TAudioEngine::kStateEnded;
                endedAfter = now;
            }
            if (now > station.seconds || endedAfter >= 0)
                wait.quit();
        });
        poll.start(20);
        wait.exec();
        const std::string ended = endedAfter < 0 ? std::string("-") : std::to_string(int(endedAfter + 0.5)) + " s";
        std::printf("| %s | %.0f s | %.0f ms | %s | %d | %.2f s | %s |\n", station.what, clock.elapsed() / 1000.0,
                    watch.longestGapMs(),
                    !stayedPlaying   ? "left playing"
                    : endedAfter < 0 ? "playing throughout"
                                     : "playing until it ended",
                    songs, silence, ended.c_str());
        std::fflush(stdout);
    }
    player.Stop();
    player.ClearPlaylist();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string only = argc > 1 ? argv[1] : "";

    auto server = testing_support::LoopbackServer::http();
    if (!server.running()) {
        std::fprintf(stderr, "netfaults: the test server did not start\n");
        return 1;
    }
    testing_support::RawServer silent;
    testing_support::RawServer notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    testing_support::TempDir folder;
    snd::SoundLibrary library([](snd::Mixer& mixer, uint32_t) { return std::make_unique<snd::NullOutput>(mixer); });
    TFormOptions options;
    options.settingsFile = QString::fromStdString(folder.file("quavix.ini"));
    options.exeFolder = QString::fromStdString(folder.path().string()) + QLatin1Char('/');
    options.library = &library;
    TForm1 form(options);
    form.show();
    TAudioObject& player = form.player();
    EventLoopWatch watch;

    if (only == "links") {
        stationLinks(form, silent, folder);
        endlessLink(form, folder);
        return 0;
    }
    if (only == "radio") {
        radio(form, server);
        return 0;
    }
    std::printf("open limit %u ms, stall limit %u ms\n\n", library.GetConfig(snd::CONFIG_NET_TIMEOUT),
                library.GetConfig(snd::CONFIG_NET_STALL));
    std::printf("| fault | play call held the window | state after it | heard | track ended after | "
                "event loop held after the call | largest download position | RSS before / peak / after |\n");
    std::printf("|---|---:|---|---|---:|---:|---:|---|\n");
    for (const Fault& f : kFaults) {
        if (!only.empty() && only != f.path)
            continue;
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        const ProcessFigures before = ProcessFigures::now();
        QElapsedTimer clock;
        clock.start();
        const std::string url = std::string(f.path) == "silent" ? silent.url("live") : server.url(f.path);
        player.Play(QString::fromStdString(url));
        const double openMs = clock.nsecsElapsed() / 1e6;
        const int stateAfter = player.State;
        watch.reset();

        int64_t peakRss = before.rssKb;
        int64_t download = -1;
        bool heard = false;
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            peakRss = std::max(peakRss, testing_support::residentKb());
            download = std::max(download, player.GetFilePosition(snd::FILEPOS_DOWNLOAD));
            int left = 0;
            int right = 0;
            player.GetLevel(right, left);
            heard = heard || left > 8000;
            if (player.State == TAudioEngine::kStateEnded || clock.elapsed() > 200000
                || peakRss - before.rssKb > kRssGuardKb)
                wait.quit();
        });
        poll.start(10);
        wait.exec();
        poll.stop();
        const double endMs = clock.nsecsElapsed() / 1e6;
        const double held = watch.longestGapMs();
        const bool ended = player.State == TAudioEngine::kStateEnded;
        player.Stop();
        waitMs(300);
        const ProcessFigures after = ProcessFigures::now();
        const bool ranAway = peakRss - before.rssKb > kRssGuardKb;
        const std::string endedText = ended     ? std::to_string(int(endMs)) + " ms"
                                      : ranAway ? "never (left at " + std::to_string(int(endMs)) + " ms)"
                                                : std::string("never");
        std::printf("| %s | %.0f ms | %s | %s | %s | %.0f ms | %lld | %.1f / %.1f / %.1f MB |\n", f.what, openMs,
                    stateName(stateAfter), heard ? "yes" : "no", endedText.c_str(), held, (long long)download,
                    before.rssKb / 1024.0, peakRss / 1024.0, after.rssKb / 1024.0);
        std::fflush(stdout);
    }

    if (!only.empty())
        return 0;

    // The user acts while the silent server is being waited for.
    std::printf("\nActing while an address that never answers opens:\n\n");
    std::printf("| action | held the window | connection closed after | state after |\n|---|---:|---:|---|\n");
    const QString other = QString::fromStdString(folder.file("other.wav"));
    testing_support::writeWav(other.toStdString(), testing_support::sine(440, 3.0, 44100, 2, 0.3), 44100, 2);
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"stop", [&] { player.Stop(); }},
        {"pause", [&] { player.Pause(); }},
        {"another entry", [&] { player.Play(other); }},
    };
    for (const auto& [what, act] : actions) {
        player.Play(QString::fromStdString(silent.url("live")));
        waitMs(500);
        QElapsedTimer clock;
        clock.start();
        act();
        const double heldMs = clock.nsecsElapsed() / 1e6;
        const bool closed = silent.allClosedWithin(5000);
        std::printf("| %s | %.1f ms | %s | %s |\n", what, heldMs,
                    closed ? (std::to_string(clock.elapsed()) + " ms").c_str() : "never", stateName(player.State));
        player.Stop();
    }
    stationLinks(form, silent, folder);
    endlessLink(form, folder);
    radio(form, server);

    std::printf("\nA one-entry list that cannot play, 10 s of the window's own timers:\n\n");
    std::printf("| the entry | requests | CPU | state after | event loop held |\n|---|---:|---:|---|---:|\n");
    deadList(form, notFound.url("live"), "404", &notFound);
    deadList(form, server.url("tofile"), "redirect to file://", nullptr);
    deadList(form, server.url("garbage"), "endless random body", nullptr);
    deadList(form, "http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/live", "connection refused",
             nullptr);
    return 0;
}
