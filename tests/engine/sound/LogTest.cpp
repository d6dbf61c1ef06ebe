// The sound library's log hook: lines of a module reach the sink the
// program set, lines from a device's thread reach it in order on another
// thread, and that thread goes with the sink (a process that forks must
// have no thread left).

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "engine/sound/Log.h"
#include "engine/sound/bytes/Download.h"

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
    static bool enabled(LogRoom, LogLevel) noexcept { return true; }
    static void write(LogRoom room, LogLevel level, const char* text) noexcept
    {
        {
            std::lock_guard lk(lock());
            lines().push_back({room, level, text, std::this_thread::get_id()});
        }
        changed().notify_all();
    }
    static constexpr LogSink kSink{&enabled, &write};
};

// The transfer runs in the network module, which has a copy of the log's
// code of its own.
TEST(SoundLog, LinesOfAModuleReachTheProgramsSink)
{
    Lines sink;
    auto download =
        Download::start("http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/station", NetOptions{});
    ASSERT_TRUE(download);
    EXPECT_FALSE(download->waitForEnd());
    bool told = false;
    for (const Line& line : sink.waitFor(2)) {
        if (line.room == LogRoom::Net && line.level == LogLevel::Warning
            && line.text == "the connection failed: Couldn't connect to server")
            told = true;
    }
    EXPECT_TRUE(told) << "the module's line did not come";
}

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

size_t threads()
{
    return size_t(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

TEST(SoundLog, ItsThreadGoesWithTheSink)
{
    const size_t before = threads();
    {
        Lines sink;
        writeLogLater(LogRoom::Output, LogLevel::Info, "a line");
        ASSERT_EQ(sink.waitFor(1).size(), 1u);
        EXPECT_EQ(threads(), before + 1);
    }
    EXPECT_EQ(threads(), before);
}

}  // namespace
