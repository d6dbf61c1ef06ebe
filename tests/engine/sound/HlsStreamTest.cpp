// HLS streams through the library's calls: playlists and segments made by
// the ffmpeg tool, served on loopback as finished (VOD) playlists and as a
// live playlist the server grows while the test plays.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "HlsFiles.h"
#include "LoopbackServer.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;
using testing_support::LoopbackServer;
using Clock = std::chrono::steady_clock;

namespace {

using testing_support::amplitudeAt;

constexpr int kOpenMs = 2000;
constexpr int kStallMs = 1000;
constexpr int kRate = 44100;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The text with the line `line` replaced by `with`.
std::string replaceLine(std::string text, const std::string& line, const std::string& with)
{
    const size_t at = text.find("\n" + line + "\n");
    if (at != std::string::npos)
        text.replace(at + 1, line.size(), with);
    return text;
}

class HlsStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder.emplace();
        using testing_support::HlsTone;
        const std::string root = folder->path().string();
        const bool made = testing_support::writeHlsTone(root, "tone")
                          && testing_support::writeHlsTone(root, "mp3", HlsTone{.codec = "libmp3lame"})
                          && testing_support::writeHlsTone(root, "fmp4", HlsTone{.segments = "fmp4"})
                          && testing_support::writeHlsTone(root, "live", HlsTone{.seconds = 30})
                          && testing_support::writeHlsTone(root, "short", HlsTone{.seconds = 4})
                          && testing_support::writeHlsTone(root, "aes", HlsTone{.encrypted = true});
        // Variants of one stream at two bit rates, as radio offers them.
        testing_support::writeFile(folder->file("master.m3u8"),
                                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\ntone.m3u8\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=128000\nmp3.m3u8\n");
        if (made)
            server.emplace(LoopbackServer::http(root, folder->file("requests.log")));
    }
    static void TearDownTestSuite()
    {
        server.reset();
        folder.reset();
    }

    HlsStreams() : lib(manualOutputFactory())
    {
        lib.Init(-1, kRate, 0, nullptr);
        lib.SetConfig(CONFIG_NET_TIMEOUT, kOpenMs);
        lib.SetConfig(CONFIG_NET_STALL, kStallMs);
    }
    void SetUp() override { ASSERT_TRUE(server && server->running()) << "no test stream (is ffmpeg installed?)"; }

    static std::string url(const std::string& path) { return server->url(path); }

    // How often the server was asked for path ("/files/x.m3u8").
    static int requests(const std::string& path)
    {
        std::ifstream log(folder->file("requests.log"));
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line == path;
        return n;
    }

    // Renders one block; what it holds but the silence played while the
    // stream waits for bytes goes to heard.
    void renderInto(uint32_t h, std::vector<float>& heard)
    {
        if (lib.ChannelIsActive(h) == Activity::Stalled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto block = static_cast<ManualOutput*>(lib.output())->render(1024);
        for (size_t i = 0; i < block.size(); i += 2) {
            if (block[i] != 0.0f || block[i + 1] != 0.0f) {
                heard.push_back(block[i]);
                heard.push_back(block[i + 1]);
            }
        }
    }

    // Renders until the channel stops by itself or wallMs of real time pass.
    std::vector<float> playToEnd(uint32_t h, int wallMs = 10000)
    {
        std::vector<float> heard;
        const auto start = Clock::now();
        while (lib.ChannelIsActive(h) != Activity::Stopped && msSince(start) < wallMs)
            renderInto(h, heard);
        return heard;
    }

    double lengthMs(uint32_t h) const
    {
        const int64_t bytes = lib.ChannelGetLength(h);
        return bytes < 0 ? -1.0 : 1000.0 * lib.ChannelBytes2Seconds(h, bytes);
    }

    static inline std::optional<testing_support::TempDir> folder;
    static inline std::optional<LoopbackServer> server;
    SoundLibrary lib;
};

class VodPlaylists : public HlsStreams, public ::testing::WithParamInterface<const char*> {};

// Six seconds of tone at half scale, cut in one-second segments.
TEST_P(VodPlaylists, PlayTheirToneToTheEndWithTheirLength)
{
    const uint32_t h = lib.StreamCreateURL(url(GetParam()), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_NEAR(lengthMs(h), 6000.0, 100.0);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << "never ended";
    EXPECT_NEAR(double(heard.size() / 2), 6.0 * kRate, 0.1 * kRate);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
    EXPECT_GT(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 6 * 8000);
    EXPECT_LT(lib.StreamGetFilePosition(h, FILEPOS_END), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Http, VodPlaylists,
    ::testing::Values("files/tone.m3u8",    // AAC in MPEG-TS
                      "files/mp3.m3u8",     // MP3 in MPEG-TS
                      "files/fmp4.m3u8",    // AAC in fragmented MP4, after its initialisation section
                      "files/master.m3u8",  // a playlist of variants
                      // Redirected: the segments are found only beside where the playlist moved to.
                      "moved/tone.m3u8"));

// FFmpeg lands a seek at the start of a segment with no times on its first
// frames, so nothing could say where the sound is: a seek is ignored, as on
// live radio, and the sound goes on where it was.
TEST_F(HlsStreams, SeekInAVodPlaylistLeavesTheSoundGoingOn)
{
    const uint32_t h = lib.StreamCreateURL(url("files/tone.m3u8"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    std::vector<float> before;
    while (before.size() / 2 < size_t(kRate) && lib.ChannelIsActive(h) != Activity::Stopped)
        renderInto(h, before);
    lib.ChannelSetPosition(h, lib.ChannelSeconds2Bytes(h, 4.5f));
    const auto after = playToEnd(h);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    // What was buffered is dropped; the rest plays, not the last 1.5 s.
    EXPECT_GT(double(after.size() / 2), 3.5 * kRate);
    EXPECT_NEAR(amplitudeAt(after, 1000), 0.5, 0.05);
}

// The server adds a segment a second and drops the oldest, as live radio
// does: the stream plays on through the playlist's reloads, with no length.
TEST_F(HlsStreams, LivePlaylistPlaysOnAsTheServerAddsSegments)
{
    const uint32_t h = lib.StreamCreateURL(url("hlslive/live.m3u8"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    // The first playlist names 3 s of sound; what comes after is from the
    // segments the reloads found.
    std::vector<float> heard;
    const auto start = Clock::now();
    while ((requests("/hlslive/live.m3u8") < 4 || heard.size() / 2 < 6 * kRate) && msSince(start) < 20000)
        renderInto(h, heard);
    EXPECT_GE(requests("/hlslive/live.m3u8"), 4) << "the playlist was not reloaded three times";
    ASSERT_GE(heard.size() / 2, 6u * kRate);
    EXPECT_NE(lib.ChannelIsActive(h), Activity::Stopped);
    const std::vector<float> lastSecond(heard.end() - 2 * kRate, heard.end());
    EXPECT_NEAR(amplitudeAt(lastSecond, 1000), 0.5, 0.05);
    EXPECT_EQ(lib.ChannelGetLength(h), -1);
    // Freed while it waits for the next segment: at once.
    const auto freed = Clock::now();
    EXPECT_TRUE(lib.StreamFree(h));
    EXPECT_LT(msSince(freed), 500.0);
}

// A live playlist whose server stops adding segments: what it named plays,
// then the stream ends after the stall time, not after FFmpeg's thousand
// reloads.
TEST_F(HlsStreams, LivePlaylistThatStopsGrowingEndsAfterTheStallTime)
{
    const auto start = Clock::now();
    const uint32_t h = lib.StreamCreateURL(url("hlslive/short.m3u8"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h, 20000);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    // The last segment comes after 1 s; the demuxer may wait two segments'
    // length for more before the stall time counts.
    EXPECT_LT(msSince(start), 1000.0 + 2 * 1000.0 + kStallMs + 2000.0);
    EXPECT_NEAR(double(heard.size() / 2), 4.0 * kRate, 0.15 * kRate);
}

struct SchemeCase {
    const char* why;
    const char* playlist;  // served in files/, made from it by edit
    std::function<std::string(const std::string& text, const std::string& folder)> edit;
    double seconds;  // of sound heard; 0: no channel
};

std::ostream& operator<<(std::ostream& os, const SchemeCase& c)
{
    return os << c.why;
}

class SchemeCases : public HlsStreams, public ::testing::WithParamInterface<SchemeCase> {};

// Only http and https are opened for a playlist. The local files named
// here are real segments FFmpeg's own protocols would play.
TEST_P(SchemeCases, OnlyWebAddressesAreOpened)
{
    const SchemeCase& c = GetParam();
    const std::string name = "edited-" + std::to_string(std::hash<std::string>{}(c.why)) + ".m3u8";
    const std::string text = testing_support::readFile(folder->file(c.playlist));
    testing_support::writeFile(folder->file(name), c.edit(text, folder->path().string()));
    const auto start = Clock::now();
    const uint32_t h = lib.StreamCreateURL(url("files/" + name), 0, SAMPLE_FX);
    if (c.seconds == 0) {
        EXPECT_EQ(h, 0u) << c.why;
        EXPECT_LT(msSince(start), kOpenMs + 1000.0) << c.why;
        return;
    }
    ASSERT_NE(h, 0u) << c.why;
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h);
    EXPECT_NEAR(double(heard.size() / 2), c.seconds * kRate, 0.1 * kRate) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Playlists, SchemeCases,
    ::testing::Values(SchemeCase{"file segments", "tone.m3u8",
                                 [](std::string text, const std::string& folder) {
                                     for (int i = 0; i <= 6; ++i) {
                                         const std::string segment = "tone" + std::to_string(i) + ".ts";
                                         text = replaceLine(text, segment, "file://" + folder + "/" + segment);
                                     }
                                     return text;
                                 },
                                 0},
                      SchemeCase{"a file segment between web ones is skipped", "tone.m3u8",
                                 [](const std::string& text, const std::string& folder) {
                                     return replaceLine(text, "tone2.ts", "file://" + folder + "/tone2.ts");
                                 },
                                 5.0},
                      SchemeCase{"a file initialisation section", "fmp4.m3u8",
                                 [](const std::string& text, const std::string& folder) {
                                     return replaceLine(text, "#EXT-X-MAP:URI=\"fmp4_init.mp4\"",
                                                        "#EXT-X-MAP:URI=\"file://" + folder + "/fmp4_init.mp4\"");
                                 },
                                 0},
                      // Decrypting goes through FFmpeg's crypto protocol: encrypted streams
                      // are not played.
                      SchemeCase{"AES-128 encrypted segments", "aes.m3u8",
                                 [](const std::string& text, const std::string&) { return text; }, 0}));

}  // namespace
