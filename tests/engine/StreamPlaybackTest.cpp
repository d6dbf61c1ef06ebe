// Internet streams and CD tracks through the engine: PlayUrl and Play of
// addresses against real servers on loopback, the end watch on streams with
// and without a length, the download position, and CD tracks of an image
// named by .cda files and by their addresses.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "CdImage.h"
#include "EngineFixture.h"
#include "HlsFiles.h"
#include "LoopbackServer.h"
#include "WaitUntil.h"
#include "base/CdAddress.h"

using testing_support::LoopbackServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOpenMs = 2000;
constexpr int kStallMs = 1000;

class EngineStreams : public EngineTest {
protected:
    static void SetUpTestSuite()
    {
        http.emplace(LoopbackServer::http());
        ftp.emplace(LoopbackServer::ftp("listener", "Zq7-secret-Wx"));
    }
    static void TearDownTestSuite()
    {
        http.reset();
        ftp.reset();
    }

    EngineStreams()
    {
        lib.SetConfig(snd::CONFIG_NET_TIMEOUT, kOpenMs);
        lib.SetConfig(snd::CONFIG_NET_STALL, kStallMs);
    }
    void SetUp() override { ASSERT_TRUE(http->running() && ftp->running()) << "a test server did not start"; }

    static QString address(const std::string& path)
    {
        if (path.starts_with("ftp:"))
            return QString::fromStdString("ftp://listener:Zq7-secret-Wx@127.0.0.1:" + std::to_string(ftp->port()) + "/"
                                          + path.substr(4));
        return QString::fromStdString(http->url(path));
    }

    // Renders in 10 ms steps with the end watch until the track has ended or
    // wallMs of real time passed; while the stream waits for bytes the test
    // waits too, so what is heard is the stream, not silence.
    std::vector<float> playUntilEnded(int wallMs = 8000)
    {
        std::vector<float> heard;
        const auto start = Clock::now();
        int last = -1;
        while (engine.State != TAudioEngine::kStateEnded && Clock::now() - start < std::chrono::milliseconds(wallMs)) {
            const auto block = render(10);
            heard.insert(heard.end(), block.begin(), block.end());
            if (engine.GetPosition() == last)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            last = engine.GetPosition();
        }
        return heard;
    }

    static inline std::optional<LoopbackServer> http;
    static inline std::optional<LoopbackServer> ftp;
};

struct UrlCase {
    const char* path;  // "ftp:" + file for the FTP server
    int lengthMs;      // 0: no length known
    int64_t bytes;     // of the file
};

std::ostream& operator<<(std::ostream& os, const UrlCase& c)
{
    return os << c.path;
}

class PlayingUrls : public EngineStreams, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(PlayingUrls, StartPlayAndEnd)
{
    const UrlCase& c = GetParam();
    EXPECT_TRUE(engine.PlayUrl(address(c.path)));
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetFileName(), address(c.path));
    ASSERT_TRUE(waitForOpen());
    EXPECT_NEAR(engine.GetLength(), c.lengthMs, 2);

    // The download bar: all of a small file is soon here (the total of a
    // body without a size is known once it has all come).
    testing_support::waitUntil(
        [&] {
            return engine.GetFilePosition(snd::FILEPOS_DOWNLOAD) >= c.bytes
                   && engine.GetFilePosition(snd::FILEPOS_END) >= 0;
        },
        std::chrono::seconds(3));
    EXPECT_EQ(engine.GetFilePosition(snd::FILEPOS_DOWNLOAD), c.bytes);
    EXPECT_EQ(engine.GetFilePosition(snd::FILEPOS_END), c.bytes);

    const auto heard = playUntilEnded();
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    EXPECT_NEAR(amplitudeAt(heard, 1000), 0.5, 0.05);
    // Freed at its end: nothing of it is left to read.
    EXPECT_EQ(engine.GetPosition(), 0);
    EXPECT_LT(engine.GetFilePosition(snd::FILEPOS_DOWNLOAD), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PlayingUrls,
    ::testing::Values(UrlCase{"files/tone.mp3", 2037, 33017}, UrlCase{"files/tone.ogg", 2000, 9456},
                      UrlCase{"redirect/files/tone.ogg", 2000, 9456},
                      UrlCase{"chunked/tone.ogg", 0, 9456},  // no size: no length, ends with its sound
                      UrlCase{"ftp:tone.ogg", 2000, 9456}, UrlCase{"ftp:tone.mp3", 2037, 33017}));

// A dead entry in a playing list moves on at once: the state reads playing
// and the next tick of the end watch ends it.
TEST_F(EngineStreams, AddressThatGivesNothingEndsOnTheNextTick)
{
    for (const std::string path :
         {"files/missing.mp3", "loop", "tofile", "garbage?bytes=65536", "stall", "ftp:missing.mp3"}) {
        engine.Play(QString::fromStdString(tone(1000, 2.0)));
        render(20);
        const auto start = Clock::now();
        engine.PlayUrl(address(path));
        EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying) << path;
        ASSERT_TRUE(waitForOpen()) << path;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kOpenMs + 1000)) << path;
        EXPECT_EQ(engine.GetLength(), 0) << path;
        EXPECT_EQ(engine.GetPosition(), 0) << path;
        EXPECT_EQ(peak(render(10), 0), 0.0) << path;
        EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << path;
    }
}

TEST_F(EngineStreams, RefusedConnectionEndsOnTheNextTick)
{
    engine.Play("http://127.0.0.1:9/radio.mp3");
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    ASSERT_TRUE(waitForOpen());
    render(10);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

// Play of an address goes the same way, letter case of the scheme aside.
TEST_F(EngineStreams, PlayOfAnAddressPlaysIt)
{
    QString url = address("files/tone.ogg");
    url.replace(0, 4, "HtTp");
    engine.Play(url);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    ASSERT_TRUE(waitForOpen());
    EXPECT_EQ(engine.GetLength(), 2000);
    render(100);
    EXPECT_GT(engine.GetPosition(), 0);
}

TEST_F(EngineStreams, ModuleAtAnAddressPlaysAsMusic)
{
    EXPECT_TRUE(engine.PlayUrl(address("files/tune.xm")));
    ASSERT_TRUE(waitForOpen());
    EXPECT_NEAR(engine.GetLength(), 2560, 10);
    EXPECT_LT(engine.GetFilePosition(snd::FILEPOS_END), 0) << "music has no download position";
    const auto heard = playUntilEnded();
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    EXPECT_GT(peak(heard, 0), 0.1);
}

// Live radio has no length; the end watch leaves it playing however long
// it runs, and it ends when the server ends it and will not give it again.
TEST_F(EngineStreams, LiveStreamPlaysUntilTheServerEndsIt)
{
    EXPECT_TRUE(engine.PlayUrl(address("live/tone-noxing.mp3?rate=20000&limit=40000&once=ends")));
    ASSERT_TRUE(waitForOpen());
    EXPECT_EQ(engine.GetLength(), 0);
    EXPECT_LT(engine.GetFilePosition(snd::FILEPOS_END), 0);
    EXPECT_GT(engine.GetFilePosition(snd::FILEPOS_DOWNLOAD), 0);
    render(200);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying) << "ended on length grounds";
    const auto heard = playUntilEnded();
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    EXPECT_GT(peak(heard, 0), 0.4);
}

TEST_F(EngineStreams, EndlessStreamStopsAndPlaysAgain)
{
    const QString url = address("live/tone-noxing.mp3?rate=20000");
    EXPECT_TRUE(engine.PlayUrl(url));
    ASSERT_TRUE(waitForOpen());
    render(300);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    engine.Pause();
    EXPECT_EQ(engine.State, TAudioEngine::kStatePaused);
    const int at = engine.GetPosition();
    EXPECT_EQ(peak(render(100), 0), 0.0);
    engine.Resume();
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    playUntilEnded(300);
    EXPECT_GT(engine.GetPosition(), at);

    // Stopping frees the stream; the play command opens it again.
    engine.Stop();
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
    EXPECT_EQ(engine.GetPosition(), 0);
    render(50);
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
    engine.Play(engine.GetFileName());
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    ASSERT_TRUE(waitForOpen());
    const auto again = playUntilEnded(300);
    EXPECT_GT(peak(again, 0), 0.4);
}

TEST_F(EngineStreams, StreamCutMidwayEnds)
{
    EXPECT_TRUE(engine.PlayUrl(address("cut/tone.mp3")));
    playUntilEnded();
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

TEST_F(EngineStreams, StreamWhoseServerStallsEnds)
{
    EXPECT_TRUE(engine.PlayUrl(address("stallafter/tone.mp3?at=16000")));
    const auto start = Clock::now();
    playUntilEnded(kStallMs + 4000);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kStallMs + 3000));
}

// HLS radio: an .m3u8 address is one stream, played by Play as any
// address, with the length its finished playlist gives.
TEST_F(EngineStreams, HlsAddressPlaysAsOneStream)
{
    testing_support::TempDir folder;
    ASSERT_TRUE(testing_support::writeHlsTone(folder.path().string(), "radio", {.seconds = 3}));
    auto server = LoopbackServer::http(folder.path().string());
    ASSERT_TRUE(server.running());
    const QString url = QString::fromStdString(server.url("files/radio.m3u8"));
    engine.Play(url);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetFileName(), url);
    ASSERT_TRUE(waitForOpen());
    EXPECT_NEAR(engine.GetLength(), 3000, 100);
    const auto heard = playUntilEnded();
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    // Rendered faster than it plays, the silence while the next segment
    // comes is left out.
    std::vector<float> sound;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
        if (heard[i] != 0.0f || heard[i + 1] != 0.0f)
            sound.insert(sound.end(), {heard[i], heard[i + 1]});
    }
    EXPECT_NEAR(double(sound.size() / 2), 3.0 * kRate, 0.1 * kRate);
    EXPECT_NEAR(amplitudeAt(sound, 1000), 0.5, 0.05);
}

// The title of an address is its last part; a password in it never shows.
TEST_F(EngineStreams, TitlesOfAddresses)
{
    EXPECT_EQ(engine.TitleFromPath(address("files/tone.mp3")), "tone");
    EXPECT_EQ(engine.TitleFromPath(address("ftp:tone.ogg")), "tone");
    EXPECT_EQ(engine.TitleFromPath("ftp://listener:Zq7-secret-Wx@127.0.0.1:21"), "127.0.0.1:21");
    EXPECT_EQ(engine.TitleFromPath("https://radio.example/live"), "live");
}

class EngineCd : public EngineTest {
protected:
    EngineCd()
    {
        lib.SetConfigString(snd::CONFIG_CD_DEVICE,
                            testing_support::writeCdImage(dir.path().string(), {{440, 0.25, 75}, {1000, 0.5, 120}}));
    }
    QString cda(int track) const
    {
        return QString::fromStdString(testing_support::cdaPath(dir.path().string(), track));
    }
};

TEST_F(EngineCd, TrackPlaysItsToneForItsLengthAndEnds)
{
    engine.Play(cda(2));
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetLength(), 1600);
    const auto start = render(500);
    EXPECT_NEAR(amplitudeAt(start, 1000), 0.5, 0.01);
    EXPECT_NEAR(engine.GetPosition(), 500, 15);
    engine.SetPosition(1200);
    render(10);
    EXPECT_NEAR(engine.GetPosition(), 1210, 15);
    const int endedAfter = renderUntilEnded();
    EXPECT_NEAR(1210 + endedAfter, 1600 - 50, 30);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

// Named by its address, a track opens in the background: the window never
// waits for the drive to spin up.
TEST_F(EngineCd, TrackByAddressOpensInTheBackgroundAndPlaysItsTone)
{
    const QString address = CdAddressOf(QString::fromStdString(dir.file("disc.cue")), 2);
    engine.Play(address);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetFileName(), address);
    ASSERT_TRUE(waitForOpen());
    EXPECT_EQ(engine.GetLength(), 1600);
    EXPECT_NEAR(amplitudeAt(render(500), 1000), 0.5, 0.01);
    const int endedAfter = renderUntilEnded();
    EXPECT_NEAR(500 + endedAfter, 1600 - 50, 30);
    EXPECT_EQ(engine.FailedOpensInARow(), 0);
}

// Blanks around a CD address are cut, as everywhere a name is told; only
// an internet address with a blank before it is a local file.
TEST_F(EngineCd, TrackByAddressWithBlanksAroundItPlays)
{
    engine.Play(QStringLiteral("  ") + CdAddressOf(QString::fromStdString(dir.file("disc.cue")), 2) + u'\t');
    ASSERT_TRUE(waitForOpen());
    EXPECT_EQ(engine.GetLength(), 1600);
    EXPECT_EQ(engine.FailedOpensInARow(), 0);
}

TEST_F(EngineCd, TrackByAddressThatIsNotThereEnds)
{
    for (const QString& address : {CdAddressOf(QString::fromStdString(dir.file("disc.cue")), 3),
                                   CdAddressOf(QString::fromStdString(dir.file("none.cue")), 1),
                                   QStringLiteral("cdda://sr0/x"), QStringLiteral("cdda:///dev/null/1")}) {
        engine.Play(address);
        EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying) << address.toStdString();
        ASSERT_TRUE(waitForOpen());
        render(10);
        EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << address.toStdString();
    }
    EXPECT_EQ(engine.FailedOpensInARow(), 4);
}

// The image's data a pipe no one writes to: the track, by its .cda file or
// by its address, ends as one that is not there, never waiting on the pipe.
TEST_F(EngineCd, TrackOfAnImageOnAPipeEnds)
{
    std::filesystem::remove(dir.file("disc.bin"));
    ASSERT_EQ(::mkfifo(dir.file("disc.bin").c_str(), 0600), 0);
    for (const QString& name : {cda(1), CdAddressOf(QString::fromStdString(dir.file("disc.cue")), 1)}) {
        engine.Play(name);
        EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying) << name.toStdString();
        ASSERT_TRUE(waitForOpen()) << name.toStdString();
        render(10);
        EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << name.toStdString();
    }
}

TEST_F(EngineCd, TrackThatIsNotThereEndsOnTheNextTick)
{
    lib.SetConfigString(snd::CONFIG_CD_DEVICE, dir.file("nothing.cue"));
    engine.Play(cda(1));
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    render(10);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

}  // namespace
