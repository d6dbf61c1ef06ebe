// A playlist line of many megabytes (an address) through the real window
// (offscreen): the list file is added, the ticks draw the position strip,
// the state panel's hint is shown and the list box painted. Prints how long
// each step took, how long the event loop was held at most, the peak of
// resident memory and the length of the entry stored.
//
//   longtitle [MB]...      (10 and 60 when none is given)

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EventLoopWatch.h"
#include "LoopbackServer.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"

namespace {

// Peak resident memory in kB since the last resetPeak().
long long peakKb()
{
    long long kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            kb = std::atoll(line.c_str() + 6);
    }
    return kb;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs the event loop for ms, so timers tick and widgets paint.
void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs step from inside the event loop and returns how long it took.
double timedInLoop(const std::function<void()>& step)
{
    double ms = -1;
    QTimer::singleShot(0, [&] {
        QElapsedTimer clock;
        clock.start();
        step();
        ms = double(clock.nsecsElapsed()) / 1e6;
    });
    while (ms < 0)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return ms;
}

void measure(int megabytes)
{
    testing_support::TempDir dir;
    const std::string list = dir.file("long.m3u");
    const std::string address = "http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/";
    {
        std::string text = "#EXTM3U\n" + address;
        text.append(size_t(megabytes) * 1000 * 1000 - address.size(), 'a');
        text += "\n";
        testing_support::writeFile(list, text);
    }

    snd::SoundLibrary library([](snd::Mixer& mixer, uint32_t) { return std::make_unique<snd::NullOutput>(mixer); });
    TFormOptions options;
    options.settingsFile = QString::fromStdString(dir.file("quavix.ini"));
    options.exeFolder = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
    options.library = &library;
    TForm1 form(options);
    form.show();
    runFor(300);

    EventLoopWatch watch;
    runFor(50);
    const long long before = peakKb();
    resetPeak();
    const long long base = peakKb();
    watch.reset();
    QElapsedTimer total;
    total.start();

    // Each step is printed as it ends, so a run stopped early still tells.
    const auto step = [&](const char* name, const std::function<void()>& act) {
        const double ms = timedInLoop(act);
        std::printf("longtitle: %d MB line: %s %.0f ms\n", megabytes, name, ms);
        std::fflush(stdout);
    };
    step("add", [&] { form.AddCommandLine({QString::fromStdString(list)}); });
    step("strip", [&] { form.Timer_StatTimer(); });
    step("hint", [&] {
        const QPoint at(5, 5);
        QHelpEvent help(QEvent::ToolTip, at, form.Panel_Stat->mapToGlobal(at));
        QApplication::sendEvent(form.Panel_Stat, &help);
    });
    step("list paint", [&] { form.ListBox->viewport()->grab(); });
    const double heldBefore = watch.longestGapMs();
    watch.reset();
    step("one second of ticks and paints", [&] { runFor(1000); });
    const double heldTicking = watch.longestGapMs();
    std::printf("longtitle: %d MB line: event loop held at most %.0f ms while the ticks ran\n", megabytes, heldTicking);
    const double seconds = double(total.elapsed()) / 1000.0;
    const double held = std::max(heldBefore, heldTicking);
    const long long peak = peakKb();
    QToolTip::hideText();

    std::printf("longtitle: %d MB line: %.1f s in all, event loop held at most %.0f ms; peak resident +%lld MB "
                "(%lld MB before); stored entry %lld characters\n",
                megabytes, seconds, held, (peak - base) / 1024, before / 1024,
                (long long)form.player().GetTrackFile(0).size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10, 60};
    for (const int mb : sizes)
        measure(mb);
    return 0;
}
