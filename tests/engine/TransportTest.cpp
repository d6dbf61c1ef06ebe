// Pause, resume, stop, seek and the end watch, heard on the rendered output.

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "EngineFixture.h"

using testing_support::dataFile;

namespace {

// Silence with a 30 ms burst every half second from 0.5 s on.
std::vector<float> markers(double seconds)
{
    const int frames = int(seconds * EngineTest::kRate);
    const int every = EngineTest::kRate / 2;
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    for (int i = every; i < frames; ++i) {
        if (i % every < EngineTest::kRate * 3 / 100) {
            const float v = float(0.5 * std::sin(2 * M_PI * 1000.0 * (i % every) / EngineTest::kRate + 0.3));
            out[size_t(i) * 2] = out[size_t(i) * 2 + 1] = v;
        }
    }
    return out;
}

TEST_F(EngineTest, NothingOpenedReadsZeroAndTheEndWatchWaits)
{
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
    EXPECT_EQ(engine.GetLength(), 0);
    EXPECT_EQ(engine.GetPosition(), 0);
    render(50);
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
}

TEST_F(EngineTest, BufferLengthIsClamped)
{
    engine.SetBufferLength(100);
    EXPECT_EQ(lib.GetConfig(snd::CONFIG_BUFFER), 150u);
    engine.SetBufferLength(3000);
    EXPECT_EQ(lib.GetConfig(snd::CONFIG_BUFFER), 2000u);
}

TEST_F(EngineTest, PauseSilencesAtOnceAndResumeContinuesFromThere)
{
    engine.Play(QString::fromStdString(tone(1000, 2.0)));
    render(500);
    engine.Pause();
    EXPECT_EQ(engine.State, TAudioEngine::kStatePaused);
    const int at = engine.GetPosition();
    EXPECT_NEAR(at, 500, 10);
    const auto paused = render(300);
    EXPECT_EQ(peak(paused, 0), 0.0);
    EXPECT_EQ(engine.GetPosition(), at);

    engine.Resume();
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    const auto resumed = render(100);
    EXPECT_GT(peak(resumed, 0, 0), 0.4);
    EXPECT_NEAR(engine.GetPosition(), at + 100, 10);
}

TEST_F(EngineTest, StopSilencesAndTheEndWatchLeavesItStopped)
{
    engine.Play(QString::fromStdString(tone(1000, 0.5)));
    render(200);
    engine.Stop();
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
    EXPECT_EQ(peak(render(600), 0), 0.0);
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
}

TEST_F(EngineTest, PausedInTheLastFiftyMsEndsOnTheNextTick)
{
    engine.Play(QString::fromStdString(tone(1000, 1.0)));
    render(960);
    engine.Pause();
    engine.CheckTrackEnd();
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    engine.Stop();
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
}

// Later ticks leave the state alone: no stopped-then-ended on every tick
// for those who follow the state.
TEST_F(EngineTest, EndedTrackStaysEndedOnLaterTicks)
{
    std::vector<int> states;
    engine.OnStateChange = [&](int state) { states.push_back(state); };
    engine.Play(QString::fromStdString(tone(1000, 0.3)));
    ASSERT_GT(renderUntilEnded(), 0);
    render(100);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
    EXPECT_EQ(states,
              (std::vector<int>{TAudioEngine::kStatePlaying, TAudioEngine::kStateStopped, TAudioEngine::kStateEnded}));
}

// Far from the end the watch looks four times a second, not a hundred;
// within its last stretch every 10 ms again, and after a seek at once.
TEST_F(EngineTest, EndWatchLooksOftenOnlyNearTheEnd)
{
    engine.Play(QString::fromStdString(tone(1000, 2.0)));
    EXPECT_EQ(engine.EndWatchInterval(), 10);
    engine.CheckTrackEnd();
    EXPECT_EQ(engine.EndWatchInterval(), 250);
    render(1800);
    EXPECT_LT(engine.EndWatchInterval(), 250);
    engine.SetPosition(500);
    EXPECT_EQ(engine.EndWatchInterval(), 10);
    engine.Pause();
    engine.CheckTrackEnd();
    EXPECT_EQ(engine.EndWatchInterval(), 250);
    engine.Stop();
    EXPECT_EQ(engine.EndWatchInterval(), 0);
}

struct SeekCase {
    const char* file;  // a fixture, or empty for a WAV the test writes
    double toleranceMs;
};

std::ostream& operator<<(std::ostream& os, const SeekCase& c)
{
    return os << (*c.file ? c.file : "wav");
}

class Seeking : public EngineTest, public ::testing::WithParamInterface<SeekCase> {};

// After a seek to 1250 ms the next burst (at 1500 ms) is heard 250 ms later.
TEST_P(Seeking, LandsOnTheTargetAndDropsWhatWasBuffered)
{
    const std::string path = *GetParam().file ? dataFile(GetParam().file) : wav("markers.wav", markers(4.0));
    engine.Play(QString::fromStdString(path));
    render(300);
    engine.SetPosition(1250);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(engine.GetPosition(), 1250, 1);
    const auto out = render(400);
    const long onset = firstSound(out);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(onset * 1000.0 / kRate, 250.0, GetParam().toleranceMs);
    EXPECT_NEAR(engine.GetPosition(), 1650, 10);

    // Backwards too, and while paused.
    engine.Pause();
    engine.SetPosition(400);
    engine.Resume();
    const long back = firstSound(render(200));
    EXPECT_NEAR(back * 1000.0 / kRate, 100.0, GetParam().toleranceMs);
}

INSTANTIATE_TEST_SUITE_P(Formats, Seeking,
                         ::testing::Values(SeekCase{"", 0.05}, SeekCase{"markers.mp3", 30},
                                           SeekCase{"markers.ogg", 30}));

TEST_F(EngineTest, SeekOnWavIsSampleExact)
{
    // A ramp: every frame's value tells where it came from.
    const int frames = kRate;
    std::vector<float> ramp(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        ramp[size_t(i) * 2] = ramp[size_t(i) * 2 + 1] = float(i) / 65536.0f;
    engine.Play(QString::fromStdString(wav("ramp.wav", ramp, kRate, 2, 32, true)));
    engine.SetPosition(500);
    const auto out = render(10);
    EXPECT_FLOAT_EQ(out[0], float(kRate / 2) / 65536.0f);
}

// Names that are no playable file leave the state as it was; nothing hangs.
class BadFiles : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadFiles, FailCleanly)
{
    std::string path = GetParam();
    if (path == "<folder>")
        path = dir.path().string();
    else if (path == "<missing>")
        path = dir.file("missing.mp3");
    else if (path == "<fifo>") {
        path = dir.file("pipe.mp3");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else
        path = dataFile(path);
    engine.Play(QString::fromStdString(path));
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
    EXPECT_EQ(engine.GetLength(), 0);
    EXPECT_EQ(engine.GetFileName(), QString::fromStdString(path));
    render(30);
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadFiles,
                         ::testing::Values("empty.mp3", "truncated.mp3", "random.mp3", "not-audio.ogg", "<folder>",
                                           "<missing>", "<fifo>"));

// A file cut in the middle plays what is there and ends, though its header
// promised more.
TEST_F(EngineTest, FileCutShortPlaysWhatItHoldsAndEnds)
{
    engine.Play(QString::fromStdString(dataFile("half.mp3")));
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    const int ended = renderUntilEnded(3000);
    EXPECT_GT(ended, 900);
    EXPECT_LT(ended, 1100);
}

// A dead entry in a playing list must not keep the freed channel: the next
// tick ends it so the list moves on.
TEST_F(EngineTest, FailedOpenWhilePlayingEndsOnTheNextTick)
{
    engine.Play(QString::fromStdString(tone(1000, 2.0)));
    render(100);
    engine.Play(QString::fromStdString(dataFile("random.mp3")));
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetLength(), 0);
    EXPECT_EQ(peak(render(10), 0), 0.0);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

TEST_F(EngineTest, WmaOrCdNameThatFailsStillReadsAsPlayingThenEnds)
{
    for (const char* name : {"fake.wma", "track01.cda"}) {
        const std::string path = dir.file(name);
        testing_support::writeFile(path, "not a real file");
        engine.Stop();
        engine.Play(QString::fromStdString(path));
        EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying) << name;
        render(10);
        EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << name;
    }
}

// Addresses go to the internet path in any letter case; a leading blank
// makes the name a local file that does not exist.
TEST_F(EngineTest, AddressesAreRoutedByTheirScheme)
{
    for (const char* url : {"http://127.0.0.1:9/a.mp3", "HtTpS://127.0.0.1:9/a.mp3", "fTp://127.0.0.1:9/a.mp3"}) {
        engine.Stop();
        engine.Play(url);
        EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying) << url;
        EXPECT_EQ(engine.GetFileName(), url);
        ASSERT_TRUE(waitForOpen()) << url;
        render(10);
        EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << url;
    }
    engine.Stop();
    engine.Play(" http://127.0.0.1:9/a.mp3");
    EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
}

// Positions beyond 32 bits of bytes: a four-hour WAV (sparse, so it takes
// no room) reports its length and is not ended early.
TEST_F(EngineTest, TracksLongerThanThreeHoursKeepTheirLength)
{
    const std::string path = dir.file("long.wav");
    testing_support::writeWav(path, std::vector<float>(2 * 2, 0.0f), kRate, 2);
    const uint64_t dataBytes = uint64_t(4) * 3600 * kRate * 4;
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t riff = 0xFFFFFFFFu;  // as large as the format allows
        const uint32_t data = uint32_t(dataBytes);
        f.seekp(4);
        f.write(reinterpret_cast<const char*>(&riff), 4);
        f.seekp(40);
        f.write(reinterpret_cast<const char*>(&data), 4);
    }
    std::filesystem::resize_file(path, 44 + dataBytes);
    engine.Play(QString::fromStdString(path));
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(engine.GetLength(), 4 * 3600 * 1000, 1000);
    engine.SetPosition(3 * 3600 * 1000 + 30 * 60 * 1000);
    render(100);
    EXPECT_NEAR(engine.GetPosition(), 12'600'100, 50);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
}

}  // namespace

namespace {

// The end watch sleeps while stopped and wakes with playback: a track played
// in real time still ends by the watch's own timer.
TEST(EndWatch, WakesWithPlaybackAndEndsTheTrack)
{
    snd::SoundLibrary lib([](snd::Mixer& mixer, uint32_t) { return std::make_unique<snd::NullOutput>(mixer); });
    TAudioEngine engine(nullptr, &lib);
    testing_support::TempDir dir;
    const std::string path = dir.file("short.wav");
    testing_support::writeWav(path, testing_support::sine(440, 0.2, 44100, 2, 0.5), 44100, 2);
    QCoreApplication::processEvents();
    engine.Play(QString::fromStdString(path));
    QElapsedTimer waited;
    waited.start();
    while (engine.State != TAudioEngine::kStateEnded && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

}  // namespace
