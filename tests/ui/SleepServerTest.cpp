// The sleep timer heard through the real sound server: a constant level
// played by the real window, recorded from a private server's monitor,
// shows the fade's gain frame by frame, the silence after it and, when the
// timer is cancelled midway, how soon the sound comes back. The fade is
// shortened to 3 s; its curve is the one the 30 s fade follows.

#include <QApplication>

#include <chrono>
#include <cmath>
#include <optional>

#include "FormFixture.h"
#include "SoundServer.h"
#include "engine/sound/effects/FadeOut.h"
#include "ui/SleepTimer.h"

using namespace std::chrono_literals;

namespace {

constexpr float kLevel = 0.5f;
constexpr int kRate = 44100;
constexpr int kFadeMs = 3000;

using Steady = std::chrono::steady_clock;

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
}

class SleepThroughTheServer : public FormTest {
protected:
    SleepThroughTheServer() : FormTest(snd::OutputFactory{}) {}

    void SetUp() override
    {
        FServer.emplace(testing_support::SoundServer::Kind::PulseAudio, dir.path() / "server");
        const std::string missing = FServer->missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(FServer->start()) << FServer->error();
        make();
        // The system's clock, moved on by what the test skips.
        form->SleepTimer().SetClock([this] { return steadyMs() + FSkipped; });
        form->SleepTimer().SetFadeLength(kFadeMs);
        const std::string path = dir.file("level.wav");
        testing_support::writeWav(path, std::vector<float>(size_t(30 * kRate) * 2, kLevel), kRate, 2);
        form->player().AddFiles({QString::fromStdString(path)});
        record(500ms);  // the start
    }
    void TearDown() override
    {
        form.reset();
        FServer.reset();
    }

    // What the sink plays over the next stretch, the window running all
    // along; each 10 ms piece is given to during (its first frame's index)
    // as it comes, and noted with the time it came.
    std::vector<float> record(
        std::chrono::milliseconds length, const std::function<void(size_t)>& during = [](size_t) {})
    {
        FCame.clear();
        return FServer->recordWhile(
            [&](const std::vector<float>& sound) {
                FCame.push_back({sound.size() / 2, Steady::now()});
                QApplication::processEvents();
                during(sound.size() / 2);
                return true;
            },
            length);
    }
    // When the frame left the sink, as near as its piece says.
    Steady::time_point cameAt(size_t frame) const
    {
        for (const auto& [end, at] : FCame) {
            if (frame < end)
                return at - std::chrono::microseconds(int64_t(end - frame) * 1'000'000 / kRate);
        }
        return FCame.back().second;
    }
    void skipTo(int msBeforeStop) { FSkipped += 15 * 60'000 - msBeforeStop; }

    static double gainAt(const std::vector<float>& sound, size_t frame) { return sound[2 * frame] / kLevel; }

    std::optional<testing_support::SoundServer> FServer;
    std::vector<std::pair<size_t, Steady::time_point>> FCame;
    int64_t FSkipped = 0;
};

TEST_F(SleepThroughTheServer, FadesOnItsCurveIntoSilenceAndStops)
{
    form->pmSleepMinutes[0]->trigger();
    skipTo(kFadeMs + 700);
    const auto sound = record(std::chrono::milliseconds(kFadeMs + 2000));
    ASSERT_GT(sound.size(), size_t(kFadeMs + 1500) * kRate / 1000 * 2) << "the recording came short";
    const size_t frames = sound.size() / 2;

    // The fade's length and end told from where the level crosses its
    // values a quarter and three quarters of the way through: its last
    // tens of ms are below the sink's 16 bits, so where the sound stops
    // is not where the fade ends.
    const auto firstBelow = [&](double gain) {
        size_t i = 0;
        while (i < frames && gainAt(sound, i) > gain)
            ++i;
        return double(i);
    };
    const double quarter = firstBelow(snd::fadeGain(0.75));
    const double threeQuarters = firstBelow(snd::fadeGain(0.25));
    ASSERT_LT(threeQuarters, double(frames)) << "the level never fell";
    const double length = 2.0 * (threeQuarters - quarter);
    const double heardMs = length * 1000.0 / kRate;
    EXPECT_NEAR(heardMs, kFadeMs, 20.0) << "the fade lasted " << heardMs << " ms";
    RecordProperty("fadeMs", std::to_string(heardMs));
    const size_t end = size_t(std::ceil(threeQuarters + length / 4));
    const size_t start = size_t(std::max(0.0, double(end) - length));
    ASSERT_LT(end, frames) << "no silence came";
    double worst = 0;
    double step = 0;
    size_t rises = 0;
    for (size_t i = start; i < end; ++i) {
        const double left = (double(end) - double(i)) / length;
        worst = std::max(worst, std::fabs(gainAt(sound, i) - snd::fadeGain(left)));
        if (i > start) {
            step = std::max(step, std::fabs(double(sound[2 * i]) - sound[2 * i - 2]));
            if (gainAt(sound, i) > gainAt(sound, i - 1) + 1e-4)
                ++rises;
        }
    }
    EXPECT_EQ(rises, 0u) << "the level rose during the fade";
    EXPECT_LT(worst, 0.01) << "the level strays from the fade's curve";
    EXPECT_LT(step, 0.001) << "a step of " << step << " of full scale between frames";
    RecordProperty("largestStep", std::to_string(step));
    for (size_t i = end; i < frames; ++i)
        ASSERT_EQ(sound[2 * i], 0.0f) << "sound " << double(i - end) * 1000.0 / kRate << " ms after the fade";
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_EQ(form->player().GetCount(), 1);
    EXPECT_TRUE(form->pmSleepOff->isChecked());
}

TEST_F(SleepThroughTheServer, CancelledMidwayTheLevelIsBackWithinFiftyMs)
{
    form->pmSleepMinutes[0]->trigger();
    skipTo(kFadeMs + 500);
    std::optional<Steady::time_point> cancelled;
    size_t cancelFrame = 0;
    const auto sound = record(std::chrono::milliseconds(kFadeMs + 500), [&](size_t frame) {
        // Half way through the fade, as the recording has it.
        if (!cancelled && frame > size_t(500 + kFadeMs / 2) * kRate / 1000) {
            cancelled = Steady::now();
            cancelFrame = frame;
            form->pmSleepOff->trigger();
        }
    });
    ASSERT_TRUE(cancelled);
    ASSERT_LT(gainAt(sound, cancelFrame), 0.6) << "the fade had not begun";
    size_t back = cancelFrame;
    while (back < sound.size() / 2 && gainAt(sound, back) < 0.999)
        ++back;
    ASSERT_LT(back, sound.size() / 2) << "the level never came back";
    const double ms = std::chrono::duration<double, std::milli>(cameAt(back) - *cancelled).count();
    EXPECT_LT(ms, 50.0) << "the level came back " << ms << " ms after the cancel";
    RecordProperty("backAfterMs", std::to_string(ms));
    for (size_t i = back; i < sound.size() / 2; ++i)
        ASSERT_NEAR(gainAt(sound, i), 1.0, 1e-3) << "the fade went on after the cancel";
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
}

}  // namespace
