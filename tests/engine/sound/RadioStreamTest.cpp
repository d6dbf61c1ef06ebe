// Internet radio as a listener meets it, through the library's calls and a
// real server on loopback: song titles sent inside the stream, and a station
// whose connection drops being asked again.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "OggTone.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/bytes/IcyBlocks.h"

using namespace snd;
using testing_support::hexBytes;
using testing_support::LoopbackServer;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct TitleCase {
    std::string block;
    std::optional<std::string> title;
};

TEST(IcyBlocks, ReadsTheStreamTitle)
{
    const std::vector<TitleCase> cases = {
        {std::string("StreamTitle='Artist - Song';\0\0\0", 32), "Artist - Song"},
        {"StreamTitle='';", ""},
        {"StreamTitle='Don't Stop';StreamUrl='http://radio.example/';", "Don't Stop"},
        {"StreamTitle='Rock';n'Roll';", "Rock';n'Roll"},
        {"StreamTitle='cut short", "cut short"},
        {"StreamUrl='http://radio.example/';", std::nullopt},
        {std::string(48, '\0'), std::nullopt},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(IcyBlocks::streamTitle(c.block), c.title) << c.block;
}

// Blocks fall anywhere in the pieces curl hands over: however the body is
// cut, the sound comes out whole and every block is found.
TEST(IcyBlocks, TakesBlocksOutWhereverThePiecesBreak)
{
    constexpr int kInterval = 100;
    std::string body, sound;
    for (int i = 0; i < 5; ++i) {
        const std::string part(kInterval, char('a' + i));
        body += part;
        sound += part;
        const std::string text = i == 2 ? std::string() : "StreamTitle='" + std::to_string(i) + "';";
        const std::string padded = text + std::string((16 - text.size() % 16) % 16, '\0');
        body += char(padded.size() / 16);
        body += padded;
    }
    for (const size_t piece : {size_t(1), size_t(7), size_t(100), size_t(101), body.size()}) {
        IcyBlocks blocks;
        blocks.reset(kInterval);
        std::string out;
        std::vector<std::string> titles;
        for (size_t at = 0; at < body.size(); at += piece) {
            const size_t n = std::min(piece, body.size() - at);
            blocks.feed(
                body.data() + at, n, [&](const char* p, size_t k) { out.append(p, k); },
                [&](std::string_view block) { titles.push_back(*IcyBlocks::streamTitle(block)); });
        }
        EXPECT_EQ(out, sound) << "pieces of " << piece;
        EXPECT_EQ(titles, (std::vector<std::string>{"0", "1", "3", "4"})) << "pieces of " << piece;
    }
}

class RadioStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server.emplace(LoopbackServer::http()); }
    static void TearDownTestSuite() { server.reset(); }

    RadioStreams() : lib(manualOutputFactory()) { lib.Init(-1, 44100, 0, nullptr); }
    void SetUp() override { ASSERT_TRUE(server && server->running()) << "the test server did not start"; }

    static std::string url(const std::string& path) { return server->url(path); }
    ManualOutput& out() { return *static_cast<ManualOutput*>(lib.output()); }

    // Renders until the channel stops by itself or wallSeconds pass; the
    // silence played while it waits for bytes is left out.
    std::vector<float> playToEnd(uint32_t h, double wallSeconds)
    {
        std::vector<float> heard;
        const auto start = Clock::now();
        while (lib.ChannelIsActive(h) != Activity::Stopped && secondsSince(start) < wallSeconds) {
            if (lib.ChannelIsActive(h) == Activity::Stalled)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto block = out().render(1024);
            for (size_t i = 0; i < block.size(); i += 2) {
                if (block[i] != 0.0f || block[i + 1] != 0.0f) {
                    heard.push_back(block[i]);
                    heard.push_back(block[i + 1]);
                }
            }
        }
        return heard;
    }

    static inline std::optional<LoopbackServer> server;
    SoundLibrary lib;
};

// Three titles in three encodings, 1 s apart, in blocks every 8192 bytes
// (inside MPEG frames): each shows in turn, the bytes as sent, and the sound
// is exactly that of the same stream sent without titles.
TEST_F(RadioStreams, SongTitlesComeOutAndNeverReachTheDecoder)
{
    const std::vector<std::string> titles = {"Artist - Song \xE2\x99\xAA", "\x83\x65\x83\x58\x83\x67",
                                             "J\xFCrgen - Caf\xE9"};
    lib.SetConfig(CONFIG_NET_STALL, 3000);  // ends soon after the server will not give it again
    const std::string query = "rate=16000&limit=60000&metaint=8192&every=1&name=" + hexBytes("Test FM") + "&titles="
                              + hexBytes(titles[0]) + "," + hexBytes(titles[1]) + "," + hexBytes(titles[2]);
    const uint32_t h = lib.StreamCreateURL(url("icy/tone-noxing.mp3?once=icy&" + query), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    std::vector<std::string> seen;
    std::vector<float> heard;
    const auto start = Clock::now();
    while (lib.ChannelIsActive(h) != Activity::Stopped && secondsSince(start) < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto block = out().render(441);
        heard.insert(heard.end(), block.begin(), block.end());
        StreamTags tags;
        if (lib.ChannelGetTags(h, tags)) {
            EXPECT_EQ(tags.station, "Test FM");
            if ((seen.empty() && !tags.title.empty()) || (!seen.empty() && seen.back() != tags.title))
                seen.push_back(tags.title);
        }
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(seen, titles);
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 60000) << "sound bytes, blocks left out";

    const uint32_t plain = lib.StreamCreateURL(url("live/tone-noxing.mp3?limit=60000&once=plain"), 0, SAMPLE_FX);
    ASSERT_NE(plain, 0u);
    StreamTags none;
    EXPECT_FALSE(lib.ChannelGetTags(plain, none));
    ASSERT_TRUE(lib.ChannelPlay(plain, false));
    const auto reference = playToEnd(plain, 20);
    heard.erase(std::remove(heard.begin(), heard.end(), 0.0f), heard.end());
    std::vector<float> expected = reference;
    expected.erase(std::remove(expected.begin(), expected.end(), 0.0f), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(heard == expected) << heard.size() << " samples against " << expected.size();
}

// Block intervals no real server uses, and the longest block there is: the
// sound is still exactly the sound.
TEST_F(RadioStreams, AbsurdBlockIntervalsStillGiveTheSound)
{
    lib.SetConfig(CONFIG_NET_STALL, 1000);
    const std::string longest = hexBytes(std::string(4000, 'x'));
    const uint32_t plain = lib.StreamCreateURL(url("live/tone-noxing.mp3?limit=20000&once=absurd-plain"), 0, SAMPLE_FX);
    ASSERT_NE(plain, 0u);
    ASSERT_TRUE(lib.ChannelPlay(plain, false));
    const auto expected = playToEnd(plain, 20);
    ASSERT_FALSE(expected.empty());
    for (const std::string interval : {"1", "17"}) {
        const uint32_t h = lib.StreamCreateURL(url("icy/tone-noxing.mp3?limit=20000&every=0.01&once=absurd-" + interval
                                                   + "&metaint=" + interval + "&titles=" + longest + ",41"),
                                               0, SAMPLE_FX);
        ASSERT_NE(h, 0u) << interval;
        ASSERT_TRUE(lib.ChannelPlay(h, false));
        EXPECT_TRUE(playToEnd(h, 20) == expected) << "metaint " << interval;
        EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 20000) << interval;
    }
}

// A chained Ogg stream names each part's song in its comments: the title
// follows from part to part.
TEST_F(RadioStreams, ChainedOggNamesEachPartsSong)
{
    testing_support::TempDir folder;
    const std::string first = folder.file("first.ogg"), second = folder.file("second.ogg");
    ASSERT_TRUE(writeOggTone(first, 2.0, {{"ARTIST", "Ärtist"}, {"TITLE", "One"}}));
    ASSERT_TRUE(writeOggTone(second, 2.0, {{"TITLE", "Two"}}));
    const std::string chain = testing_support::readFile(first) + testing_support::readFile(second);
    testing_support::writeFile(folder.file("chain.ogg"), chain);
    const auto chains = LoopbackServer::http(folder.path().string());
    ASSERT_TRUE(chains.running());
    lib.SetConfig(CONFIG_NET_STALL, 1000);
    const uint32_t h = lib.StreamCreateURL(
        chains.url("live/chain.ogg?once=chain&limit=" + std::to_string(chain.size())), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    std::vector<std::string> seen;
    const auto start = Clock::now();
    while (lib.ChannelIsActive(h) != Activity::Stopped && secondsSince(start) < 10) {
        out().render(1024);
        StreamTags tags;
        if (lib.ChannelGetTags(h, tags) && (seen.empty() || seen.back() != tags.title))
            seen.push_back(tags.title);
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(seen, (std::vector<std::string>{"Ärtist - One", "Two"}));
}

// The server drops the station after 3 s and refuses it for 2 s: the channel
// waits in silence, never stopping, and plays again by itself (on the try
// after 2 s, or the one 5 s later when that came a hair too soon).
TEST_F(RadioStreams, DroppedStationIsAskedAgainAndPlaysOn)
{
    const uint32_t h = lib.StreamCreateURL(url("drop/tone-noxing.mp3?rate=4600&after=3&down=2&id=again"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    // Seconds at which sound was heard.
    std::vector<double> soundAt;
    float loudest = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < 13) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(lib.ChannelIsActive(h), Activity::Stopped) << "ended at " << secondsSince(start) << " s";
        const auto block = out().render(441);
        if (*std::max_element(block.begin(), block.end()) > 0.1f)
            soundAt.push_back(secondsSince(start));
        for (const float s : block)
            loudest = std::max(loudest, std::fabs(s));
    }
    // The frame that straddles the break is junk, not a burst of noise.
    EXPECT_LT(loudest, 0.55f);
    ASSERT_FALSE(soundAt.empty());
    double gap = 0, resumedAt = 0;
    for (size_t i = 1; i < soundAt.size(); ++i) {
        if (soundAt[i] - soundAt[i - 1] > gap) {
            gap = soundAt[i] - soundAt[i - 1];
            resumedAt = soundAt[i];
        }
    }
    EXPECT_GT(gap, 1.0) << "no gap while the server was down";
    EXPECT_LT(resumedAt, 11.5);
    EXPECT_GT(soundAt.back(), 12.5) << "the sound did not come back";
    const auto freeing = Clock::now();
    EXPECT_TRUE(lib.StreamFree(h));
    EXPECT_LT(secondsSince(freeing), 1.0);
}

// A server gone for good: tried again and again, the channel ends once the
// stall time has passed since the last bytes (8 s here, 30 s by default).
TEST_F(RadioStreams, StationGoneForGoodEndsWithinTheStallTime)
{
    lib.SetConfig(CONFIG_NET_STALL, 8000);
    const uint32_t h = lib.StreamCreateURL(url("drop/tone-noxing.mp3?rate=4600&after=1&down=-1&id=gone"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto start = Clock::now();
    playToEnd(h, 25);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_GT(secondsSince(start), 5.0) << "gave up before the tries";
    EXPECT_LT(secondsSince(start), 10.5);
}

// Stop while waiting for the next try: freed at once, and no try follows.
TEST_F(RadioStreams, FreeingEndsTheTries)
{
    const uint32_t h =
        lib.StreamCreateURL(url("drop/tone-noxing.mp3?rate=4600&after=1&down=-1&id=freed"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    playToEnd(h, 2.5);  // dropped after 1 s, refused at once: now waiting 2 s
    ASSERT_NE(lib.ChannelIsActive(h), Activity::Stopped);
    const auto freeing = Clock::now();
    EXPECT_TRUE(lib.StreamFree(h));
    EXPECT_LT(secondsSince(freeing), 0.5);
}

// A file whose connection breaks goes on from where it broke with a range
// request: all of it is heard, exactly once.
TEST_F(RadioStreams, BrokenFileResumesWhereItBroke)
{
    const uint32_t h = lib.StreamCreateURL(url("cutonce/tone.mp3?at=16000&id=resume"), 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = playToEnd(h, 10);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_EQ(lib.ChannelGetPosition(h) / 4, 88200);
    EXPECT_EQ(lib.StreamGetFilePosition(h, FILEPOS_DOWNLOAD), 33017);
    EXPECT_GT(heard.size() / 2, 80000u);
}

}  // namespace
