// The sleep timer's reckoning with a clock the test moves: when it stops,
// and the fade it asks for, by minutes and at a track's or the list's end.

#include <gtest/gtest.h>

#include "ui/SleepTimer.h"

namespace {

// Taken from the timer itself, so the cases follow if the length of its fade changes.
constexpr int kFade = TSleepTimer::kFadeMs;

// A place with a track in it. The cases use an empty TSleepPlace for a stopped player instead.
TSleepPlace at(int positionMs, int lengthMs, bool lastEntry = false)
{
    return {true, positionMs, lengthMs, lastEntry};
}

// A left of -1 means that no stopping time can be told, which differs from 0, the time being up.
// An empty fade means that none is asked for yet.
struct SleepCase {
    const char* name;
    SleepMode mode;
    int64_t elapsedMs;  // on the clock since it was set (minutes: 30)
    TSleepPlace place;
    int64_t left;
    TSleepFade fade;
};

void PrintTo(const SleepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SleepReckoning : public ::testing::TestWithParam<SleepCase> {};

// The three modes share one body; elapsedMs matters to the minutes mode, while the other two
// reckon from the place alone and pass 0.
TEST_P(SleepReckoning, GivesTheTimeLeftAndTheFade)
{
    const SleepCase& c = GetParam();
    // Starts away from zero, so a timer that took the clock's reading for the time elapsed would
    // fail.
    int64_t now = 5000;
    TSleepTimer timer;
    // The clock goes in before the mode is set, since the minutes count from that moment. The
    // lambda holds now by reference, so moving the variable moves the timer's time.
    timer.SetClock([&] { return now; });
    if (c.mode == SleepMode::Minutes)
        timer.StopAfter(30);
    else if (c.mode == SleepMode::TrackEnd)
        timer.StopAtTrackEnd();
    else
        timer.StopAtListEnd();
    now += c.elapsedMs;
    EXPECT_EQ(timer.LeftMs(c.place), c.left);
    const TSleepFade fade = timer.Fade(c.place);
    EXPECT_EQ(fade.leftMs, c.fade.leftMs);
    EXPECT_EQ(fade.lengthMs, c.fade.lengthMs);
}

constexpr int64_t kHalfHour = 30 * 60'000;

// The time left is position to end, so 190'000 of 200'000 leaves 10'000. Past the set time it
// stops at 0 instead of going to -5000, and the fade is still given, so the sound does not come
// back up. The fade is also given 900 ms before it is to begin, with leftMs then greater than
// lengthMs. The names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SleepReckoning,
    ::testing::Values(
        SleepCase{"MinutesJustSet", SleepMode::Minutes, 0, at(0, 200'000), kHalfHour, {}},
        // By the clock, whatever the track does: stopped counts too.
        SleepCase{"MinutesWhileStopped", SleepMode::Minutes, kHalfHour - 100'000, {}, 100'000, {}},
        SleepCase{"MinutesFadeHandedOverAhead",
                  SleepMode::Minutes,
                  kHalfHour - kFade - 900,
                  at(0, 200'000),
                  kFade + 900,
                  {kFade + 900, kFade}},
        SleepCase{"MinutesInTheFade", SleepMode::Minutes, kHalfHour - 10'000, at(0, 200'000), 10'000, {10'000, kFade}},
        SleepCase{"MinutesPast", SleepMode::Minutes, kHalfHour + 5000, at(0, 200'000), 0, {0, kFade}},
        SleepCase{"TrackFarFromItsEnd", SleepMode::TrackEnd, 0, at(100'000, 200'000), 100'000, {}},
        SleepCase{"TrackInItsLastSeconds", SleepMode::TrackEnd, 0, at(190'000, 200'000), 10'000, {10'000, kFade}},
        // A track shorter than the fade fades all through.
        SleepCase{"ShortTrack", SleepMode::TrackEnd, 0, at(0, 12'000), 12'000, {12'000, 12'000}},
        SleepCase{"TrackStopped", SleepMode::TrackEnd, 0, {}, -1, {}},
        SleepCase{"StreamWithNoLength", SleepMode::TrackEnd, 0, at(50'000, 0), -1, {}},
        SleepCase{"ListNotYetAtItsLast", SleepMode::ListEnd, 0, at(190'000, 200'000, false), -1, {}},
        SleepCase{"ListAtItsLast", SleepMode::ListEnd, 0, at(190'000, 200'000, true), 10'000, {10'000, kFade}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SleepTimer, IsDueOnlyByMinutesOnceTheTimeIsUp)
{
    int64_t now = 0;
    TSleepTimer timer;
    timer.SetClock([&] { return now; });
    EXPECT_FALSE(timer.Due());
    timer.StopAfter(15);
    // One millisecond short of 900'000: the timer is due at the exact moment, not before it.
    now = 15 * 60'000 - 1;
    EXPECT_FALSE(timer.Due());
    now += 1;
    EXPECT_TRUE(timer.Due());
    // The clock still stands at the old deadline, so this also shows that a new mode drops the
    // minutes set earlier.
    timer.StopAtTrackEnd();
    EXPECT_FALSE(timer.Due()) << "the end of a track is not a time";
    EXPECT_TRUE(timer.StopsAtEnd({}));
    timer.StopAtListEnd();
    EXPECT_FALSE(timer.StopsAtEnd(at(0, 1000, false)));
    EXPECT_TRUE(timer.StopsAtEnd(at(0, 1000, true)));
    // The place given next has 10 ms left on the last entry, where either end mode would act;
    // after the cancel neither a fade nor a stop may come of it.
    timer.Cancel();
    EXPECT_EQ(timer.Mode(), SleepMode::Off);
    EXPECT_EQ(timer.Fade(at(990, 1000, true)), TSleepFade{});
    EXPECT_FALSE(timer.StopsAtEnd(at(0, 1000, true)));
}

}  // namespace
