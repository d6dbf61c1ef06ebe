// The render a device's callback calls, called as a device calls it: it
// allocates nothing, and it keeps its period whatever the control thread
// does meanwhile. This program counts the allocations made on a thread that
// asks for it: every operator new, or under a sanitizer, whose runtime has
// its own operator new, every allocation its allocator makes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EveryEffect.h"
#include "LoopbackServer.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUAVIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUAVIX_SANITIZED 1
#endif
#endif

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace

#ifdef QUAVIX_SANITIZED
#include <sanitizer/allocator_interface.h>

namespace {
void countAllocation(const volatile void*, std::size_t)
{
    if (tCounting)
        ++gAllocations;
}
void ignoreFree(const volatile void*) {}
const bool gCounting = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
}  // namespace
#else
namespace {
const bool gCounting = true;
}  // namespace

void* operator new(std::size_t size)
{
    if (tCounting)
        ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Not inlined into this file's callers, where the compiler would see a
// pointer from operator new reach free and take it for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

using namespace snd;
using Clock = std::chrono::steady_clock;
using testing_support::dataFile;

// A library on a pulled output whose mixer the test also renders directly,
// as a device's callback does.
class DeviceCallback : public ::testing::Test {
protected:
    DeviceCallback()
        : lib([this](Mixer& m, uint32_t) {
              mixer = &m;
              return std::make_unique<ManualOutput>(m);
          })
    {
        lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    }
    ManualOutput& output() { return *static_cast<ManualOutput*>(lib.output()); }

    uint32_t playWithEveryEffect(const char* file)
    {
        const uint32_t h = lib.StreamCreateFile(dataFile(file), 0, 0, SAMPLE_FX);
        testing_support::attachEveryEffect(lib, h);
        lib.ChannelPlay(h, false);
        return h;
    }

    Mixer* mixer = nullptr;
    SoundLibrary lib;
};

TEST_F(DeviceCallback, AllocatesNothingWithEveryEffectOnThreeChannels)
{
    ASSERT_TRUE(gCounting) << "allocations cannot be counted here";
    for (const char* file : {"tone.mp3", "tone.ogg", "tone.mp2"})
        ASSERT_NE(playWithEveryEffect(file), 0u) << file;
    output().render(4096);  // the first blocks: every effect has run once
    std::vector<float> block(Mixer::kBlock * 2);
    float loudest = 0;
    for (int i = 0; i < 10; ++i) {
        output().waitForDecoders(Mixer::kBlock);  // so every channel has sound to process
        const long before = gAllocations.load();
        tCounting = true;
        mixer->render(block.data(), Mixer::kBlock);
        tCounting = false;
        ASSERT_EQ(gAllocations.load() - before, 0) << "allocations in render " << i;
        for (float s : block)
            loudest = std::max(loudest, std::fabs(s));
    }
    EXPECT_GT(loudest, 0.3f) << "the renders mixed no sound";
}

// Renders a 10 ms period every 10 ms on a thread of its own, as a device's
// callback would, and notes the slowest render.
class PacedDevice {
public:
    static constexpr int kPeriod = OUTPUT_RATE / 100;

    explicit PacedDevice(Mixer& mixer)
        : FThread([this, &mixer] {
              std::vector<float> block(size_t(kPeriod) * 2);
              auto next = Clock::now();
              while (!FDone) {
                  const auto start = Clock::now();
                  mixer.render(block.data(), kPeriod);
                  FSlowest = std::max(FSlowest, Clock::now() - start);
                  ++FRenders;
                  next += std::chrono::milliseconds(10);
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~PacedDevice() { stop(); }

    void stop()
    {
        FDone = true;
        if (FThread.joinable())
            FThread.join();
    }
    long renders() const { return FRenders.load(); }
    // After stop.
    double slowestMs() const { return std::chrono::duration<double, std::milli>(FSlowest).count(); }

private:
    std::atomic<bool> FDone{false};
    std::atomic<long> FRenders{0};
    Clock::duration FSlowest{};
    std::thread FThread;
};

// The control thread opens, plays and frees channels of real files as fast
// as it can (each open starts a decode thread and each free joins one) with
// two playing at a time: no render waits for any of that.
TEST_F(DeviceCallback, KeepsItsPeriodWhileChannelsOpenAndClose)
{
    PacedDevice device(*mixer);
    const char* files[] = {"tone.mp3", "tone.ogg", "tone.wma", "tone.mp2"};
    int opens = 0;
    uint32_t previous = 0;
    for (const auto start = Clock::now();
         (opens < 100 || device.renders() < 50) && Clock::now() - start < std::chrono::seconds(20); ++opens) {
        const uint32_t h = lib.StreamCreateFile(dataFile(files[opens % 4]), 0, 0, SAMPLE_FX);
        ASSERT_NE(h, 0u);
        const uint32_t reverb = lib.ChannelSetFX(h, FX_REVERB, 0);
        lib.FXSetParameters(reverb, ReverbParams{0.0f, -6.0f, 1000.0f, 0.5f});
        lib.ChannelPlay(h, false);
        if (previous)
            lib.StreamFree(previous);
        previous = h;
    }
    device.stop();
    EXPECT_GE(opens, 100) << "too few opens to tell";
    EXPECT_GE(device.renders(), 50) << "too few renders to tell";
    EXPECT_LT(device.slowestMs(), 10.0) << "the slowest of " << device.renders() << " renders, beside " << opens
                                        << " opens and frees";
}

// An open on the control thread that waits for a server saying nothing
// (until the open limit) holds up no render either.
TEST_F(DeviceCallback, KeepsItsPeriodWhileAnOpenWaitsForItsServer)
{
    auto server = testing_support::LoopbackServer::http();
    ASSERT_TRUE(server.running());
    ASSERT_NE(playWithEveryEffect("tone.mp3"), 0u);
    lib.SetConfig(CONFIG_NET_TIMEOUT, 500);
    PacedDevice device(*mixer);
    const long before = device.renders();
    EXPECT_EQ(lib.StreamCreateURL(server.url("stall"), 0, SAMPLE_FX), 0u);
    const long during = device.renders() - before;
    device.stop();
    EXPECT_GE(during, 25) << "renders while the open waited 500 ms";
    EXPECT_LT(device.slowestMs(), 10.0) << "the slowest of " << device.renders() << " renders";
}

}  // namespace
