// Sound server restarts: the real window (offscreen) plays a list of tone
// tracks through its real device into a private sound server (PulseAudio,
// or PipeWire's PulseAudio side), which is killed (SIGKILL) under the
// playing track and started again, over and over. For each time: the level
// heard before the kill, what the state panel's hint said while the server
// was gone, how long the server took to come back (its sink running), how
// long after it answered the sound was heard again, the level then, where
// the track stood at the kill and when the sound came back, and the
// longest the window's event loop was held meanwhile.
//
//   serverrestarts [--server pulseaudio|pipewire] [--restarts N] [--gone-ms MS]
//
// Exits 1 when the sound did not come back within 5 s of a restart.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "EventLoopWatch.h"
#include "SoundServer.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using testing_support::SoundServer;

constexpr int kTracks = 6;
constexpr double kTrackSeconds = 10.0;
constexpr double kAmplitude = 0.5;  // a 1 kHz sine: -9.03 dBFS
constexpr auto kBackLimit = 5s;

struct Args {
    SoundServer::Kind server = SoundServer::Kind::PulseAudio;
    int restarts = 3;
    int goneMs = 2000;
};

Args parse(int argc, char** argv)
{
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--server")
            a.server =
                std::strcmp(argv[i + 1], "pipewire") == 0 ? SoundServer::Kind::PipeWire : SoundServer::Kind::PulseAudio;
        else if (key == "--restarts")
            a.restarts = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--gone-ms")
            a.goneMs = std::max(0, std::atoi(argv[i + 1]));
    }
    return a;
}

double ms(clock_type::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// What the window shows, read on its own thread.
struct Seen {
    int track = 0;
    double seconds = 0;
    QString hint;
    int state = 0;
    double heldMs = 0;  // the event loop, since the watch was last reset
};

// One kill and restart, measured.
struct Round {
    double before = -INFINITY;  // dBFS
    Seen atKill;
    Seen gone;  // just before the restart
    double upMs = 0;
    double backMs = -1;  // after the server answered; -1: never
    double after = -INFINITY;
    Seen back;
};

class Run {
public:
    Run(TForm1& form, SoundServer& server, EventLoopWatch& watch) : FForm(form), FServer(server), FWatch(watch) {}

    // The measuring thread: the server's work and the recording block, so
    // they are kept off the window's thread.
    Round round(int goneMs)
    {
        Round r;
        r.before = testing_support::levelDb(FServer.record(1000ms));
        onWindow([this] { FWatch.reset(); });
        FServer.kill();
        r.atKill = seen();
        std::this_thread::sleep_for(std::chrono::milliseconds(goneMs));
        r.gone = seen();

        const auto starting = clock_type::now();
        if (!FServer.restart()) {
            std::fprintf(stderr, "serverrestarts: %s\n", FServer.error().c_str());
            return r;
        }
        const auto answered = clock_type::now();
        r.upMs = ms(answered - starting);
        // Recorded from the moment the server answers, a 10 ms piece at a
        // time, until one is as loud as the tone, less 6 dB. The time is
        // taken when that piece arrives, so it also holds the recorder's
        // own 20 ms of latency: the sound was back no later.
        const double loud = r.before - 6.0;
        bool heard = false;
        FServer.recordWhile(
            [&](const std::vector<float>& so) {
                const size_t piece = std::min<size_t>(so.size(), 441 * 2);
                heard = testing_support::levelDb({so.end() - ptrdiff_t(piece), so.end()}) > loud;
                if (heard)
                    r.backMs = ms(clock_type::now() - answered);
                return !heard;
            },
            kBackLimit);
        if (heard) {
            r.back = seen();
            r.after = testing_support::levelDb(FServer.record(1000ms));
        }
        return r;
    }

private:
    template <class F>
    void onWindow(F f)
    {
        QMetaObject::invokeMethod(&FForm, f, Qt::BlockingQueuedConnection);
    }
    Seen seen()
    {
        Seen s;
        onWindow([&] {
            TAudioObject& player = FForm.player();
            s.track = player.CurrentIndex + 1;
            s.seconds = player.GetPosition() / 1000.0;
            FForm.Timer_StatTimer();
            s.hint = FForm.Panel_Stat->toolTip();
            s.state = player.State;
            s.heldMs = FWatch.longestGapMs();
        });
        return s;
    }

    TForm1& FForm;
    SoundServer& FServer;
    EventLoopWatch& FWatch;
};

std::string place(const Seen& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "track %d at %.2f s", s.track, s.seconds);
    return text;
}

std::string db(double level)
{
    if (!std::isfinite(level))
        return "silence";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", level);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const Args args = parse(argc, argv);
    testing_support::TempDir folder;
    SoundServer server(args.server, folder.path() / "server");
    if (const std::string missing = server.missing(); !missing.empty()) {
        std::fprintf(stderr, "serverrestarts: %s is not installed (scripts/setup%s installs it)\n", missing.c_str(),
                     args.server == SoundServer::Kind::PipeWire ? " pipewire" : "");
        return 1;
    }
    // Started here, before the window: it sets this process's environment.
    if (!server.start()) {
        std::fprintf(stderr, "serverrestarts: %s\n", server.error().c_str());
        return 1;
    }
    QApplication app(argc, argv);

    QStringList tracks;
    const auto tone = testing_support::sine(1000, kTrackSeconds, 44100, 2, kAmplitude);
    for (int i = 1; i <= kTracks; ++i) {
        const std::string path = folder.file("tone" + std::to_string(i) + ".wav");
        testing_support::writeWav(path, tone, 44100, 2);
        tracks << QString::fromStdString(path);
    }
    snd::SoundLibrary library;  // the real device
    TFormOptions options;
    options.settingsFile = QString::fromStdString(folder.file("quavix.ini"));
    options.exeFolder = QString::fromStdString(folder.path().string()) + QLatin1Char('/');
    options.library = &library;
    TForm1 form(options);
    form.show();
    EventLoopWatch watch;
    form.player().AddFiles(tracks);

    std::printf("serverrestarts: %s, %d kills (SIGKILL) under a playing track, the server gone %.1f s each time; "
                "%d tracks of %.0f s, a 1 kHz tone at %.1f dBFS\n\n",
                SoundServer::name(args.server), args.restarts, args.goneMs / 1000.0, kTracks, kTrackSeconds,
                20.0 * std::log10(kAmplitude / std::sqrt(2.0)));
    std::printf("| # | level before | at the kill | hint while gone | state then | server back in | heard again "
                "after it answered | level after | when heard again | event loop held |\n");
    std::printf("|---|---:|---|---|---|---:|---:|---:|---|---:|\n");
    std::fflush(stdout);

    bool allBack = true;
    Run run(form, server, watch);
    std::thread measure([&] {
        // The first track heard before the first kill.
        server.recordWhile([](const std::vector<float>& so) { return testing_support::levelDb(so) < -30.0; },
                           kBackLimit);
        for (int i = 1; i <= args.restarts; ++i) {
            const Round r = run.round(args.goneMs);
            allBack = allBack && r.backMs >= 0;
            std::printf("| %d | %s | %s | %s | %s | %.0f ms | %s | %s | %s | %.0f ms |\n", i, db(r.before).c_str(),
                        place(r.atKill).c_str(), r.gone.hint.toStdString().c_str(),
                        r.gone.state == TAudioEngine::kStatePlaying ? "Play" : "not playing", r.upMs,
                        r.backMs >= 0 ? (std::to_string(int(std::lround(r.backMs))) + " ms").c_str() : "never",
                        db(r.after).c_str(), r.backMs >= 0 ? place(r.back).c_str() : "-", r.back.heldMs);
            std::fflush(stdout);
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    measure.join();
    std::printf("\nserverrestarts: %s\n", allBack ? "ok" : "FAILED (the sound did not come back)");
    return allBack ? 0 : 1;
}
