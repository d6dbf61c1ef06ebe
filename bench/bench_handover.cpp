// A later start handing its names to the running player over the instance
// socket: from the second's connect until the first holds the names, for
// one name (an "Open with" of a file) up to the most one message carries.
// The whole "Open with" of a real process, start to playing, is what
// OpenWith.PlainSecondStartAddsNothingADesktopStartAddsAndPlays records as
// open_with_ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <atomic>
#include <future>

#include "app/SingleInstance.h"

namespace {

void BM_HandOver(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_handover";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString folder = QDir::temp().filePath(QStringLiteral("quavix-bench-handover"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SingleInstance first(QStringLiteral("quavix-bench"), folder);
    if (!first.claim()) {
        state.SkipWithError("another bench holds the lock");
        return;
    }
    std::atomic<qsizetype> received = 0;
    first.OnOpen = [&received](const QStringList& names) { received = names.size(); };
    QStringList names;
    for (int i = 0; i < state.range(0); ++i)
        names << QStringLiteral("/home/user/Music/Some Artist/Some Album/%1 A Track Title.flac").arg(i, 2, 10, QChar('0'));
    for (auto _ : state) {
        received = 0;
        SingleInstance second(QStringLiteral("quavix-bench"), folder);
        auto sent = std::async(std::launch::async, [&] { return second.handOver(names); });
        while (received == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!sent.get())
            state.SkipWithError("the hand-over failed");
    }
    state.counters["names"] = double(names.size());
}

}  // namespace

BENCHMARK(BM_HandOver)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
