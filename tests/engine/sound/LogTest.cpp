// The sound library's log hook: lines from a device's thread reach the
// sink in order, on another thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/Log.h"

namespace {

using namespace snd;

struct Line {
    LogRoom room;
    LogLevel level;
    std::string text;
    std::thread::id thread;
};

// The sink of this test program: every line at every level.
class Lines {
public:
    Lines()
    {
        {
            std::lock_guard lk(lock());
            lines().clear();
        }
        setLogSink(&kSink);
    }
    ~Lines() { setLogSink(nullptr); }

    // Until `count` lines came, or a few seconds passed.
    std::vector<Line> waitFor(size_t count)
    {
        std::unique_lock lk(lock());
        changed().wait_for(lk, std::chrono::seconds(10), [&] { return lines().size() >= count; });
        return lines();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& changed()
    {
        static std::condition_variable c;
        return c;
    }
    static std::vector<Line>& lines()
    {
        static std::vector<Line> l;
        return l;
    }
    static bool enabled(LogRoom, LogLevel) { return true; }
    static void write(LogRoom room, LogLevel level, const char* text)
    {
        {
            std::lock_guard lk(lock());
            lines().push_back({room, level, text, std::this_thread::get_id()});
        }
        changed().notify_all();
    }
    static constexpr LogSink kSink{&enabled, &write};
};

TEST(SoundLog, LinesFromADevicesThreadComeInOrderFromAnother)
{
    Lines sink;
    std::thread::id device;
    std::thread([&] {
        device = std::this_thread::get_id();
        for (int i = 0; i < 10; ++i)
            writeLogLater(LogRoom::Output, LogLevel::Info, "line %d", i);
    }).join();
    const std::vector<Line> lines = sink.waitFor(10);
    ASSERT_EQ(lines.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(lines[size_t(i)].text, "line " + std::to_string(i));
        EXPECT_NE(lines[size_t(i)].thread, device) << "written on the device's thread";
    }
}

}  // namespace
