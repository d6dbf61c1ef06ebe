#include "engine/sound/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace snd {

struct LogHub {
    bool (*enabled)(LogRoom, LogLevel) noexcept;
    void (*write)(LogRoom, LogLevel, const char*) noexcept;
    void (*later)(LogRoom, LogLevel, const char*) noexcept;
};

namespace {

std::atomic<const LogSink*> gSink{nullptr};
// Set in a module only: the program's log, which its lines go to.
std::atomic<const LogHub*> gHub{nullptr};

bool sinkEnabled(LogRoom room, LogLevel level) noexcept
{
    const LogSink* sink = gSink.load(std::memory_order_acquire);
    return sink && sink->enabled(room, level);
}

void sinkWrite(LogRoom room, LogLevel level, const char* text) noexcept
{
    if (const LogSink* sink = gSink.load(std::memory_order_acquire))
        sink->write(room, level, text);
}

bool anyEnabled()
{
    for (const LogRoom room : {LogRoom::Library, LogRoom::Net, LogRoom::Decode, LogRoom::Output}) {
        for (const LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning}) {
            if (sinkEnabled(room, level))
                return true;
        }
    }
    return false;
}

// Lines from the devices' threads, and the thread that writes them. Its
// slots take lines whether or not the thread runs.
class LaterLines {
public:
    LaterLines() = default;
    ~LaterLines() { stop(); }
    LaterLines(const LaterLines&) = delete;
    LaterLines& operator=(const LaterLines&) = delete;

    bool running() const noexcept { return FRunning.load(std::memory_order_acquire); }
    // Control threads; start throws when no thread starts.
    void start()
    {
        std::lock_guard lk(FControl);
        if (FThread.joinable())
            return;
        FQuit.store(false);
        FThread = std::thread([this] { run(); });
        FRunning.store(true, std::memory_order_release);
    }
    // What is waiting is written first.
    void stop() noexcept
    {
        std::lock_guard lk(FControl);
        if (!FThread.joinable())
            return;
        FRunning.store(false, std::memory_order_release);
        FQuit.store(true);
        wake();
        FThread.join();
    }

    // No lock, no allocation.
    void put(LogRoom room, LogLevel level, const char* text) noexcept
    {
        for (Slot& slot : FSlots) {
            int expected = kFree;
            if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
                continue;
            slot.order = FOrder.fetch_add(1, std::memory_order_relaxed);
            slot.room = room;
            slot.level = level;
            const size_t n = strnlen(text, kLogLineMax - 1);
            std::memcpy(slot.text, text, n);
            slot.text[n] = '\0';
            slot.state.store(kFull, std::memory_order_release);
            wake();
            return;
        }
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kFilling = 1;
    static constexpr int kFull = 2;
    struct Slot {
        std::atomic<int> state{kFree};
        uint64_t order = 0;
        LogRoom room = LogRoom::Library;
        LogLevel level = LogLevel::Debug;
        char text[kLogLineMax];
    };

    void wake() noexcept
    {
        FWake.fetch_add(1, std::memory_order_release);
        FWake.notify_one();
    }

    void run()
    {
        for (;;) {
            FWake.wait(0, std::memory_order_acquire);
            FWake.exchange(0, std::memory_order_acq_rel);
            writeFull();
            if (FQuit.load())
                return;
        }
    }

    // The lines that are ready, in the order they were put.
    void writeFull()
    {
        std::array<Slot*, kSlots> full{};
        size_t count = 0;
        for (Slot& slot : FSlots) {
            if (slot.state.load(std::memory_order_acquire) == kFull)
                full[count++] = &slot;
        }
        std::sort(full.begin(), full.begin() + ptrdiff_t(count),
                  [](const Slot* a, const Slot* b) { return a->order < b->order; });
        for (size_t i = 0; i < count; ++i) {
            sinkWrite(full[i]->room, full[i]->level, full[i]->text);
            full[i]->state.store(kFree, std::memory_order_release);
        }
    }

    static constexpr size_t kSlots = 16;
    std::array<Slot, kSlots> FSlots;
    std::atomic<uint64_t> FOrder{0};
    std::atomic<uint32_t> FWake{0};
    std::atomic<bool> FQuit{false};
    std::atomic<bool> FRunning{false};
    std::mutex FControl;  // start and stop, one at a time
    std::thread FThread;
};

// Made when a sink is first set, after what the sink writes to, so it
// goes first at exit.
std::atomic<LaterLines*> gLater{nullptr};

LaterLines& laterLines()
{
    static LaterLines lines;
    gLater.store(&lines, std::memory_order_release);
    return lines;
}

void startLaterLines() noexcept
{
    try {
        laterLines().start();
    } catch (const std::exception&) {
        // No thread would start: the devices' lines are lost, nothing else.
    }
}

void putLater(LogRoom room, LogLevel level, const char* text) noexcept
{
    if (LaterLines* later = gLater.load(std::memory_order_acquire))
        later->put(room, level, text);
}

constexpr LogHub kProgramHub{&sinkEnabled, &sinkWrite, &putLater};

void formatLine(char (&line)[kLogLineMax], const char* format, va_list args) noexcept
{
    if (std::vsnprintf(line, sizeof line, format, args) < 0)
        line[0] = '\0';
}

}  // namespace

void setLogSink(const LogSink* sink)
{
    // The lines waiting go to the sink they were written for.
    if (LaterLines* later = gLater.load(std::memory_order_acquire); later && !sink)
        later->stop();
    gSink.store(sink, std::memory_order_release);
    if (sink && anyEnabled())
        startLaterLines();
}

bool logEnabled(LogRoom room, LogLevel level) noexcept
{
    if (const LogHub* hub = gHub.load(std::memory_order_acquire))
        return hub->enabled(room, level);
    return sinkEnabled(room, level);
}

void writeLog(LogRoom room, LogLevel level, const char* format, ...) noexcept
{
    if (!logEnabled(room, level))
        return;
    char line[kLogLineMax];
    va_list args;
    va_start(args, format);
    formatLine(line, format, args);
    va_end(args);
    if (const LogHub* hub = gHub.load(std::memory_order_acquire)) {
        hub->write(room, level, line);
    } else {
        // A log switched on after the sink was set has its writer from here.
        if (LaterLines* later = gLater.load(std::memory_order_acquire); !later || !later->running())
            startLaterLines();
        sinkWrite(room, level, line);
    }
}

void writeLogLater(LogRoom room, LogLevel level, const char* format, ...) noexcept
{
    if (!logEnabled(room, level))
        return;
    char line[kLogLineMax];
    va_list args;
    va_start(args, format);
    formatLine(line, format, args);
    va_end(args);
    if (const LogHub* hub = gHub.load(std::memory_order_acquire))
        hub->later(room, level, line);
    else
        putLater(room, level, line);
}

const LogHub* programLogHub()
{
    return &kProgramHub;
}

void attachLogHub(const LogHub* hub)
{
    gHub.store(hub, std::memory_order_release);
}

}  // namespace snd
