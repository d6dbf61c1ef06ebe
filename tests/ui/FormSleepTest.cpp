// The sleep timer in the real window, its sound pulled by hand and its
// clock moved with it: the menu, the hint, the fade and the stop by
// minutes, at a track's end and at the list's, and what Next and cancelling
// do meanwhile.

#include <QLabel>
#include <QMenu>

#include <cmath>

#include "FormFixture.h"
#include "engine/sound/effects/FadeOut.h"
#include "ui/Knob.h"
#include "ui/SleepTimer.h"

namespace {

constexpr float kLevel = 0.5f;

class SleepWindow : public FormTest {
protected:
    void SetUp() override
    {
        make();
        form->SleepTimer().SetClock([this] { return now; });
        form->SleepTimer().SetFadeLength(kFadeMs);
    }

    QString level(const std::string& name, double seconds)
    {
        const std::string path = dir.file(name);
        testing_support::writeWav(path, std::vector<float>(size_t(seconds * 44100) * 2, kLevel), 44100, 2);
        return QString::fromStdString(path);
    }
    // ms of sound as the running window makes it: the clock moves with the
    // sound, the end watch looks every 10 ms, the ticks come every 250 ms.
    // The gain of each 10 ms's last frame.
    std::vector<double> play(int ms)
    {
        std::vector<double> gains;
        auto* output = static_cast<snd::ManualOutput*>(lib.output());
        for (int t = 0; t < ms; t += 10) {
            const auto block = output->render(441);
            gains.push_back(block[block.size() - 2] / kLevel);
            form->player().CheckTrackEnd();
            now += 10;
            if (now % 250 == 0)
                form->Timer_NextTimer();
        }
        return gains;
    }
    double gainNow() { return play(10).back(); }
    QString hint()
    {
        form->Timer_StatTimer();
        return form->Panel_Stat->toolTip();
    }

    static constexpr int kFadeMs = 2000;
    int64_t now = 1'000'000;
};

TEST_F(SleepWindow, MenuSetsTheTimerAndTheHintCountsDown)
{
    ASSERT_NE(form->pmSleep, nullptr);
    EXPECT_EQ(form->pmSleep->title(), QStringLiteral("スリープタイマー"));
    EXPECT_EQ(form->pmSleepMinutes[0]->text(), QStringLiteral("15分後"));
    EXPECT_EQ(form->pmSleepMinutes[4]->text(), QStringLiteral("90分後"));
    EXPECT_EQ(form->pmSleepTrackEnd->text(), QStringLiteral("この曲の終わり"));
    EXPECT_EQ(form->pmSleepListEnd->text(), QStringLiteral("リストの終わり"));
    EXPECT_TRUE(form->pmSleepOff->isChecked());
    EXPECT_FALSE(hint().contains(QStringLiteral("スリープ")));

    form->pmSleepMinutes[1]->trigger();
    EXPECT_TRUE(form->pmSleepMinutes[1]->isChecked());
    EXPECT_FALSE(form->pmSleepOff->isChecked());
    EXPECT_TRUE(hint().endsWith(QStringLiteral("スリープまで 30:00"))) << hint().toStdString();
    now += 19'000;
    EXPECT_TRUE(hint().endsWith(QStringLiteral("スリープまで 29:41"))) << hint().toStdString();
    form->pmSleepMinutes[4]->trigger();
    EXPECT_TRUE(hint().endsWith(QStringLiteral("スリープまで 1:30:00"))) << hint().toStdString();
    form->pmSleepTrackEnd->trigger();
    EXPECT_TRUE(hint().endsWith(QStringLiteral("この曲の終わりでスリープ"))) << "nothing plays";
    form->pmSleepOff->trigger();
    EXPECT_FALSE(hint().contains(QStringLiteral("スリープ")));

    form->pmSleepMinutes[0]->trigger();
    closeWindow();
    make();
    EXPECT_TRUE(form->pmSleepOff->isChecked()) << "the timer is kept across runs";
    EXPECT_EQ(form->SleepTimer().Mode(), SleepMode::Off);
}

// By minutes: the fade's last seconds, then Stop as its button stops: the
// list stays, the volume knob too, and the next play is at full level.
TEST_F(SleepWindow, ByMinutesFadesThenStopsAsStopDoes)
{
    form->player().AddFiles({level("long.wav", 60), level("other.wav", 5)});
    form->RefreshList();
    const int volume = form->KnobVol->Position();
    play(500);
    form->pmSleepMinutes[0]->trigger();
    now += 15 * 60'000 - kFadeMs - 500;  // the clock moves on; the track has barely begun
    EXPECT_NEAR(gainNow(), 1.0, 1e-4);
    const auto gains = play(kFadeMs + 1000);
    // 490 ms (49 blocks) of full sound before the fade.
    for (size_t i = 1; i < gains.size(); ++i)
        EXPECT_LE(gains[i], gains[i - 1] + 1e-6) << "the gain rises at " << i * 10 << " ms";
    EXPECT_NEAR(gains[48], 1.0, 1e-3);
    EXPECT_NEAR(gains[49 + kFadeMs / 20], snd::fadeGain(0.5), 0.02);
    EXPECT_EQ(gains[49 + kFadeMs / 10 + 1], 0.0);
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_TRUE(form->pmSleepOff->isChecked());
    EXPECT_EQ(form->player().GetCount(), 2);
    EXPECT_EQ(form->KnobVol->Position(), volume);
    EXPECT_EQ(form->player().FadeOutLeft(), -1);
    form->btnPlayClick();
    play(100);
    EXPECT_NEAR(gainNow(), 1.0, 1e-4) << "the next play is faded";
}

// At the end of this track: its last seconds fade and the player stops
// there instead of moving on.
TEST_F(SleepWindow, AtTheTracksEndStopsThereWithoutMovingOn)
{
    form->player().AddFiles({level("a.wav", 4), level("b.wav", 4)});
    form->pmSleepTrackEnd->trigger();
    const auto gains = play(4600);
    EXPECT_NEAR(gains[150], 1.0, 1e-3) << "faded before its last seconds";
    EXPECT_NEAR(gains[300], snd::fadeGain(0.5), 0.03);
    EXPECT_LT(gains[395], 1e-3);
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_EQ(form->player().CurrentIndex, 0);
    EXPECT_TRUE(form->pmSleepOff->isChecked());
}

// A track the timer stops after has nothing opened to follow it; once the
// timer is cancelled the next entry is opened ahead again.
TEST_F(SleepWindow, AtTheTracksEndNothingIsOpenedToFollow)
{
    form->player().AddFiles({level("a.wav", 4), level("b.wav", 4)});
    form->pmSleepTrackEnd->trigger();
    play(2000);
    EXPECT_TRUE(form->player().PrimedName().isEmpty());
    form->pmSleepOff->trigger();
    play(500);
    EXPECT_TRUE(form->player().PrimedName().endsWith("b.wav")) << form->player().PrimedName().toStdString();
}

// At the end of the list: the first track ends at full level and the
// second follows; its end fades and stops.
TEST_F(SleepWindow, AtTheListsEndPlaysTheListThenStops)
{
    form->player().AddFiles({level("a.wav", 3), level("b.wav", 3)});
    form->pmSleepListEnd->trigger();
    const auto first = play(3300);
    EXPECT_GT(*std::min_element(first.begin(), first.begin() + 290), 0.999) << "the first track faded";
    EXPECT_EQ(form->player().CurrentIndex, 1);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    const auto second = play(3300);
    EXPECT_LT(second[260], snd::fadeGain(0.3));
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_EQ(form->player().CurrentIndex, 1);
}

struct NextCase {
    const char* name;
    bool byMinutes;
    bool fadeGoesOn;
};

void PrintTo(const NextCase& c, std::ostream* os)
{
    *os << c.name;
}

class NextDuringTheFade : public SleepWindow, public ::testing::WithParamInterface<NextCase> {};

// By minutes the clock goes on, so the fade does, on the next track; at the
// end of this track, the next one is this track now, and plays out loud.
TEST_P(NextDuringTheFade, FadeFollowsTheTimersKind)
{
    form->player().AddFiles({level("a.wav", 10), level("b.wav", 10)});
    if (GetParam().byMinutes) {
        form->pmSleepMinutes[0]->trigger();
        now += 15 * 60'000 - 10'000;
    } else {
        form->pmSleepTrackEnd->trigger();
    }
    play(10'000 - kFadeMs / 2);
    ASSERT_LT(gainNow(), 0.5);
    form->btnNextClick();
    const double gain = gainNow();
    if (GetParam().fadeGoesOn)
        EXPECT_LT(gain, 0.5);
    else
        EXPECT_NEAR(gain, 1.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NextDuringTheFade,
                         ::testing::Values(NextCase{"ByMinutes", true, true}, NextCase{"AtTheTracksEnd", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SleepWindow, CancellingMidFadeBringsTheSoundBackAtOnce)
{
    form->player().AddFiles({level("a.wav", 10)});
    form->pmSleepTrackEnd->trigger();
    play(10'000 - kFadeMs / 2);
    ASSERT_LT(gainNow(), 0.5);
    form->pmSleepOff->trigger();
    EXPECT_NEAR(gainNow(), 1.0, 1e-4);
    play(1500);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying) << "the list goes on as ever";
    EXPECT_NEAR(gainNow(), 1.0, 1e-4);
}

// A pause holds the track but not the clock: by minutes, the sound comes
// back where the clock has brought the fade. At a track's end a seek out
// of its last seconds brings the sound back at once.
TEST_F(SleepWindow, ResumeAndSeekFindTheFadeWhereTheTimerIsNow)
{
    form->player().AddFiles({level("a.wav", 20)});
    form->pmSleepMinutes[0]->trigger();
    now += 15 * 60'000 - kFadeMs - 500;
    play(1000);  // half a second into the fade
    form->btnPauseClick();
    now += 1000;  // paused, nothing rendered
    form->btnPlayClick();
    EXPECT_NEAR(gainNow(), snd::fadeGain(0.25 - 0.005), 0.01);

    form->pmSleepTrackEnd->trigger();
    form->SeekTo(19'000);
    EXPECT_NEAR(gainNow(), snd::fadeGain(0.5 - 0.005), 0.01);
    form->SeekTo(5'000);
    EXPECT_NEAR(gainNow(), 1.0, 1e-4);
}

}  // namespace
