// ReplayGain measured on what the output renders: the tagged gain, the
// preamp and the clip guard heard from a track's first sound, a change
// heard while it plays without a click, and with it off, the very samples
// the player always gave.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "EngineFixture.h"
#include "LoopbackServer.h"
#include "TaggedFiles.h"

namespace {

using testing_support::Metadata;
using testing_support::TaggedTone;

double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The largest step between neighbouring samples of channel 0: a 1 kHz tone
// of amplitude a moves at most 2 pi 1000 / 44100 a a sample, a click far more.
double largestStep(const std::vector<float>& s)
{
    double step = 0;
    for (size_t i = 2; i < s.size(); i += 2)
        step = std::max(step, double(std::fabs(s[i] - s[i - 2])));
    return step;
}

class ReplayGain : public EngineTest {
protected:
    std::string tagged(const std::string& name, const Metadata& tags, TaggedTone tone = {})
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(testing_support::writeTaggedTone(path, tags, tone)) << path;
        return path;
    }
    std::vector<float> play(const std::string& file, int ms)
    {
        engine.Play(QString::fromStdString(file));
        return render(ms);
    }
    // The tone's amplitude once the track is under way.
    double heard(const std::string& file)
    {
        const auto sound = play(file, 400);
        return amplitudeAt({sound.begin() + 4410 * 2 * 2, sound.end()}, 1000);
    }
    static TReplayGain mode(ReplayGainMode m, int preamp = 0, bool clipGuard = true) { return {m, preamp, clipGuard}; }
};

const Metadata kTrackAndAlbum{{"REPLAYGAIN_TRACK_GAIN", "-8.00 dB"}, {"REPLAYGAIN_ALBUM_GAIN", "+2.00 dB"}};

TEST_F(ReplayGain, EachModePlaysItsGain)
{
    const std::string file = tagged("a.flac", kTrackAndAlbum);
    const double off = heard(file);
    ASSERT_NEAR(off, 0.25, 0.01);
    engine.SetReplayGain(mode(ReplayGainMode::Track));
    EXPECT_NEAR(dB(heard(file) / off), -8.0, 0.05);
    engine.SetReplayGain(mode(ReplayGainMode::Album));
    EXPECT_NEAR(dB(heard(file) / off), 2.0, 0.05);
    engine.SetReplayGain(mode(ReplayGainMode::Off));
    EXPECT_NEAR(dB(heard(file) / off), 0.0, 0.01);
}

// The tags are read before the first sound: no loud start at 0 dB.
TEST_F(ReplayGain, FirstSoundAlreadyHasItsGain)
{
    const std::string file = tagged("a.flac", kTrackAndAlbum, {.amplitude = 0.5});
    engine.SetReplayGain(mode(ReplayGainMode::Track));
    const auto sound = play(file, 300);
    const long first = firstSound(sound, 0.01);
    ASSERT_GE(first, 0) << "nothing heard";
    EXPECT_LT(first, 4410) << "the start was held too long";
    EXPECT_LE(peak(sound, 0), 0.5 * std::pow(10.0, -8.0 / 20.0) + 0.005);
}

struct LevelCase {
    const char* name;
    Metadata tags;
    double amplitude;
    TReplayGain replayGain;
    double expectedDb;  // against the tone as it was made
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplayGainLevels : public ReplayGain, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ReplayGainLevels, AsTagsPreampAndPeakSay)
{
    const LevelCase& c = GetParam();
    engine.SetReplayGain(c.replayGain);
    const auto sound = play(tagged("a.flac", c.tags, {.amplitude = c.amplitude}), 400);
    const std::vector<float> settled(sound.begin() + 4410 * 2 * 2, sound.end());
    EXPECT_NEAR(dB(amplitudeAt(settled, 1000) / c.amplitude), c.expectedDb, 0.05);
    EXPECT_LE(peak(settled, 0), 1.0);
    // The clip guard leaves a clean tone: nothing at its third harmonic.
    if (c.replayGain.ClipGuard) {
        EXPECT_LT(amplitudeAt(settled, 3000), 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayGainLevels,
    ::testing::Values(
        LevelCase{"UntaggedAtZero", {}, 0.25, {ReplayGainMode::Track, 0, true}, 0.0},
        LevelCase{"UntaggedAtThePreamp", {}, 0.25, {ReplayGainMode::Track, 6, true}, 6.0},
        LevelCase{"PreampAddsToTheGain", kTrackAndAlbum, 0.25, {ReplayGainMode::Track, 3, true}, -5.0},
        LevelCase{"NegativePreamp", kTrackAndAlbum, 0.25, {ReplayGainMode::Album, -15, true}, -13.0},
        LevelCase{"AlbumModeFallsBackOnTrack", {{"REPLAYGAIN_TRACK_GAIN", "-4 dB"}}, 0.25,
                  {ReplayGainMode::Album, 0, true}, -4.0},
        // +10 dB on a peak of 0.9 would clip: held to 0.9 at full scale.
        LevelCase{"ClipGuardHoldsThePeak", {{"REPLAYGAIN_TRACK_GAIN", "+10 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.9"}}, 0.9,
                  {ReplayGainMode::Track, 0, true}, -20.0 * std::log10(0.9)},
        LevelCase{"AbsurdGainIsIgnored", {{"REPLAYGAIN_TRACK_GAIN", "-1000 dB"}, {"REPLAYGAIN_ALBUM_GAIN", "nan"}}, 0.25,
                  {ReplayGainMode::Track, 0, true}, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the guard the same track clips (the mixer holds it at full
// scale), which is what the guard is for.
TEST_F(ReplayGain, WithoutTheClipGuardTheGainClips)
{
    engine.SetReplayGain(mode(ReplayGainMode::Track, 0, false));
    const auto sound = play(
        tagged("a.flac", {{"REPLAYGAIN_TRACK_GAIN", "+10 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.9"}}, {.amplitude = 0.9}), 400);
    const std::vector<float> settled(sound.begin() + 4410 * 2 * 2, sound.end());
    EXPECT_GT(amplitudeAt(settled, 3000), 0.1);
}

// With the option off the output is the described player's to the bit: a
// tagged track, also after the option was on and off again, sounds as one
// the option never saw; with it on, a track whose gain comes to 0 dB (no
// tags, or only absurd ones) is not touched either.
TEST_F(ReplayGain, OffIsBitIdenticalToThePlayerWithoutIt)
{
    const std::string file = tagged("a.flac", kTrackAndAlbum);
    const std::string untagged = tagged("b.flac", {});
    const std::string absurd = tagged("c.flac", {{"REPLAYGAIN_TRACK_GAIN", "+1000 dB"}});
    std::array<int, TAudioEngine::kBandCount> gains{};
    gains[3] = 6;
    engine.SetEqualizer(gains);  // the stage sits ahead of a working equaliser
    const auto never = play(file, 500);
    const auto neverUntagged = play(untagged, 500);
    engine.SetReplayGain(mode(ReplayGainMode::Track, 6));
    engine.SetReplayGain(mode(ReplayGainMode::Off, 6));
    EXPECT_TRUE(play(file, 500) == never) << "off after on changed the sound";
    engine.SetReplayGain(mode(ReplayGainMode::Track));
    EXPECT_TRUE(play(untagged, 500) == neverUntagged) << "an untagged track at 0 dB was touched";
    EXPECT_TRUE(play(absurd, 500) == neverUntagged) << "an absurd tag was taken";
}

// A change while a track plays is heard at once, gliding: no step between
// samples larger than the tone's own, on an output that queues sound ahead
// (what it queued is made again with the new gain) and on one that does not.
TEST_F(ReplayGain, ChangeWhilePlayingGlidesWithoutAClick)
{
    for (const int queued : {0, 4096}) {
        SCOPED_TRACE(queued);
        snd::SoundLibrary queuedLib(snd::manualOutputFactory(queued));
        TAudioEngine player(nullptr, &queuedLib);
        auto* out = static_cast<snd::ManualOutput*>(queuedLib.output());
        const std::string file = tagged("a.flac", kTrackAndAlbum, {.seconds = 4});
        player.SetReplayGain(mode(ReplayGainMode::Album));
        player.Play(QString::fromStdString(file));
        // Changes land mid-cycle, where a step would show.
        std::vector<float> sound = out->render(kRate / 5 + 11);
        const double before = amplitudeAt({sound.end() - 4410 * 2, sound.end()}, 1000);
        player.SetReplayGain(mode(ReplayGainMode::Track));
        const auto after = out->render(kRate / 5 + 7);
        sound.insert(sound.end(), after.begin(), after.end());
        player.SetReplayGain(mode(ReplayGainMode::Track, 6));
        const auto raised = out->render(kRate / 5);
        sound.insert(sound.end(), raised.begin(), raised.end());
        EXPECT_NEAR(dB(before / 0.25), 2.0, 0.05);
        // Heard within 50 ms of the change, whatever was queued.
        EXPECT_NEAR(dB(amplitudeAt({after.begin() + 2205 * 2, after.end()}, 1000) / 0.25), -8.0, 0.05);
        EXPECT_NEAR(dB(amplitudeAt({raised.begin() + 2205 * 2, raised.end()}, 1000) / 0.25), -2.0, 0.05);
        const double toneStep = 2 * M_PI * 1000 / kRate * 0.25 * std::pow(10.0, 2.0 / 20.0);
        EXPECT_LT(largestStep(sound), toneStep * 1.1) << "a click";
    }
}

// A track that opened with the option off has its tags read once it is
// turned on, and glides to its gain.
TEST_F(ReplayGain, TurnedOnWhilePlayingReadsTheTrackPlaying)
{
    const std::string file = tagged("a.flac", kTrackAndAlbum, {.hz = 1030, .seconds = 8});
    auto sound = play(file, 300);
    engine.SetReplayGain(mode(ReplayGainMode::Track));
    // The tags are read on the decode thread while the sound goes on; the
    // tone's cycles do not fit the 10 ms renders, so the gain comes in
    // mid-cycle, where a step would show.
    std::vector<float> last;
    for (int i = 0; i < 200 && (last.empty() || amplitudeAt(last, 1030) > 0.1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        last = render(30);
        sound.insert(sound.end(), last.begin(), last.end());
    }
    last = render(100);
    sound.insert(sound.end(), last.begin(), last.end());
    EXPECT_NEAR(dB(amplitudeAt(last, 1030) / 0.25), -8.0, 0.05);
    EXPECT_LT(largestStep(sound), 2 * M_PI * 1030 / kRate * 0.25 * 1.1) << "a click";
}

// An address has no tags to read without a second download: it plays at
// the preamp, as an untagged file does.
TEST_F(ReplayGain, AddressPlaysAtThePreamp)
{
    testing_support::ServedFolder served;
    ASSERT_TRUE(served.server().running());
    const std::string path = served.root().file("a.ogg");
    ASSERT_TRUE(testing_support::writeTaggedTone(path, kTrackAndAlbum, {.seconds = 4}));
    engine.SetReplayGain(mode(ReplayGainMode::Track, -6));
    engine.Play(QString::fromStdString(served.server().url("files/a.ogg")));
    ASSERT_TRUE(waitForOpen());
    render(200);
    EXPECT_NEAR(dB(amplitudeAt(render(300), 1000) / 0.25), -6.0, 0.2);
}

}  // namespace
