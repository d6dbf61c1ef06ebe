// Every device output renders on its own thread: a change the control
// thread asks for is made there, and the asking neither mixes nor waits
// for a render in progress. Each device module runs for real (the sound
// server's output against a private server, SDL2's through its dummy
// driver, which calls back in real time), fed by the library's own feed
// watched for which thread calls it.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SoundServer.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "engine/sound/LazyModule.h"
#include "engine/sound/output/DeviceModule.h"
#include "engine/sound/output/Requeue.h"

using namespace snd;
using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// The library's feed, noting the thread of every call; a render can be
// held, as a long mix would hold it.
class WatchedFeed : public DeviceFeed {
public:
    explicit WatchedFeed(Mixer& mixer) : FQueue(mixer) {}

    int64_t end() const override { return FQueue.end(); }
    void render(float* out, int frames) override
    {
        {
            std::unique_lock lk(FLock);
            FCallers.insert(std::this_thread::get_id());
            ++FRenders;
            FHeld = FHold;
            FChanged.notify_all();
            FChanged.wait(lk, [this] { return !FHold; });
            FHeld = false;
        }
        FQueue.render(out, frames);
    }
    int rewriteMix(int64_t from, float* out) override
    {
        noteCall(FMixes);
        return FQueue.rewriteMix(from, out);
    }
    int rewriteGain(int64_t from, float* out) override
    {
        noteCall(FGains);
        return FQueue.rewriteGain(from, out);
    }
    void copy(int64_t from, int frames, float* out) const override { FQueue.copy(from, frames, out); }
    void drop(int64_t from) override { FQueue.drop(from); }
    void fadeIn(int silentFrames) override { FQueue.fadeIn(silentFrames); }
    bool soundReady() const override { return FQueue.soundReady(); }

    void hold(bool on)
    {
        {
            std::lock_guard lk(FLock);
            FHold = on;
        }
        FChanged.notify_all();
    }
    bool held() const { return read(FHeld); }
    int renders() const { return read(FRenders); }
    int mixes() const { return read(FMixes); }
    int gains() const { return read(FGains); }
    std::set<std::thread::id> callers() const { return read(FCallers); }

private:
    void noteCall(int& count)
    {
        std::lock_guard lk(FLock);
        FCallers.insert(std::this_thread::get_id());
        ++count;
    }
    template <class T>
    T read(const T& field) const
    {
        std::lock_guard lk(FLock);
        return field;
    }

    Requeue FQueue;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::set<std::thread::id> FCallers;
    int FRenders = 0;
    int FMixes = 0;
    int FGains = 0;
    bool FHold = false;
    bool FHeld = false;  // a render waits for the hold to end
};

using Server = testing_support::SoundServer::Kind;

struct Device {
    const char* name;
    const char* module;
    const char* entry;
    std::optional<Server> server;  // none: SDL2's dummy driver
};

void PrintTo(const Device& device, std::ostream* out)
{
    *out << device.name;
}

class OutputThread : public ::testing::TestWithParam<Device> {
protected:
    void SetUp() override
    {
        if (GetParam().server) {
            FServer.emplace(*GetParam().server, FDir.path());
            const std::string missing = FServer->missing();
            if (!missing.empty())
                GTEST_SKIP() << missing << " is not installed (scripts/setup, or scripts/setup pipewire, installs it)";
            ASSERT_TRUE(FServer->start()) << FServer->error();
        } else {
            if (const char* driver = std::getenv("SDL_AUDIODRIVER"))
                FDriver = driver;
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        auto open = reinterpret_cast<OutputOpen>(moduleEntry(GetParam().module, GetParam().entry));
        ASSERT_NE(open, nullptr) << GetParam().module << " did not load";
        FOutput.reset(open(FMixer, FFeed, OUTPUT_RATE, nullptr));
        ASSERT_NE(FOutput, nullptr);
        ASSERT_TRUE(FOutput->setIdle(false));
        ASSERT_TRUE(FOutput->start());
    }
    void TearDown() override
    {
        FFeed.hold(false);
        if (FOutput)
            FOutput->stop();
        FOutput.reset();
        FServer.reset();
        if (!GetParam().server) {
            if (FDriver)
                setenv("SDL_AUDIODRIVER", FDriver->c_str(), 1);
            else
                unsetenv("SDL_AUDIODRIVER");
        }
    }

    testing_support::TempDir FDir;
    std::optional<testing_support::SoundServer> FServer;
    std::optional<std::string> FDriver;  // SDL_AUDIODRIVER before the test
    Mixer FMixer;
    WatchedFeed FFeed{FMixer};
    std::unique_ptr<Output> FOutput;
};

// The control thread asks for every kind of change while the output's
// thread is held in a render: the asking returns at once, and the changes
// are made afterwards on the output's thread, the one that renders.
TEST_P(OutputThread, ChangesAreMadeOnTheOutputsThreadWithoutWaitingForIt)
{
    ASSERT_TRUE(waitUntil([&] { return FFeed.renders() > 0; }, 10s)) << "the output never rendered";
    FFeed.hold(true);
    ASSERT_TRUE(waitUntil([&] { return FFeed.held(); }, 10s)) << "no render came to be held";
    const int mixes = FFeed.mixes();
    const int gains = FFeed.gains();

    // Should the asking wait for the render, the hold ends after a while.
    std::mutex lock;
    std::condition_variable asked;
    bool done = false;
    std::thread release([&] {
        std::unique_lock lk(lock);
        asked.wait_for(lk, 5s, [&] { return done; });
        FFeed.hold(false);
    });
    FOutput->refresh(Change::Mix);
    FOutput->refresh(Change::Start);
    FOutput->refresh(Change::Gain);
    FOutput->setIdle(false);
    const bool stillHeld = FFeed.held();
    {
        std::lock_guard lk(lock);
        done = true;
    }
    asked.notify_all();
    release.join();
    EXPECT_TRUE(stillHeld) << "asking for a change waited for the output's render";

    EXPECT_TRUE(waitUntil([&] { return FFeed.mixes() > mixes && FFeed.gains() > gains; }, 10s))
        << "the changes were not made: " << FFeed.mixes() - mixes << " mix and " << FFeed.gains() - gains
        << " gain rewrites";
    const auto callers = FFeed.callers();
    EXPECT_EQ(callers.count(std::this_thread::get_id()), 0u) << "the control thread rendered";
    EXPECT_EQ(callers.size(), 1u) << "the feed was called on more than the output's one thread";
}

INSTANTIATE_TEST_SUITE_P(Devices, OutputThread,
                         ::testing::Values(Device{"PulseAudio", kPulseModule, kPulseOpen, Server::PulseAudio},
                                           Device{"PipeWire", kPulseModule, kPulseOpen, Server::PipeWire},
                                           Device{"Sdl", kSdlModule, kSdlOpen, std::nullopt}),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
