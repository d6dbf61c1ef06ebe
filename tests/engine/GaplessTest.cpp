// Tracks that follow one another: the next name is opened ahead and its
// sound begins at the frame after the last of the track before, nothing
// missing, repeated or overlapped, while the engine reports as before (the
// end at the length less 50 ms, the window's tick moving on). The output is
// pulled by hand, with a queue as long as a sound server's, so the end of a
// track is rendered before it is heard, as it is on a device.

#include <array>
#include <cmath>
#include <optional>
#include <thread>

#include "EngineFixture.h"
#include "LoopbackServer.h"
#include "TaggedFiles.h"

namespace {

constexpr int kRate = 44100;
constexpr int kQueue = 4096;  // what the sound server holds of ours
constexpr double kHz = 997.0;
constexpr double kAmplitude = 0.5;
constexpr float kLsb = 1.5f / 32768.0f;  // 16-bit files: half a step, and some

// One sine, continuous over both parts, as interleaved frames of `channels`
// at `rate`, from frame `from` for `frames`.
std::vector<float> sinePart(int rate, int channels, int64_t from, int64_t frames)
{
    std::vector<float> out;
    out.reserve(size_t(frames * channels));
    for (int64_t i = from; i < from + frames; ++i) {
        const float v = float(kAmplitude * std::sin(2.0 * M_PI * kHz * double(i) / rate));
        for (int c = 0; c < channels; ++c)
            out.push_back(v);
    }
    return out;
}

double peak(const std::vector<float>& s, int channel, size_t fromFrame)
{
    double p = 0;
    for (size_t i = fromFrame * 2 + size_t(channel); i < s.size(); i += 2)
        p = std::max(p, double(std::fabs(s[i])));
    return p;
}

// The engine as the window drives it: it is told the name that follows,
// and the window's tick, `tickMs` after the end, plays that name.
class GaplessEngine : public ::testing::Test {
protected:
    explicit GaplessEngine(int queued = kQueue) : lib(snd::manualOutputFactory(queued)), engine(nullptr, &lib)
    {
        engine.FollowingName = [this] { return following; };
    }

    snd::ManualOutput& output() { return *static_cast<snd::ManualOutput*>(lib.output()); }

    // Renders ms in 10 ms steps, the end watch after each; once the track
    // has ended, the tick plays `following` after tickMs.
    std::vector<float> render(int ms, int tickMs = 100)
    {
        std::vector<float> out;
        for (int t = 0; t < ms; t += 10) {
            const auto block = output().render(kRate / 100);
            out.insert(out.end(), block.begin(), block.end());
            engine.CheckTrackEnd();
            if (engine.State != TAudioEngine::kStateEnded) {
                endedFor = -1;
                continue;
            }
            endedFor += 10;
            ++ends;
            if (endedFor >= tickMs && !following.isEmpty()) {
                engine.Play(following);
                ++moves;
            }
        }
        return out;
    }

    // Frames (stereo) of a 16-bit file cut from the continuous sine.
    std::string part(const std::string& name, int rate, int channels, int64_t from, int64_t frames)
    {
        const std::string path = dir.file(name);
        testing_support::writeWav(path, sinePart(rate, channels, from, frames), rate, channels, 16);
        return path;
    }

    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // The first frame from which out matches want (stereo), or -1.
    static long findRun(const std::vector<float>& out, const std::vector<float>& want, long from = 0)
    {
        const long frames = long(out.size() / 2), need = long(want.size() / 2);
        for (long at = from; at + need <= frames; ++at) {
            bool same = true;
            for (long i = 0; i < need && same; ++i)
                same = std::fabs(out[size_t(at + i) * 2] - want[size_t(i) * 2]) <= kLsb;
            if (same)
                return at;
        }
        return -1;
    }

    // Frames in [from, to) where out differs from want by more than tol;
    // the first such frame in firstBad.
    static long mismatches(const std::vector<float>& out, const std::vector<float>& want, long from, long to, float tol,
                           long* firstBad = nullptr)
    {
        long bad = 0;
        for (long i = from; i < to; ++i) {
            for (int c = 0; c < 2; ++c) {
                if (std::fabs(out[size_t(i) * 2 + c] - want[size_t(i) * 2 + c]) > tol) {
                    if (bad == 0 && firstBad)
                        *firstBad = i;
                    ++bad;
                    break;
                }
            }
        }
        return bad;
    }

    testing_support::TempDir dir;
    snd::SoundLibrary lib;
    TAudioEngine engine;
    QString following;
    int endedFor = -1;
    int ends = 0;
    int moves = 0;
};

// The cut falls between two samples far from a zero crossing.
constexpr int64_t kCut = kRate + 37;
constexpr int64_t kSecond = kRate + 211;

TEST(GaplessFixture, TheCutIsNoZeroCrossing)
{
    const auto at = sinePart(kRate, 1, kCut - 1, 2);
    EXPECT_GT(std::fabs(at[0]), 0.2);
    EXPECT_GT(std::fabs(at[1]), 0.2);
}

// Two files cut from one sine, played as the window plays a list: what is
// heard is the sine itself, sample for sample, through the seam; the end
// is reported at the length less 50 ms and the window's tick takes the
// next track up as it plays. Late ticks (a quarter second) and early ones
// hear the same.
struct TickCase {
    int tickMs;
    int queued;
};

class Seam : public GaplessEngine, public ::testing::WithParamInterface<TickCase> {
protected:
    Seam() : GaplessEngine(GetParam().queued) {}
};

TEST_P(Seam, HearsTheContinuousSourceAcrossTheSeam)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    following = q(b);
    engine.Play(q(a));
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    const int lengthA = engine.GetLength();

    std::vector<float> heard;
    int endedAtMs = -1;
    for (int t = 0; t < 2600 && moves == 0; t += 10) {
        const auto piece = render(10, GetParam().tickMs);
        heard.insert(heard.end(), piece.begin(), piece.end());
        if (endedAtMs < 0 && ends > 0)
            endedAtMs = t + 10;
    }
    ASSERT_EQ(moves, 1) << "the tick never moved on";
    // At the length less 50 ms as heard, or once the whole track has been
    // rendered into the queue (an ended channel's position is its end).
    const int queuedMs = GetParam().queued * 1000 / kRate;
    EXPECT_GE(endedAtMs, lengthA - 50 - queuedMs - 15) << "the end watch ended the track early";
    EXPECT_LE(endedAtMs, lengthA - 50 + 15) << "the end watch ended the track late";
    EXPECT_EQ(engine.GetFileName(), q(b));
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(engine.GetLength(), 1004, 2);  // the second part's own length
    // The second part has been heard since the seam, if it came yet.
    EXPECT_NEAR(engine.GetPosition(), std::max(0.0, double(long(heard.size() / 2) - kCut) * 1000.0 / kRate), 15);

    following.clear();  // the end of the list
    const auto rest = render(1200);
    heard.insert(heard.end(), rest.begin(), rest.end());
    ASSERT_GE(heard.size() / 2, size_t(kCut + kSecond));
    const auto want = sinePart(kRate, 2, 0, kCut + kSecond);
    // The list's last track is stopped at its length less 50 ms, as
    // described: without a queue to hold it, that much of its end goes.
    const long last = GetParam().queued > 0 ? kCut + kSecond : kCut + kSecond - kRate * 50 / 1000;
    long firstBad = -1;
    EXPECT_EQ(mismatches(heard, want, 0, last, kLsb, &firstBad), 0)
        << "first wrong frame " << firstBad << ", the seam at " << kCut;
    EXPECT_LT(peak(heard, 0, size_t(kCut + kSecond)), 1e-6) << "sound after the second part";
}

INSTANTIATE_TEST_SUITE_P(Ticks, Seam,
                         ::testing::Values(TickCase{10, kQueue}, TickCase{100, kQueue}, TickCase{250, kQueue},
                                           TickCase{10, 0}, TickCase{250, 0}),
                         [](const auto& info) {
                             return "tick" + std::to_string(info.param.tickMs) + "ms_queue"
                                    + std::to_string(info.param.queued);
                         });

// Single repeat: the same name follows itself, and the track loops with
// nothing between its end and its start.
TEST_F(GaplessEngine, SingleRepeatLoopsTheTrackWithoutASeam)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    following = q(a);
    engine.Play(q(a));
    const auto heard = render(3400, 250);
    EXPECT_EQ(moves, 3);
    std::vector<float> want;
    for (int round = 0; round < 3; ++round) {
        const auto once = sinePart(kRate, 2, 0, kCut);
        want.insert(want.end(), once.begin(), once.end());
    }
    ASSERT_GE(heard.size(), want.size());
    long firstBad = -1;
    EXPECT_EQ(mismatches(heard, want, 0, long(want.size() / 2), kLsb, &firstBad), 0)
        << "first wrong frame " << firstBad;
}

// The equaliser and the reverb run on across the seam: the two parts
// sound exactly as the one file they were cut from, the reverb's tail and
// the filters' state carried over, no click where they meet.
TEST_F(GaplessEngine, EffectsRunOnAcrossTheSeam)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    const std::string whole = part("whole.wav", kRate, 2, 0, kCut + kSecond);
    const std::array<int, TAudioEngine::kBandCount> gains{3, -6, 0, 9, 12, 12, -9, 6, 0, -15};
    const auto play = [&](TAudioEngine& e, snd::SoundLibrary& l, const std::string& first, int ms) {
        e.SetEqualizer(gains);
        e.SetReverb(0);
        e.Play(q(first));
        std::vector<float> out;
        for (int t = 0; t < ms; t += 10) {
            const auto block = static_cast<snd::ManualOutput*>(l.output())->render(kRate / 100);
            out.insert(out.end(), block.begin(), block.end());
            e.CheckTrackEnd();
            if (e.State == TAudioEngine::kStateEnded && !following.isEmpty()) {
                e.Play(following);
                following.clear();
            }
        }
        return out;
    };
    snd::SoundLibrary oneLib(snd::manualOutputFactory(kQueue));
    TAudioEngine one(nullptr, &oneLib);
    const auto reference = play(one, oneLib, whole, 1900);
    following = q(b);
    engine.FollowingName = [&] { return following.isEmpty() ? QString() : following; };
    const auto pair = play(engine, lib, a, 1900);
    ASSERT_EQ(pair.size(), reference.size());
    ASSERT_GT(peak(reference, 0, size_t(kCut)), 0.3) << "the effects silenced the sound";
    long firstBad = -1;
    EXPECT_EQ(mismatches(pair, reference, 0, kCut + kRate * 7 / 10, 1e-5f, &firstBad), 0)
        << "first frame that differs " << firstBad << ", the seam at " << kCut;
}

// Parts of other rates and channel counts: each is converted to the
// output's rate as it plays, the second begins where the first ends,
// and the sound goes on at the continuous sine's phase. Only the
// converter's own edge touches the frames at the seam.
struct FormatPair {
    int rateA, channelsA, framesA;
    int rateB, channelsB, framesB;
    bool exact;
};

void PrintTo(const FormatPair& c, std::ostream* os)
{
    *os << c.rateA << "x" << c.channelsA << " then " << c.rateB << "x" << c.channelsB;
}

class MixedPair : public GaplessEngine, public ::testing::WithParamInterface<FormatPair> {};

TEST_P(MixedPair, FollowsAtTheSinePhase)
{
    const FormatPair& c = GetParam();
    // Each part at its own rate, one sine in time across both.
    const std::string a = part("a.wav", c.rateA, c.channelsA, 0, c.framesA);
    std::vector<float> second;
    for (int i = 0; i < c.framesB; ++i) {
        const double t = double(c.framesA) / c.rateA + double(i) / c.rateB;
        for (int ch = 0; ch < c.channelsB; ++ch)
            second.push_back(float(kAmplitude * std::sin(2.0 * M_PI * kHz * t)));
    }
    const std::string b = dir.file("b.wav");
    testing_support::writeWav(b, second, c.rateB, c.channelsB, 16);
    following = q(b);
    engine.Play(q(a));
    auto heard = render(1600, 100);
    following.clear();
    const auto rest = render(1600);
    heard.insert(heard.end(), rest.begin(), rest.end());
    ASSERT_EQ(moves, 1);

    const long seam = long(int64_t(c.framesA) * kRate / c.rateA);
    const long end = seam + long(int64_t(c.framesB) * kRate / c.rateB);
    const auto want = sinePart(kRate, 2, 0, end);
    const long edge = c.exact ? 0 : 64;  // the converter's filter, each side
    const float tol = c.exact ? kLsb : 0.02f;
    EXPECT_EQ(mismatches(heard, want, 0, seam - edge, tol), 0) << "the first part";
    EXPECT_EQ(mismatches(heard, want, seam + edge, end - edge, tol), 0) << "the second part, against the sine";
    // At the seam itself: nothing louder than the sine, no gap of silence.
    double worst = 0;
    for (long i = seam - edge; i < seam + edge + 1; ++i)
        worst = std::max(worst, double(std::fabs(heard[size_t(i) * 2] - want[size_t(i) * 2])));
    EXPECT_LT(worst, c.exact ? kLsb : 0.5) << "a glitch at the seam";
    RecordProperty("seamError", std::to_string(worst));
    EXPECT_LT(peak(heard, 0, size_t(end + edge)), 0.01) << "sound after the end";
}

INSTANTIATE_TEST_SUITE_P(Formats, MixedPair,
                         ::testing::Values(FormatPair{44100, 1, 44137, 44100, 2, 44211, true},
                                           FormatPair{44100, 2, 44137, 44100, 1, 44211, true},
                                           FormatPair{48000, 2, 48160, 48000, 2, 48320, false},
                                           FormatPair{44100, 2, 44100, 22050, 1, 22050, false},
                                           FormatPair{22050, 1, 22050, 48000, 2, 48160, false}));

// Renders until the end watch ends the track, the tick not yet acting.
#define RENDER_UNTIL_ENDED(heard)                                                                                      \
    for (int t = 0; t < 5000 && engine.State != TAudioEngine::kStateEnded; t += 10) {                                  \
        const auto piece = render(10, 100000);                                                                         \
        heard.insert(heard.end(), piece.begin(), piece.end());                                                         \
    }

// A seek well before the end keeps the link: the track plays on from
// where it was sent and the next still follows at the exact frame. A seek
// once the track has ended (its end still to be heard) leaves the next
// sound going, as the tick moves on to it anyway.
TEST_F(GaplessEngine, SeekBeforeTheEndPlaysOnAndTheNextStillFollows)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    following = q(b);
    engine.Play(q(a));
    std::vector<float> heard = render(700);
    ASSERT_EQ(engine.PrimedName(), q(b));
    engine.SetPosition(300);
    const auto after = render(1200, 100);
    heard.insert(heard.end(), after.begin(), after.end());
    EXPECT_EQ(moves, 1);
    // The end of the first part, then the second from its first frame.
    const auto tailA = sinePart(kRate, 2, kCut - 2000, 2000);
    const auto headB = sinePart(kRate, 2, kCut, 4000);
    const long seam = findRun(heard, headB, long(0.7 * kRate));
    ASSERT_GT(seam, 0) << "the second part never began";
    EXPECT_EQ(findRun(heard, tailA, seam - 2000), seam - 2000) << "the first part's end is not right before the seam";
    EXPECT_NEAR(double(seam), 0.7 * kRate + (kCut - 0.3 * kRate), 0.012 * kRate) << "the seek was not heard";
}

TEST_F(GaplessEngine, SeekOnceEndedLeavesTheNextGoing)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    following = q(b);
    engine.Play(q(a));
    std::vector<float> heard;
    RENDER_UNTIL_ENDED(heard);
    ASSERT_EQ(engine.State, TAudioEngine::kStateEnded);
    engine.SetPosition(200);
    const auto after = render(600, 100);
    heard.insert(heard.end(), after.begin(), after.end());
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(mismatches(heard, sinePart(kRate, 2, 0, long(heard.size() / 2)), 0, long(heard.size() / 2), kLsb), 0);
}

// A pause while the end of the track is still to be heard (the next one's
// sound rendered after it) silences at once; the track counts as ended, as
// one paused at its end does, and the tick goes on to the next, which then
// plays from its first frame.
TEST_F(GaplessEngine, PauseAtTheSeamSilencesAndTheNextPlaysFromItsStart)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    following = q(b);
    engine.Play(q(a));
    std::vector<float> heard;
    RENDER_UNTIL_ENDED(heard);
    const long pausedAt = long(heard.size() / 2);
    ASSERT_LT(pausedAt, kCut) << "the end watch came after the seam was heard";
    engine.Pause();
    EXPECT_EQ(engine.State, TAudioEngine::kStatePaused);
    const auto quiet = render(100, 100000);
    EXPECT_LT(peak(quiet, 0, 441), 1e-6) << "sound after the pause";
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded) << "a track paused at its end ends";
    const auto after = render(800, 10);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetFileName(), q(b));
    // From its first frame, faded in over the first 4 ms as any start is.
    const long at = findRun(after, sinePart(kRate, 2, kCut + 200, 8000));
    ASSERT_GE(at, 200) << "the next part did not play from its start";
    EXPECT_LT(peak(std::vector<float>(after.begin(), after.begin() + (at - 200) * 2), 0, 0), 1e-6);
}

// A pause well before the end keeps the link: resumed, the track plays its
// end and the next follows at the exact frame.
TEST_F(GaplessEngine, PauseBeforeTheEndKeepsTheSeam)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    following = q(b);
    engine.Play(q(a));
    std::vector<float> heard = render(800);
    engine.Pause();
    render(300);
    engine.Resume();
    const auto after = render(1000, 100);
    EXPECT_EQ(moves, 1);
    const long seam = findRun(after, sinePart(kRate, 2, kCut, 4000));
    ASSERT_GT(seam, 2000);
    EXPECT_EQ(findRun(after, sinePart(kRate, 2, kCut - 2000, 2000), seam - 2000), seam - 2000);
}

// The list edited before the seam: what follows now is opened instead, and
// follows at the exact frame. Edited after the following sound began, the
// tick plays what the list now says, the sound that began giving way.
TEST_F(GaplessEngine, AListEditedBeforeTheSeamIsFollowedByItsNewNext)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    const std::string c = part("c.wav", kRate, 2, kCut, kSecond + 100);
    following = q(b);
    engine.Play(q(a));
    render(500);
    ASSERT_EQ(engine.PrimedName(), q(b));
    following = q(c);
    const auto heard = render(1300, 100);
    EXPECT_EQ(engine.GetFileName(), q(c));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(mismatches(heard, sinePart(kRate, 2, long(0.5 * kRate), long(heard.size() / 2)), 0,
                         long(heard.size() / 2), kLsb),
              0);
}

TEST_F(GaplessEngine, AListEditedAfterTheSeamPlaysWhatItNowSays)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut);
    const std::string b = part("b.wav", kRate, 2, kCut, kSecond);
    const std::string c = part("c.wav", kRate, 2, 0, kSecond);
    following = q(b);
    engine.Play(q(a));
    std::vector<float> heard;
    RENDER_UNTIL_ENDED(heard);
    const auto past = render(120, 100000);  // the second part's first 20 ms or more heard
    following = q(c);
    const auto after = render(300, 10);
    EXPECT_EQ(engine.GetFileName(), q(c));
    EXPECT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_GE(findRun(after, sinePart(kRate, 2, 2000, 4000)), 0) << "the edited list's next did not play";
}

// A next entry that does not open (missing, not audio, cut short, empty)
// takes the path it takes without any of this: the tick's play of it does
// what it would have done, with the same state and count of failures.
struct BadNext {
    const char* name;
    std::string (*make)(const testing_support::TempDir&);
};

void PrintTo(const BadNext& c, std::ostream* os)
{
    *os << c.name;
}

class BadFollower : public GaplessEngine, public ::testing::WithParamInterface<BadNext> {};

TEST_P(BadFollower, TakesTheDescribedPath)
{
    const std::string a = part("a.wav", kRate, 2, 0, kCut / 2);
    const std::string bad = GetParam().make(dir);
    // As it goes without a following track.
    snd::SoundLibrary plainLib(snd::manualOutputFactory(kQueue));
    TAudioEngine plain(nullptr, &plainLib);
    plain.Play(q(a));
    for (int t = 0; t < 1500 && plain.State != TAudioEngine::kStateEnded; t += 10) {
        static_cast<snd::ManualOutput*>(plainLib.output())->render(441);
        plain.CheckTrackEnd();
    }
    ASSERT_EQ(plain.State, TAudioEngine::kStateEnded);
    plain.Play(q(bad));
    std::vector<float> plainHeard;
    for (int t = 0; t < 1500; t += 10) {
        const auto block = static_cast<snd::ManualOutput*>(plainLib.output())->render(441);
        plainHeard.insert(plainHeard.end(), block.begin(), block.end());
        plain.CheckTrackEnd();
    }

    following = q(bad);
    engine.Play(q(a));
    std::vector<float> heard;
    RENDER_UNTIL_ENDED(heard);
    following.clear();
    engine.Play(q(bad));
    const auto after = render(1500);
    EXPECT_EQ(engine.State, plain.State);
    EXPECT_EQ(engine.FailedOpensInARow(), plain.FailedOpensInARow());
    EXPECT_EQ(engine.GetLength(), plain.GetLength());
    EXPECT_EQ(engine.GetFileName(), q(bad));
    EXPECT_NEAR(peak(after, 0, 0), peak(plainHeard, 0, 0), 0.01) << "not as loud as it plays alone";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BadFollower,
    ::testing::Values(
        BadNext{"missing", [](const testing_support::TempDir& d) { return d.file("missing.wav"); }},
        BadNext{"noise",
                [](const testing_support::TempDir& d) {
                    testing_support::writeFile(d.file("noise.wav"), testing_support::randomBytes(40000, 7));
                    return d.file("noise.wav");
                }},
        BadNext{"empty",
                [](const testing_support::TempDir& d) {
                    testing_support::writeFile(d.file("empty.mp3"), "");
                    return d.file("empty.mp3");
                }},
        BadNext{"cutHeader",
                [](const testing_support::TempDir& d) {
                    const std::string full = d.file("full.wav");
                    testing_support::writeWav(full, sinePart(kRate, 2, 0, 1000), kRate, 2, 16);
                    testing_support::writeFile(d.file("cut.wav"), testing_support::readFile(full).substr(0, 30));
                    return d.file("cut.wav");
                }},
        BadNext{"cutShort", [](const testing_support::TempDir&) { return testing_support::dataFile("truncated.mp3"); }},
        BadNext{"notAudio", [](const testing_support::TempDir&) { return testing_support::dataFile("not-audio.ogg"); }},
        BadNext{"absurdHeader",
                [](const testing_support::TempDir& d) {
                    const std::string full = d.file("big.wav");
                    testing_support::writeWav(full, sinePart(48000, 2, 0, 4800), 48000, 2, 16);
                    std::string bytes = testing_support::readFile(full);
                    bytes[22] = char(0xff);  // channels
                    bytes[23] = char(0x7f);
                    bytes[24] = bytes[25] = bytes[26] = char(0xff);  // rate
                    testing_support::writeFile(d.file("absurd.wav"), bytes);
                    return d.file("absurd.wav");
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Over http, where the length is known (a file with a Content-Length), the
// next entry is opened ahead in the background and follows at the frame.
TEST_F(GaplessEngine, AStreamWithAKnownLengthFollowsAtTheFrame)
{
    testing_support::ServedFolder served;
    ASSERT_TRUE(served.server().running());
    const auto root = served.root().path();
    testing_support::writeWav((root / "a.wav").string(), sinePart(kRate, 2, 0, kCut), kRate, 2, 16);
    testing_support::writeWav((root / "b.wav").string(), sinePart(kRate, 2, kCut, kSecond), kRate, 2, 16);
    following = q(served.server().url("files/b.wav"));
    engine.Play(q(served.server().url("files/a.wav")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !engine.Opening(); }, std::chrono::seconds(8),
                                           std::chrono::milliseconds(1)));
    std::vector<float> heard;
    for (int t = 0; t < 3000 && heard.size() / 2 < size_t(kCut + kSecond); t += 10) {
        const auto piece = render(10, 100);
        heard.insert(heard.end(), piece.begin(), piece.end());
        // The server is given the time it takes: nothing is heard before
        // the stream has filled its buffer.
        if (!engine.PrimedName().isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(engine.GetFileName(), following);
    const long start = findRun(heard, sinePart(kRate, 2, 0, 2000));
    ASSERT_GE(start, 0) << "the first part was not heard";
    ASSERT_GE(long(heard.size() / 2), start + kCut + kSecond);
    long firstBad = -1;
    const std::vector<float> from(heard.begin() + start * 2, heard.end());
    EXPECT_EQ(mismatches(from, sinePart(kRate, 2, 0, kCut + kSecond), 0, kCut + kSecond, kLsb, &firstBad), 0)
        << "first wrong frame " << firstBad << ", the seam at " << kCut;
}

}  // namespace

namespace {

// With ReplayGain on, the track opened ahead plays at its own gain from
// its first frame, and one that changes meanwhile is followed by the gain
// as it now is.
TEST_F(GaplessEngine, AFollowedTrackPlaysAtItsOwnGain)
{
    using testing_support::Metadata;
    const std::string loud = dir.file("loud.ogg");
    const std::string quiet = dir.file("quiet.ogg");
    testing_support::TaggedTone tone;
    tone.seconds = 1.0;
    ASSERT_TRUE(testing_support::writeTaggedTone(loud, Metadata{{"REPLAYGAIN_TRACK_GAIN", "-8.00 dB"}}, tone));
    ASSERT_TRUE(testing_support::writeTaggedTone(quiet, Metadata{{"REPLAYGAIN_TRACK_GAIN", "+2.00 dB"}}, tone));
    for (const bool changed : {false, true}) {
        engine.SetReplayGain({changed ? ReplayGainMode::Off : ReplayGainMode::Track, 0, true});
        following = q(quiet);
        engine.Play(q(loud));
        const auto first = render(300);
        if (changed)
            engine.SetReplayGain({ReplayGainMode::Track, 0, true});
        auto heard = render(900, 10);
        following.clear();
        const auto rest = render(400);
        heard.insert(heard.end(), rest.begin(), rest.end());
        ASSERT_EQ(engine.GetFileName(), q(quiet));
        // Well into the second track.
        const double at = testing_support::amplitudeAt({heard.end() - 4410 * 2 * 4, heard.end() - 4410 * 2}, 1000);
        EXPECT_NEAR(20 * std::log10(at / 0.25), 2.0, 0.3) << (changed ? "after a change" : "as opened ahead");
        moves = 0;
        engine.Stop();
    }
}

}  // namespace
