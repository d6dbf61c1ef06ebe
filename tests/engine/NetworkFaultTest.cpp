// Servers that misbehave, on loopback, played through the engine as the
// window plays an address: each fault ends the track by itself, no call of
// the control thread waits on the server longer than the time to open, and
// the output is never held by it.

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "EngineFixture.h"
#include "LoopbackServer.h"
#include "ResidentMemory.h"

using testing_support::LoopbackServer;
using testing_support::residentKb;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOpenMs = 2000;
constexpr int kStallMs = 1000;
// Far shorter than any wait the library has for a server (the open's 2 s),
// yet long enough for a busy machine: a call held this long was held by
// the server.
constexpr int kHeldMs = 250;
// Far more memory than any fault may take (a fault keeps a download's
// window, a playlist within its limits); a fault that ran away passes it
// within a second.
constexpr int64_t kMaxGrowthKb = int64_t(256) << 10;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct FaultCase {
    const char* path;
    const char* fault;
    bool plays;        // some of it is heard before it ends
    int64_t maxBytes;  // the download position never passes this
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c)
{
    return os << c.fault;
}

class NetworkFaults : public EngineTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    static void SetUpTestSuite() { server.emplace(LoopbackServer::http()); }
    static void TearDownTestSuite() { server.reset(); }

    NetworkFaults()
    {
        lib.SetConfig(snd::CONFIG_NET_TIMEOUT, kOpenMs);
        lib.SetConfig(snd::CONFIG_NET_STALL, kStallMs);
    }
    void SetUp() override { ASSERT_TRUE(server && server->running()) << "the test server did not start"; }

    static inline std::optional<LoopbackServer> server;
};

TEST_P(NetworkFaults, EndTheTrackWithoutHoldingTheWindow)
{
    const FaultCase& c = GetParam();
    const QString address = QString::fromStdString(server->url(c.path));

    auto start = Clock::now();
    engine.Play(address);
    EXPECT_LT(msSince(start), kHeldMs) << "opening held the window";
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);

    // What the window's timers do, tick by tick, until the end watch ends it.
    double longestTick = 0;
    double heard = 0;
    const int64_t residentBefore = residentKb();
    int64_t grown = 0;
    start = Clock::now();
    while (engine.State != TAudioEngine::kStateEnded && msSince(start) < kStallMs + 8000 && grown < kMaxGrowthKb) {
        const auto tick = Clock::now();
        const auto block = render(10);
        heard = std::max(heard, peak(block, 0));
        engine.GetPosition();
        engine.GetLength();
        EXPECT_LE(engine.GetFilePosition(snd::FILEPOS_DOWNLOAD), c.maxBytes);
        int left = 0;
        int right = 0;
        engine.GetLevel(right, left);
        longestTick = std::max(longestTick, msSince(tick));
        grown = std::max(grown, residentKb() - residentBefore);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(grown, kMaxGrowthKb) << "kB the fault took: its memory ran away";
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << "never ended";
    EXPECT_LT(longestTick, kHeldMs) << "a tick was held by the server";
    if (c.plays)
        EXPECT_GT(heard, 0.4) << "what came was not heard";
    else
        EXPECT_EQ(heard, 0.0);

    // And the next track plays.
    engine.Play(QString::fromStdString(tone(1000, 0.5)));
    EXPECT_GT(peak(render(100), 0), 0.4);
}

INSTANTIATE_TEST_SUITE_P(
    Http, NetworkFaults,
    ::testing::Values(FaultCase{"cut/tone.mp3?at=16000", "server closes mid-body", true, 16000},
                      FaultCase{"stallafter/tone.mp3?at=16000", "server stalls mid-body", true, 16000},
                      FaultCase{"stall", "server stalls before the body", false, 0},
                      FaultCase{"trickle/tone.mp3?at=16000&every=0.2", "server trickles mid-body", true, 16100},
                      FaultCase{"trickle/tone.mp3?every=0.2", "server trickles from the start", false, 100},
                      FaultCase{"bigheaders/tone.mp3?mb=100", "100 MB of headers", false, 0},
                      FaultCase{"lieshort/tone.mp3", "Content-Length shorter than the body", true, 16508},
                      FaultCase{"lielong/tone.mp3", "Content-Length longer than the body", true, 33017},
                      FaultCase{"loop", "redirect loop", false, 0},
                      FaultCase{"tofile", "redirect to file://", false, 0},
                      FaultCase{"zip/tone.mp3", "a zip archive named .mp3", false, 0},
                      // Given up at the limits of a playlist, or at the open limit when
                      // it comes too slowly to reach them.
                      FaultCase{"endlesshls/live", "an HLS playlist that never ends", false, 0},
                      FaultCase{"endlesshls/live?comments=1", "an HLS playlist of comments that never ends", false, 0},
                      FaultCase{"endlesshls/live?variant=1&rate=20000",
                                "an HLS variant playlist that never ends, slowly", false, 0}));

}  // namespace
