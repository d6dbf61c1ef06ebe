// Internet streams through the library's calls, from real servers on
// loopback: http (files, chunked, slow, live, cut, stalling, redirects,
// garbage), https with a test CA, and ftp.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "OggTone.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/bytes/Download.h"

using namespace snd;
using testing_support::LoopbackServer;
using Clock = std::chrono::steady_clock;

namespace {

using testing_support::amplitudeAt;

// Both limits are in milliseconds of real time. They are kept short because some failure cases can
// only end by running into them.
constexpr int kOpenMs = 2000;
constexpr int kStallMs = 1000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int64_t fileSize(const std::string& name)
{
    return int64_t(testing_support::readFile(testing_support::dataFile(name)).size());
}

// Base of the suites here. The server is started once per suite and shared through a static
// member, while each test gets its own SoundLibrary. The output is a ManualOutput that the tests
// drive through render(), so sound can be played faster than real time while downloads and
// timeouts still follow the real clock.
class UrlStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server.emplace(LoopbackServer::http()); }
    static void TearDownTestSuite() { server.reset(); }

    UrlStreams() : lib(manualOutputFactory())
    {
        lib.Init(-1, 44100, 0, nullptr);
        lib.SetConfig(CONFIG_NET_TIMEOUT, kOpenMs);
        lib.SetConfig(CONFIG_NET_STALL, kStallMs);
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the server
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(server && server->running()) << "the test server did not start"; }

    static std::string url(const std::string& path) { return server->url(path); }

    // Renders until the channel stops by itself or wallMs of real time pass.
    // The silence played while the stream waits for bytes is left out.
    std::vector<float> playToEnd(uint32_t h, int wallMs = 8000)
    {
        std::vector<float> heard;
        auto* out = static_cast<ManualOutput*>(lib.output());
        const auto start = Clock::now();
        // Returning does not prove that the channel ended, since the time limit stops the loop
        // too. Callers that care check for Activity::Stopped themselves.
        while (lib.ChannelIsActive(h) != Activity::Stopped && msSince(start) < wallMs) {
            // Rendering costs almost no real time, so without this pause a stalled stream would
            // keep the loop spinning while the bytes are still on their way.
            if (lib.ChannelIsActive(h) == Activity::Stalled)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto block = out->render(1024);
            for (size_t i = 0; i < block.size(); i += 2) {
                // A frame is dropped only if both sides are exactly 0, so the result can hold
                // fewer frames than were rendered. It has two floats per frame and may be empty.
                if (block[i] != 0.0f || block[i + 1] != 0.0f) {
                    heard.push_back(block[i]);
                    heard.push_back(block[i + 1]);
                }
            }
        }
        return heard;
    }

    double lengthMs(uint32_t h) const
    {
        // A negative length means unknown and must not go through the conversion; it is passed on
        // as -1.
        const int64_t bytes = lib.ChannelGetLength(h);
        return bytes < 0 ? -1.0 : 1000.0 * lib.ChannelBytes2Seconds(h, bytes);
    }
    // Positions are in bytes, four to a stereo frame. For a channel that is gone the library
    // returns -1, which the integer division turns into 0.
    int64_t positionFrames(uint32_t h) const { return lib.ChannelGetPosition(h) / 4; }

    static inline std::optional<LoopbackServer> server;
    SoundLibrary lib;
};

struct StreamCase {
    const char* path;
    const char* file;  // in tests/data
    double lengthMs;   // -1: the library cannot know it
    int64_t frames;    // decoded to the end
};

std::ostream& operator<<(std::ostream& os, const StreamCase& c)
{
    return os << c.path;
}

// The fixture already derives from ::testing::Test, so the parameter comes from WithParamInterface
// instead of TestWithParam.
class Streams : public UrlStreams, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, PlayToTheirEndWhileDownloading)
{
    const StreamCase& c = GetParam();
    const uint32_t h = lib.StreamCreateURL(url(c.path), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u) << c.path;
    if (c.lengthMs < 0)
        EXPECT_EQ(lib.ChannelGetLength(h), -1);
    else
        EXPECT_NEAR(lengthMs(h), c.lengthMs, 2.0);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << "never ended";
    // The tolerance of 1200 frames is about 27 ms, a little more than one MPEG frame of 1152
    // samples.
    EXPECT_NEAR(double(positionFrames(h)), double(c.frames), 1200.0);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
    // The download bar ends full.
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), fileSize(c.file));
    // This holds for the chunked cases too: with no size announced, the end is known once the
    // whole body has come.
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_END), fileSize(c.file));
}

INSTANTIATE_TEST_SUITE_P(Http, Streams,
                         ::testing::Values(
                             // MPEG audio over the network takes its length from the Info tag, which
                             // counts the encoder's delay and padding the decoder trims.
                             StreamCase{"files/tone.mp3", "tone.mp3", 2037.6, 88200},
                             StreamCase{"files/tone.ogg", "tone.ogg", 2000.0, 88200},
                             StreamCase{"files/tone.mp2", "tone.mp2", 2011.4, 88704},
                             StreamCase{"files/tone.wma", "tone.wma", 1996.9, 88064},
                             // Without a size FFmpeg trusts no length (for MPEG audio it takes the
                             // Info tag for one of another file); they play to their end all the same.
                             StreamCase{"chunked/tone.mp3", "tone.mp3", -1, 88200},
                             StreamCase{"chunked/tone.ogg", "tone.ogg", -1, 88200},
                             StreamCase{"redirect/files/tone.mp3", "tone.mp3", 2037.6, 88200},
                             StreamCase{"slow/tone.mp3?rate=64000", "tone.mp3", 2037.6, 88200},
                             StreamCase{"slow/tone.ogg?rate=16000", "tone.ogg", 2000.0, 88200},
                             // Shorter than four frames: it opens once its whole body is here.
                             StreamCase{"slow/two-frames.mp3?rate=2000", "two-frames.mp3", 52.2, 1152}));

// One frame, 24 ms: it opens once the whole body has come, with a size or
// without, however slowly, and plays its tone to its end. (A live stream
// has no end to wait for: it opens on four frames in a row, as ever.)
TEST_F(UrlStreams, OneFrameFileOpensOnceItsWholeBodyIsHere)
{
    for (const std::string path : {"files/one-frame.mp2", "chunked/one-frame.mp2", "slow/one-frame.mp2?rate=2000"}) {
        const uint32_t h = lib.StreamCreateURL(url(path), 0, SAMPLE_FX);
        ASSERT_NE(h, 0u) << path;
        if (path.starts_with("chunked"))
            EXPECT_EQ(lib.ChannelGetLength(h), -1);
        else
            EXPECT_NEAR(lengthMs(h), 24.0, 0.01) << path;
        ASSERT_TRUE(lib.ChannelPlay(h, false));
        const auto heard = playToEnd(h);
        EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << path;
        EXPECT_EQ(positionFrames(h), 1152) << path;
        // After the filterbank's delay.
        const std::vector<float> tone(heard.begin() + ptrdiff_t(heard.size() / 2), heard.end());
        EXPECT_NEAR(amplitudeAt(tone, 1000), 0.5, 0.05) << path;
        EXPECT_TRUE(lib.StreamFree(h));
    }
}

struct FailCase {
    const char* path;
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const FailCase& c)
{
    return os << c.why;
}

class Failures : public UrlStreams, public ::testing::WithParamInterface<FailCase> {};

// Every way an address can fail gives 0, within the time to open at most.
TEST_P(Failures, GiveNoChannelWithinTheOpenTime)
{
    const FailCase& c = GetParam();
    const auto start = Clock::now();
    EXPECT_EQ(lib.StreamCreateURL(url(c.path), 0, SAMPLE_FX), 0u) << c.why;
    // The extra second leaves room for a slow machine: with 2000 ms to open, a call must be back
    // within 3000 ms.
    EXPECT_LT(msSince(start), kOpenMs + 1000) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Http, Failures,
                         ::testing::Values(FailCase{"files/missing.mp3", "404"}, FailCase{"loop", "redirect loop"},
                                           FailCase{"tofile", "redirect to file://"},
                                           FailCase{"togopher", "redirect to another scheme"},
                                           FailCase{"garbage?bytes=65536", "garbage bytes"},
                                           FailCase{"garbage", "endless garbage"},
                                           FailCase{"stall", "headers, then nothing"},
                                           FailCase{"stallafter/tone.mp3?at=2000", "a little, then nothing"},
                                           FailCase{"cut/tone.mp3?at=300", "cut before the first frame"},
                                           FailCase{"files/tune.xm", "a tracker module is no stream"}));

TEST_F(UrlStreams, RefusedConnectionAndOtherSchemesFailAtOnce)
{
    for (const std::string& address :
         {"http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/a.mp3",
          std::string("file:///etc/hostname"), std::string("gopher://127.0.0.1/"), std::string("http://"),
          std::string(""), std::string(" http://127.0.0.1/a.mp3"), std::string("http://127.0.0.1/a\r\nX: y")}) {
        const auto start = Clock::now();
        EXPECT_EQ(lib.StreamCreateURL(address, 0, 0), 0u) << address;
        EXPECT_LT(msSince(start), 1000.0) << address;
    }
}

TEST_F(UrlStreams, LiveStreamHasNoLengthAndPlaysUntilFreed)
{
    const uint32_t h = lib.StreamCreateURL(url("live/tone-noxing.mp3?rate=20000"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    // Without an announced size the end is negative while the stream runs, unlike the finished
    // chunked streams above.
    EXPECT_LT(lib.StreamGetFilePosition(h, FILEPOS_END), 0);
    const int64_t first = lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD);
    EXPECT_GT(first, 0);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    // The stream never ends by itself, so the 600 ms limit is what stops the loop.
    const auto heard = playToEnd(h, 600);
    EXPECT_NE(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_GT(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), first);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(*std::max_element(heard.begin(), heard.end()), 0.5, 0.05);
    // Freeing does not wait for a server that keeps sending.
    const auto start = Clock::now();
    EXPECT_TRUE(lib.StreamFree(h));
    EXPECT_LT(msSince(start), 1000.0);
}

// Once the server will not give it again: a station that closes is asked again first.
TEST_F(UrlStreams, LiveStreamEndsWhenTheServerEndsIt)
{
    const uint32_t h = lib.StreamCreateURL(url("live/tone-noxing.mp3?limit=30000&once=ends"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    // 30000 bytes are a little over three times the 2.04 s file.
    EXPECT_NEAR(double(positionFrames(h)), 30000.0 / 9365 * 89856, 5000.0);
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 30000);
}

// A stream whose sound is followed by endless zeros or random bytes (a
// server gone wrong): nothing after the sound is heard, and the stream ends
// soon after it, instead of searching the bytes for sync for ever.
TEST_F(UrlStreams, GarbageAfterTheSoundEndsTheStream)
{
    for (const std::string fill : {"zeros", "random"}) {
        const uint32_t h = lib.StreamCreateURL(url("tail/tone.mp3?fill=" + fill), 0, SAMPLE_FX);
        ASSERT_NE(h, 0u) << fill;
        EXPECT_EQ(lib.ChannelGetLength(h), -1);
        ASSERT_TRUE(lib.ChannelPlay(h, false));
        const auto heard = playToEnd(h);
        EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << fill;
        // Exact, unlike the other end positions with their tolerance: a single frame decoded out
        // of the filler would show.
        EXPECT_EQ(positionFrames(h), 88200) << fill;
        EXPECT_LE(heard.size() / 2, 88200u) << fill << ": heard after the sound";
        EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05) << fill;
        // Freed in each round, because the server would go on sending to this stream during the
        // next one.
        EXPECT_TRUE(lib.StreamFree(h));
    }
}

TEST_F(UrlStreams, StreamCutMidwayPlaysWhatCameAndEnds)
{
    const uint32_t h = lib.StreamCreateURL(url("cut/tone.mp3"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_NEAR(double(positionFrames(h)), 43823.0, 1200.0);  // what half the file holds
    // Half of 33017 bytes, rounded down. The end below keeps the announced size, so the two differ
    // after a cut, while a complete download brings them together.
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 16508);
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_END), 33017);
}

// A server that stops sending mid-stream: what came plays, then silence
// while the stream waits, never blocking the output, then it ends.
TEST_F(UrlStreams, ServerStallingMidStreamEndsAfterTheStallTime)
{
    constexpr int kStall = 2000;  // time enough to look at the stalled stream
    lib.SetConfig(CONFIG_NET_STALL, kStall);
    const uint32_t h = lib.StreamCreateURL(url("stallafter/tone.mp3?at=16000"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    auto* out = static_cast<ManualOutput*>(lib.output());
    for (int i = 0; i < 200; ++i) {
        out->render(1024);
        // Both conditions are needed: a short wait for bytes near the start also counts as
        // stalled, and only a stall past 20000 frames is the one that the server causes. 200
        // blocks of 1024 frames are about 4.6 s of sound, more than the file holds.
        if (lib.ChannelIsActive(h) == Activity::Stalled && positionFrames(h) > 20000)
            break;
    }
    ASSERT_EQ(lib.ChannelIsActive(h), Activity::Stalled);
    const auto stalledAt = Clock::now();
    const int64_t heard = positionFrames(h);
    // The share of the bytes that came gives the share of the sound: 16000 of 33017 bytes is about
    // 43544 of 89856 frames.
    EXPECT_NEAR(double(heard), 16000.0 / 33017 * 89856, 5000.0);
    // One second of sound, rendered in one go. It must come back silent with the position unmoved,
    // so waiting is not counted as playing.
    const auto silence = out->render(44100);
    EXPECT_EQ(*std::max_element(silence.begin(), silence.end()), 0.0f);
    EXPECT_EQ(positionFrames(h), heard);
    while (lib.ChannelIsActive(h) != Activity::Stopped && msSince(stalledAt) < kStall + 3000) {
        // The stall time runs on the real clock, so the loop has to sleep. Each turn renders 441
        // frames, which is 10 ms of sound.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out->render(441);
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    // Given up, the decoder hands over the last frame it held.
    EXPECT_NEAR(double(positionFrames(h)), double(heard), 4000.0);
}

TEST_F(UrlStreams, SeekWithinTheDownloadLands)
{
    const uint32_t h = lib.StreamCreateURL(url("files/tone.ogg"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    testing_support::waitUntil(
        [&] { return lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD) >= lib.StreamGetFilePosition(h, FILEPOS_END); },
        std::chrono::seconds(2));
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    ASSERT_TRUE(lib.ChannelSetPosition(h, lib.ChannelSeconds2Bytes(h, 1.5f)));
    EXPECT_EQ(positionFrames(h), 66150);
    playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(positionFrames(h), 88200);
}

// A seek to bytes not here yet waits, silent, for the download to reach
// them, then plays from there.
TEST_F(UrlStreams, SeekPastTheDownloadPlaysFromThereWhenTheBytesCome)
{
    const uint32_t h = lib.StreamCreateURL(url("slow/tone.mp3?rate=16000"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const int64_t target = lib.ChannelSeconds2Bytes(h, 1.8f);
    ASSERT_TRUE(lib.ChannelSetPosition(h, target));
    // The new position is reported straight away, although the bytes for it may still be missing.
    EXPECT_EQ(lib.ChannelGetPosition(h), target);
    const auto heard = playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(positionFrames(h), 88200);
    // 1.8 s is frame 79380, which leaves 8820 of the 88200. The silent wait does not count, as
    // playToEnd() leaves it out.
    EXPECT_NEAR(double(heard.size() / 2), 8820.0, 1200.0);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
}

// Live radio has nowhere to seek to: the sound goes on where it was,
// instead of ending or jumping.
TEST_F(UrlStreams, SeekOnALiveStreamIsIgnored)
{
    const uint32_t h = lib.StreamCreateURL(url("live/tone-noxing.mp3"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    auto* out = static_cast<ManualOutput*>(lib.output());
    // Plays at least one second first, so that a jump back to 0 could be told from carrying on.
    // The count of 100 blocks keeps the loop finite if the position stops moving.
    for (int i = 0; i < 100 && positionFrames(h) < 44100; ++i)
        out->render(4410);
    const int64_t before = positionFrames(h);
    ASSERT_GE(before, 44100);
    // The call reports success even though the position is left alone.
    EXPECT_TRUE(lib.ChannelSetPosition(h, 0));
    out->render(4410);
    for (int i = 0; i < 100 && positionFrames(h) <= before; ++i)
        out->render(4410);
    EXPECT_GT(positionFrames(h), before);
    // The loop stops at the first block that moves the position, so anything two seconds further
    // on would be a jump.
    EXPECT_LT(positionFrames(h), before + 2 * 44100);
    EXPECT_NE(lib.ChannelIsActive(h), Activity::Stopped);
}

TEST_F(UrlStreams, AutoFreeStreamGoesWhenItEndsOrIsStopped)
{
    const uint32_t ended = lib.StreamCreateURL(url("files/tone.ogg"), 0, STREAM_AUTOFREE | SAMPLE_FX);
    ASSERT_NE(ended, 0u);
    ASSERT_TRUE(lib.ChannelPlay(ended, false));
    playToEnd(ended);
    // A length of -1 can also mean unknown, but this file's length is known while the channel
    // exists. The two checks below confirm that the handle is gone.
    EXPECT_EQ(lib.ChannelGetLength(ended), -1) << "still there after its end";
    EXPECT_LT(lib.ChannelBytes2Seconds(ended, 0), 0.0f);
    EXPECT_FALSE(lib.StreamFree(ended));

    const uint32_t stopped = lib.StreamCreateURL(url("files/tone.ogg"), 0, STREAM_AUTOFREE | SAMPLE_FX);
    ASSERT_NE(stopped, 0u);
    ASSERT_TRUE(lib.ChannelPlay(stopped, false));
    // Stopping by hand frees the stream just as its end does, so the handle cannot be played
    // again.
    EXPECT_TRUE(lib.ChannelStop(stopped));
    EXPECT_EQ(lib.ChannelGetPosition(stopped), -1);
    EXPECT_FALSE(lib.ChannelPlay(stopped, false));

    // The counterpart without STREAM_AUTOFREE: the stream outlives its end and the caller has to
    // free it.
    const uint32_t kept = lib.StreamCreateURL(url("files/tone.ogg"), 0, SAMPLE_FX);
    ASSERT_TRUE(lib.ChannelPlay(kept, false));
    playToEnd(kept);
    EXPECT_GT(lib.ChannelGetLength(kept), 0) << "freed without being asked to";
    EXPECT_TRUE(lib.StreamFree(kept));
}

TEST_F(UrlStreams, WmaAddressOpensAsWmaOnly)
{
    const uint32_t h = lib.WMA_StreamCreateFile(url("files/tone.wma"), 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_NEAR(lengthMs(h), 1996.9, 2.0);
    // The same MP3 address opens through StreamCreateURL, so it is the format that is refused
    // here.
    EXPECT_EQ(lib.WMA_StreamCreateFile(url("files/tone.mp3"), 0, 0, SAMPLE_FX), 0u);
}

TEST_F(UrlStreams, ModulesAtAnAddressAreDownloadedWholeAsMusic)
{
    const uint32_t h = lib.MusicLoad(url("files/tune.xm"), 0, 0, SAMPLE_FX, 0);
    ASSERT_NE(h, 0u);
    EXPECT_NEAR(lengthMs(h), 2560.0, 10.0);
    EXPECT_FALSE(lib.StreamFree(h));  // music, not a stream
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 0.1f);
    EXPECT_TRUE(lib.MusicFree(h));

    // As the engine does it: the stream call refuses, the music call takes it.
    EXPECT_EQ(lib.StreamCreateURL(url("chunked/tune.s3m"), 0, SAMPLE_FX), 0u);
    const uint32_t s3m = lib.MusicLoad(url("chunked/tune.s3m"), 0, 0, SAMPLE_FX, 0);
    EXPECT_NE(s3m, 0u);

    // "garbage" never ends and "stall" never delivers, so a call that wants the whole body has to
    // give both up by itself.
    for (const char* notModule : {"files/tone.mp3", "files/missing.xm", "garbage", "stall"})
        EXPECT_EQ(lib.MusicLoad(url(notModule), 0, 0, SAMPLE_FX, 0), 0u) << notModule;
}

// The reader of an endless stream holds a bounded amount of memory however
// long it runs, and the transfer waits when the reader stops reading.
TEST_F(UrlStreams, EndlessStreamHoldsBoundedMemory)
{
    constexpr int64_t kBound = 2 * Download::kKeepBehind + Download::kAheadLimit + 65536;
    NetOptions options;
    options.stallMs = kStallMs;
    auto download = Download::start(url("live/tone-noxing.mp3"), options);
    ASSERT_TRUE(download);
    std::vector<uint8_t> buffer(65536);
    int64_t consumed = 0;
    int64_t largest = 0;
    // Reads 24 MiB, far more than the short file that the server repeats, and samples the held
    // bytes after each read to catch the peak and not just the final value.
    while (consumed < (int64_t(24) << 20)) {
        const int n = download->read(buffer.data(), int(buffer.size()));
        ASSERT_GT(n, 0);
        consumed += n;
        largest = std::max(largest, download->heldBytes());
    }
    EXPECT_LE(largest, kBound);
    // Reading stops: the download comes to rest within its window ahead.
    int64_t received = download->filePosition(FILEPOS_DOWNLOAD);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int64_t now = download->filePosition(FILEPOS_DOWNLOAD);
        // Two equal readings 30 ms apart mean that the transfer rests. The first four rounds are
        // not believed, since the download may only have paused for a moment.
        if (now == received && i > 3)
            break;
        received = now;
    }
    EXPECT_LE(received - consumed, Download::kAheadLimit + 65536);
    EXPECT_LE(download->heldBytes(), kBound);
    // Paused by us is no stall: it does not fail while waiting for the reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs + 300));
    EXPECT_FALSE(download->failed());
    EXPECT_GT(download->read(buffer.data(), int(buffer.size())), 0);
}

TEST_F(UrlStreams, DownloadPositionRisesToTheTotal)
{
    NetOptions options;
    auto download = Download::start(url("slow/tone.mp3?rate=40000"), options);
    ASSERT_TRUE(download);
    std::vector<int64_t> seen;
    const auto start = Clock::now();
    while (!download->complete() && !download->failed() && msSince(start) < 5000) {
        seen.push_back(download->filePosition(FILEPOS_DOWNLOAD));
        EXPECT_LE(seen.back(), 33017);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The loop also ends on failure or after 5 s, so completion is checked before the totals.
    ASSERT_TRUE(download->complete());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The set drops repeated readings, leaving the number of distinct steps. More than three shows
    // that the position grew on the way and did not leap to the total.
    EXPECT_GT(std::set<int64_t>(seen.begin(), seen.end()).size(), 3u) << "no steps between 0 and the total";
    EXPECT_EQ(download->filePosition(FILEPOS_DOWNLOAD), 33017);
    EXPECT_EQ(download->filePosition(FILEPOS_END), 33017);
    // Kept whole: any part can be read again.
    uint8_t byte = 0;
    EXPECT_EQ(download->seek(100, SEEK_SET), 100);
    EXPECT_EQ(download->read(&byte, 1), 1);
    // Seeking to the end gives the total size, and reading there returns 0, the sign of the end,
    // rather than an error.
    EXPECT_EQ(download->seek(0, SEEK_END), 33017);
    EXPECT_EQ(download->read(&byte, 1), 0);
}

TEST_F(UrlStreams, SeekPastWhatCameFailsAtOnce)
{
    NetOptions options;
    auto download = Download::start(url("slow/tone.mp3?rate=4000"), options);
    ASSERT_TRUE(download);
    download->setDeadline(Clock::now() + std::chrono::seconds(2));
    ASSERT_TRUE(download->waitForBytes(100));
    const auto start = Clock::now();
    // Byte 30000 of 33017 has not come yet at this rate. The seek must return -1 at once and not
    // wait for it, even though the total size is already known.
    EXPECT_EQ(download->seek(30000, SEEK_SET), -1);
    EXPECT_EQ(download->size(), 33017);
    EXPECT_LT(msSince(start), 500.0);
}

// Adds an https server to the http one of the base. The certificate folder is made before the
// server that uses it and removed after it, so the teardown order must stay the reverse of the
// setup.
class HttpsStreams : public UrlStreams {
protected:
    static void SetUpTestSuite()
    {
        UrlStreams::SetUpTestSuite();
        certificates.emplace();
        tlsServer.emplace(LoopbackServer::https(certificates->path().string()));
    }
    static void TearDownTestSuite()
    {
        tlsServer.reset();
        certificates.reset();
        UrlStreams::TearDownTestSuite();
    }
    static inline std::optional<testing_support::TempDir> certificates;
    static inline std::optional<LoopbackServer> tlsServer;
};

TEST_F(HttpsStreams, TrustedCertificatePlays)
{
    ASSERT_TRUE(tlsServer->running());
    // Makes the test CA known to the library before the connection is opened. The next test leaves
    // this out and is refused.
    lib.SetConfigString(CONFIG_NET_CAFILE, tlsServer->caFile());
    const uint32_t h = lib.StreamCreateURL(tlsServer->url("files/tone.mp3"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h);
    EXPECT_EQ(positionFrames(h), 88200);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
}

// Certificates are always checked: one no trusted CA signed is refused.
TEST_F(HttpsStreams, UntrustedCertificateFails)
{
    ASSERT_TRUE(tlsServer->running());
    EXPECT_EQ(lib.StreamCreateURL(tlsServer->url("files/tone.mp3"), 0, SAMPLE_FX), 0u);
    // Modules are fetched through another call, so the certificate check is tested there as well.
    EXPECT_EQ(lib.MusicLoad(tlsServer->url("files/tune.xm"), 0, 0, SAMPLE_FX, 0), 0u);
}

class FtpStreams : public UrlStreams {
protected:
    static constexpr const char* kUser = "listener";
    static constexpr const char* kPassword = "Zq7-secret-Wx";
    static void SetUpTestSuite()
    {
        UrlStreams::SetUpTestSuite();
        ftpServer.emplace(LoopbackServer::ftp(kUser, kPassword));
    }
    static void TearDownTestSuite()
    {
        ftpServer.reset();
        UrlStreams::TearDownTestSuite();
    }
    static std::string ftpUrl(const std::string& user, const std::string& password, const std::string& file)
    {
        // User and password go into the address unescaped, so they must contain no characters with
        // a meaning in a URL, such as "@", ":" or "/".
        return "ftp://" + user + ":" + password + "@127.0.0.1:" + std::to_string(ftpServer->port()) + "/" + file;
    }
    static inline std::optional<LoopbackServer> ftpServer;
};

TEST_F(FtpStreams, PlaysAndReportsTheFileSize)
{
    ASSERT_TRUE(ftpServer->running());
    const uint32_t h = lib.StreamCreateURL(ftpUrl(kUser, kPassword, "tone.ogg"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_END), 9456);
    EXPECT_NEAR(lengthMs(h), 2000.0, 2.0);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h);
    EXPECT_EQ(positionFrames(h), 88200);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 9456);

    const uint32_t module = lib.MusicLoad(ftpUrl(kUser, kPassword, "tune.mod"), 0, 0, SAMPLE_FX, 0);
    EXPECT_NE(module, 0u);
}

// The password in an address shows up nowhere: not on the terminal, whether
// the open works or fails.
TEST_F(FtpStreams, CredentialsAreNeverPrinted)
{
    ASSERT_TRUE(ftpServer->running());
    // Capturing starts before the first open and ends after the last one, so whatever the calls
    // print in between is searched.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const uint32_t good = lib.StreamCreateURL(ftpUrl(kUser, kPassword, "tone.mp3"), 0, SAMPLE_FX);
    const uint32_t badPassword = lib.StreamCreateURL(ftpUrl(kUser, "Wrong-Zq7", "tone.mp3"), 0, SAMPLE_FX);
    const uint32_t missing = lib.StreamCreateURL(ftpUrl(kUser, kPassword, "missing.mp3"), 0, SAMPLE_FX);
    const uint32_t module = lib.MusicLoad(ftpUrl(kUser, kPassword, "missing.xm"), 0, 0, SAMPLE_FX, 0);
    // Ends the capture before the checks, so that their own failure messages reach the terminal.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(good, 0u);
    EXPECT_EQ(badPassword, 0u);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(module, 0u);
    // The right and the wrong password share this fragment, so one search covers both.
    EXPECT_EQ(out.find("Zq7"), std::string::npos) << out;
}

// Ogg too long for FFmpeg to read on to its end while opening.
class LongOgg : public UrlStreams {
protected:
    static constexpr double kSeconds = 360.0;
    // Does not call the base version, so the shared http server is not started for this suite. Its
    // tests must use longServer->url() and not url(), and SetUp() is overridden to check the other
    // server.
    static void SetUpTestSuite()
    {
        folder.emplace();
        // If the file cannot be made, longServer stays empty and SetUp() fails each test of the
        // suite.
        if (writeOggTone(folder->file("long.ogg"), kSeconds))
            longServer.emplace(LoopbackServer::http(folder->path().string()));
    }
    static void TearDownTestSuite()
    {
        longServer.reset();
        folder.reset();
    }
    void SetUp() override { ASSERT_TRUE(longServer && longServer->running()); }
    static inline std::optional<testing_support::TempDir> folder;
    static inline std::optional<LoopbackServer> longServer;
};

// Its last page is fetched apart, so it opens with its length long before
// the download ends.
TEST_F(LongOgg, OpensWithItsLengthWhileDownloading)
{
    const uint32_t h = lib.StreamCreateURL(longServer->url("slow/long.ogg?rate=200000"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    // Shows that the open did not wait for the whole file: part of it is still to come.
    EXPECT_LT(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), lib.StreamGetFilePosition(h, FILEPOS_END));
    EXPECT_GT(lib.StreamGetFilePosition(h, FILEPOS_END), 192 * 1024);
    EXPECT_NEAR(lengthMs(h), kSeconds * 1000, 2.0);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    // 300 ms of real time is enough to hear the tone; the download need not finish.
    const auto heard = playToEnd(h, 300);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
}

// A server that will not send parts: it still opens at once, without a
// length, and plays.
TEST_F(LongOgg, WithoutRangesOpensWithoutALength)
{
    const uint32_t h = lib.StreamCreateURL(longServer->url("slow/long.ogg?rate=200000&norange=1"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_LT(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), lib.StreamGetFilePosition(h, FILEPOS_END));
    // The size in bytes is known here, as the check above shows, but it does not tell how long the
    // sound lasts. That takes the last page, which cannot be fetched apart.
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h, 300);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
}

}  // namespace
