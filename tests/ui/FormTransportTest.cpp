// Transport buttons, the three 250 ms ticks, seeking on the strip and the
// end of a track, with real tiny tracks.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "ui/Knob.h"
#include "ui/TrackPosImage.h"

namespace {

const QRgb kBar = qRgb(76, 212, 212);

// A silent WAV of the given length that takes no room on disk.
QString longSilence(const testing_support::TempDir& dir, int minutes)
{
    const std::string path = dir.file("long.wav");
    testing_support::writeWav(path, std::vector<float>(4, 0.0f), 44100, 2);
    const uint32_t bytes = uint32_t(minutes) * 60 * 44100 * 4;
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t riff = bytes + 36;
        f.seekp(4);
        f.write(reinterpret_cast<const char*>(&riff), 4);
        f.seekp(40);
        f.write(reinterpret_cast<const char*>(&bytes), 4);
    }
    std::filesystem::resize_file(path, 44 + uint64_t(bytes));
    return QString::fromStdString(path);
}

TEST_F(FormTest, StatusTickShowsTimesAndTheStrip)
{
    TForm1& f = make();
    f.player().AddFiles({track("a.wav", 1.0)});
    render(500);
    f.Timer_StatTimer();
    EXPECT_EQ(f.lblTime->text(), "00:00/00:01");
    EXPECT_EQ(f.Panel_Stat->toolTip(), "a");
    const QImage strip = f.TrackPosBitmap();
    ASSERT_EQ(strip.size(), QSize(157, 13));
    // 500 of 1000 ms fills trunc(157 * 0.5) = 78 columns.
    EXPECT_EQ(strip.pixel(77, 11), kBar);
    EXPECT_EQ(strip.pixel(78, 11), f.palette().color(QPalette::Button).rgb());
    EXPECT_EQ(strip.pixel(156, 6), kBar);  // the outline
    EXPECT_EQ(strip.pixel(120, 0), kBar);
    EXPECT_EQ(f.ImageTrackPos->image(), strip);
}

TEST_F(FormTest, StatusTickFormatsMinutesOfTheHour)
{
    TForm1& f = make();
    f.player().AddFiles({longSilence(dir, 75)});
    f.player().SetPosition((62 * 60 + 5) * 1000 + 400);
    render(10);
    f.Timer_StatTimer();
    EXPECT_EQ(f.lblTime->text(), "02:05/15:00");
}

TEST_F(FormTest, NothingOpenShowsZerosAndAnEmptyBar)
{
    TForm1& f = make();
    f.Timer_StatTimer();
    EXPECT_EQ(f.lblTime->text(), "00:00/00:00");
    EXPECT_EQ(f.TrackPosBitmap().pixel(40, 6), f.palette().color(QPalette::Button).rgb());
    f.ImageTrackPosMouseDown(100);
    EXPECT_EQ(f.player().GetPosition(), 0);
}

struct SeekCase {
    int x;
    int ms;
};

void PrintTo(const SeekCase& c, std::ostream* os)
{
    *os << "click at x " << c.x;
}

class StripSeek : public FormTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(StripSeek, ClickSeeksToItsShareOfTheLength)
{
    TForm1& f = shown();
    f.player().AddFiles({track("a.wav", 1.0)});
    QTest::mouseClick(f.ImageTrackPos, Qt::LeftButton, {}, QPoint(GetParam().x, 6));
    // The channel lands on the sample frame at or before the target, which
    // reads back as the millisecond before it.
    EXPECT_NEAR(f.player().GetPosition(), GetParam().ms, 1);
}

INSTANTIATE_TEST_SUITE_P(Clicks, StripSeek,
                         ::testing::Values(SeekCase{0, 0}, SeekCase{1, 6}, SeekCase{78, 496}, SeekCase{156, 993}));

TEST_F(FormTest, PlayResumesWhenPausedAndRestartsOtherwise)
{
    TForm1& f = make();
    f.player().AddFiles({track("a.wav", 2.0)});
    render(500);
    f.btnPauseClick();
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePaused);
    f.btnPlayClick();
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(f.player().GetPosition(), 500, 15);
    f.btnPlayClick();
    EXPECT_EQ(f.player().GetPosition(), 0);
    f.btnStopClick();
    EXPECT_EQ(f.player().State, TAudioEngine::kStateStopped);
}

TEST_F(FormTest, StatePanelFollowsThePlayState)
{
    TForm1& f = make();
    f.Timer_NextTimer();
    EXPECT_EQ(f.Panel_Stat->text(), "Stop");
    f.player().AddFiles({track("a.wav")});
    f.Timer_NextTimer();
    EXPECT_EQ(f.Panel_Stat->text(), "Play");
    f.btnPauseClick();
    f.Timer_NextTimer();
    EXPECT_EQ(f.Panel_Stat->text(), "Pause");
}

TEST_F(FormTest, EndedTrackGoesOnWithTheNextAndWrapsAround)
{
    TForm1& f = make();
    const QString a = track("a.wav", 0.2), b = track("b.wav", 0.2);
    f.player().AddFiles({a, b});
    ASSERT_GT(renderUntilEnded(), 0);
    f.Timer_NextTimer();
    EXPECT_EQ(f.Panel_Stat->text(), "End");
    EXPECT_EQ(f.player().GetFileName(), b);
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    ASSERT_GT(renderUntilEnded(), 0);
    f.Timer_NextTimer();
    EXPECT_EQ(f.player().GetFileName(), a);
}

TEST_F(FormTest, SingleRepeatPlaysTheSameTrackAgain)
{
    TForm1& f = shown();
    const QString a = track("a.wav", 0.2);
    f.player().AddFiles({a, track("b.wav", 0.2)});
    QTest::mouseClick(f.cbTanRip, Qt::LeftButton);
    EXPECT_TRUE(f.SingleRepeat);
    ASSERT_GT(renderUntilEnded(), 0);
    f.Timer_NextTimer();
    EXPECT_EQ(f.player().GetFileName(), a);
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(f.player().GetPosition(), 0);
}

// A list whose every entry fails to open (here: a 404 and a missing file)
// is tried once round and then stops, rather than asking the server four
// times a second for ever; one entry that plays keeps the list going.
class FailingList : public FormTest {
protected:
    FailingList() : notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") {}

    // Runs the window's ticks (the end watch every 10 ms, the next-track
    // tick every 250 ms) for wallMs of real time; opens finish meanwhile.
    void tick(int wallMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
        for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
            render(10);
            if (n % 25 == 0)
                form->Timer_NextTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    testing_support::RawServer notFound;
};

TEST_F(FailingList, PassThatOpensNothingStops)
{
    TForm1& f = make();
    f.player().AddFiles({QString::fromStdString(notFound.url("live")), QString::fromStdString(dir.file("gone.mp3"))});
    tick(3000);
    EXPECT_EQ(f.player().State, TAudioEngine::kStateStopped);
    EXPECT_EQ(f.Panel_Stat->text(), "Stop");
    EXPECT_LE(notFound.connections(), 2) << "the dead list was tried again and again";
    const int asked = notFound.connections();
    tick(1000);
    EXPECT_EQ(notFound.connections(), asked);

    // Single repeat of an entry that never opens stops too.
    f.SingleRepeat = true;
    f.player().PlayTrack(0);
    tick(2000);
    EXPECT_EQ(f.player().State, TAudioEngine::kStateStopped);
    EXPECT_LE(notFound.connections(), asked + 2);
}

TEST_F(FailingList, OneGoodEntryKeepsTheListGoing)
{
    TForm1& f = make();
    f.player().AddFiles({QString::fromStdString(notFound.url("live")), track("good.wav", 0.1)});
    tick(3000);
    EXPECT_NE(f.player().State, TAudioEngine::kStateStopped);
    EXPECT_GE(notFound.connections(), 3) << "the list stopped though one entry plays";
}

// What a dead list failed does not count against entries added after it:
// a new list begins a new pass.
TEST_F(FailingList, ANewListAfterADeadOneGetsAPassOfItsOwn)
{
    TForm1& f = make();
    QStringList dead;
    for (int i = 0; i < 4; ++i)
        dead << QString::fromStdString(notFound.url("dead" + std::to_string(i)));
    f.player().AddFiles(dead);
    tick(2000);
    ASSERT_EQ(f.player().State, TAudioEngine::kStateStopped);

    f.player().ClearPlaylist();
    const QString good = track("good.wav", 30.0);
    f.player().AddFiles({QString::fromStdString(notFound.url("dead")), good});
    tick(1000);
    EXPECT_EQ(f.player().GetFileName(), good) << "the new list stopped at its first dead entry";
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
}

TEST_F(FormTest, EndedWithAnEmptyListKeepsShowingEnd)
{
    TForm1& f = make();
    f.player().Play(track("a.wav", 0.2));
    ASSERT_GT(renderUntilEnded(), 0);
    for (int i = 0; i < 3; ++i) {
        f.Timer_NextTimer();
        EXPECT_EQ(f.Panel_Stat->text(), "End");
        EXPECT_EQ(f.player().State, TAudioEngine::kStateEnded);
    }
}

TEST_F(FormTest, DownloadBarShowsALocalFilesSize)
{
    TForm1& f = make();
    f.pbarDL->setRange(0, 100);
    f.pbarDL->setValue(40);
    f.Timer_DLTimer();  // nothing open: negative positions leave the bar
    EXPECT_EQ(f.pbarDL->maximum(), 100);
    EXPECT_EQ(f.pbarDL->value(), 40);
    const QString a = track("a.wav", 1.0);
    f.player().AddFiles({a});
    f.Timer_DLTimer();
    const int size = int(std::filesystem::file_size(a.toStdString()));
    EXPECT_EQ(f.pbarDL->maximum(), size);
    EXPECT_EQ(f.pbarDL->value(), size);
}

// A handler that fails stops its own timer; the others go on, and
// RestartTimers brings it back.
TEST_F(FormTest, FailingTimerStopsOnlyItselfUntilRestarted)
{
    TForm1& f = make();
    bool fail = true;
    f.BeforeTick = [&](QTimer* timer) {
        if (fail && timer == f.Timer_Stat)
            throw std::runtime_error("tick failed");
    };
    // The state tick goes on and shows the state meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Timer_Stat->isActive() && f.Panel_Stat->text() == "Stop"; }));
    EXPECT_TRUE(f.Timer_Next->isActive());
    EXPECT_TRUE(f.Timer_DL->isActive());
    EXPECT_TRUE(f.TimerVU->isActive() || f.VuTimerResting());
    EXPECT_EQ(f.lblTime->text(), "time");

    fail = false;
    f.RestartTimers();
    EXPECT_TRUE(f.Timer_Stat->isActive());
    EXPECT_EQ(f.Timer_Stat->interval(), 250);
    EXPECT_EQ(f.TimerVU->interval(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.lblTime->text() == "00:00/00:00"; })) << f.lblTime->text().toStdString();
}

// Stopped for two state ticks, the three quarter-second timers slow to one
// a second; playing, a click on the strip, or any key or click at the
// window brings them back at once.
TEST_F(FormTest, TicksSlowWhileStoppedAndQuickenWhenThePlayerMoves)
{
    TForm1& f = make();
    const auto intervals = [&] {
        return std::vector<int>{f.Timer_Stat->interval(), f.Timer_DL->interval(), f.Timer_Next->interval()};
    };
    const std::vector<int> quick(3, TForm1::kTickInterval), idle(3, TForm1::kIdleTickInterval);
    const auto resting = [&] { return QTest::qWaitFor([&] { return intervals() == idle; }); };
    EXPECT_TRUE(resting());

    f.player().Play(track("a.wav", 2.0));
    EXPECT_EQ(intervals(), quick);
    f.player().Stop();
    EXPECT_TRUE(resting());
    EXPECT_EQ(f.Panel_Stat->text(), "Stop");

    f.ImageTrackPosMouseDown(10);
    EXPECT_EQ(intervals(), quick);

    // Any key or click at the window quickens them too: a seek with Left
    // while stopped shows within a tick.
    const auto rest = [&] {
        f.Timer_NextTimer();
        f.Timer_NextTimer();
        return intervals() == idle;
    };
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(rest());
    QTest::keyClick(&f, Qt::Key_Left);
    EXPECT_EQ(intervals(), quick);
    EXPECT_LE(f.Timer_Stat->remainingTime(), TForm1::kTickInterval);
    ASSERT_TRUE(rest());
    QTest::mouseClick(f.KnobVol, Qt::RightButton);
    EXPECT_EQ(intervals(), quick);
}

}  // namespace
