// Equaliser, reverb, pan, volume, levels and spectrum, measured on what the
// output renders.

#include "EngineFixture.h"

namespace {

double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

class SoundControls : public EngineTest {
protected:
    // Tone amplitude with one band set, measured after the gain glide settles.
    double amplitudeWithBand(const std::string& file, int band, int gain, double hz)
    {
        std::array<int, TAudioEngine::kBandCount> gains{};
        gains[size_t(band)] = gain;
        engine.SetEqualizer(gains);
        engine.Play(QString::fromStdString(file));
        render(200);
        return amplitudeAt(render(300), hz);
    }
};

struct BandCase {
    int band;
    double centre;
    double farTone;  // two or more bands away
};

void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << "band " << c.band << " at " << c.centre << " Hz";
}

class Equaliser : public SoundControls, public ::testing::WithParamInterface<BandCase> {};

TEST_P(Equaliser, BoostRaisesItsCentreAndLeavesFarTonesAlone)
{
    const BandCase& c = GetParam();
    const std::string centre = tone(c.centre, 1.0, 0.1);
    const std::string far = tone(c.farTone, 1.0, 0.1);
    const double flatCentre = amplitudeWithBand(centre, c.band, 0, c.centre);
    const double boostedCentre = amplitudeWithBand(centre, c.band, 12, c.centre);
    EXPECT_NEAR(dB(boostedCentre / flatCentre), 12.0, 1.0);
    const double flatFar = amplitudeWithBand(far, c.band, 0, c.farTone);
    const double boostedFar = amplitudeWithBand(far, c.band, 12, c.farTone);
    EXPECT_NEAR(dB(boostedFar / flatFar), 0.0, 1.0);
    const double cutCentre = amplitudeWithBand(centre, c.band, -12, c.centre);
    EXPECT_NEAR(dB(cutCentre / flatCentre), -12.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Bands, Equaliser,
                         ::testing::Values(BandCase{0, 80, 500}, BandCase{5, 1000, 8000}, BandCase{7, 4000, 16000},
                                           BandCase{9, 16000, 1000}));

TEST_F(SoundControls, EqualiserChangeIsHeardWithinAnOutputPeriod)
{
    engine.Play(QString::fromStdString(tone(1000, 2.0, 0.1)));
    render(200);
    std::array<int, TAudioEngine::kBandCount> gains{};
    gains[5] = 12;
    engine.SetEqualizer(gains);
    render(30);  // the glide that keeps the change from clicking
    EXPECT_NEAR(dB(amplitudeAt(render(100), 1000) / 0.1), 12.0, 1.0);
}

// A single click: with the reverb on, sound goes on long after it.
TEST_F(SoundControls, ReverbLeavesADecayingTailOnlyWhenOn)
{
    std::vector<float> click(size_t(kRate) * 2, 0.0f);
    click[size_t(kRate / 10) * 2] = click[size_t(kRate / 10) * 2 + 1] = 0.9f;
    const std::string file = wav("click.wav", click);
    auto energy = [](const std::vector<float>& s, double fromMs, double toMs) {
        double e = 0;
        for (size_t i = size_t(fromMs * kRate / 1000) * 2; i < size_t(toMs * kRate / 1000) * 2; ++i)
            e += double(s[i]) * s[i];
        return e;
    };

    engine.SetReverb(0);
    engine.Play(QString::fromStdString(file));
    const auto wet = render(900);
    const double early = energy(wet, 200, 400);
    const double late = energy(wet, 600, 800);
    EXPECT_GT(early, 1e-4);
    EXPECT_GT(late, 0.0);
    EXPECT_LT(late, early);

    engine.SetReverb(-96);
    engine.Play(QString::fromStdString(file));
    const auto dry = render(900);
    EXPECT_EQ(energy(dry, 120, 900), 0.0);
    EXPECT_NEAR(peak(dry, 0), 0.9, 1e-3);
}

TEST_F(SoundControls, PanLeftSilencesRightAndNextTrackStartsCentred)
{
    const std::string file = tone(1000, 1.0);
    engine.Play(QString::fromStdString(file));
    engine.SetPan(-100);
    const auto left = render(100);
    EXPECT_NEAR(peak(left, 0), 0.5, 0.01);
    EXPECT_EQ(peak(left, 1), 0.0);
    engine.SetPan(100);
    render(10);  // the pan glides there within the first block
    EXPECT_EQ(peak(render(100), 0), 0.0);

    engine.Play(QString::fromStdString(file));
    const auto centred = render(100);
    EXPECT_NEAR(peak(centred, 0), 0.5, 0.01);
    EXPECT_NEAR(peak(centred, 1), 0.5, 0.01);
}

TEST_F(SoundControls, VolumeZeroSilencesAndHundredIsUnity)
{
    EXPECT_EQ(engine.GetVolume(), 100);
    engine.Play(QString::fromStdString(tone(1000, 1.0)));
    EXPECT_NEAR(peak(render(50), 0), 0.5, 0.01);
    engine.SetVolume(0);
    EXPECT_EQ(engine.GetVolume(), 0);
    render(10);  // the volume glides there within the first block
    EXPECT_EQ(peak(render(50), 0), 0.0);
    engine.SetVolume(50);
    const double half = peak(render(50), 0);
    EXPECT_GT(half, 0.0);
    EXPECT_LT(half, 0.5);
}

// Set before anything plays: stored, and heard on the first track.
TEST_F(SoundControls, SettingsMadeWhileNothingPlaysAreHeardOnTheNextTrack)
{
    std::array<int, TAudioEngine::kBandCount> gains{};
    gains[5] = 12;
    engine.SetEqualizer(gains);
    engine.SetReverb(0);
    EXPECT_EQ(engine.EqGains()[5], 12);
    EXPECT_EQ(engine.ReverbMix(), 0);
    engine.Play(QString::fromStdString(tone(1000, 1.0, 0.1)));
    render(100);
    EXPECT_NEAR(dB(amplitudeAt(render(300), 1000) / 0.1), 12.0, 1.5);  // the reverb adds a little

    // And they carry over to the next track.
    engine.SetReverb(-96);
    engine.Play(QString::fromStdString(tone(1000, 1.0, 0.1)));
    render(100);
    EXPECT_NEAR(dB(amplitudeAt(render(300), 1000) / 0.1), 12.0, 1.0);
}

TEST_F(SoundControls, FullScaleSineReadsFullLevelOnBothChannels)
{
    engine.Play(QString::fromStdString(tone(1000, 1.0, 1.0)));
    render(100);
    int right = 0, left = 0;
    engine.GetLevel(right, left);
    EXPECT_NEAR(left, 32768, 50);
    EXPECT_NEAR(right, 32768, 50);
}

TEST_F(SoundControls, LevelsKeepLeftAndRightApart)
{
    std::vector<float> leftOnly = testing_support::sine(1000, 1.0, kRate, 2, 0.5);
    for (size_t i = 1; i < leftOnly.size(); i += 2)
        leftOnly[i] = 0.0f;
    engine.Play(QString::fromStdString(wav("left.wav", leftOnly)));
    render(100);
    int right = -1, left = -1;
    engine.GetLevel(right, left);
    EXPECT_NEAR(left, 16384, 50);
    EXPECT_EQ(right, 0);
    engine.Pause();
    engine.GetLevel(right, left);
    EXPECT_EQ(left, 0);
}

TEST_F(SoundControls, SpectrumPeaksAtTheToneBinAndIsSilentUnlessPlaying)
{
    float fft[TAudioEngine::kFftSize];
    engine.Play(QString::fromStdString(tone(861.328125, 1.0, 1.0)));
    render(100);
    engine.GetFFTData(fft);
    EXPECT_EQ(std::max_element(fft, fft + TAudioEngine::kFftSize) - fft, 20);
    EXPECT_NEAR(fft[20], 0.5, 0.02);

    for (auto stop : {&TAudioEngine::Pause, &TAudioEngine::Stop}) {
        (engine.*stop)();
        std::fill(std::begin(fft), std::end(fft), 1.0f);
        engine.GetFFTData(fft);
        EXPECT_EQ(*std::max_element(fft, fft + TAudioEngine::kFftSize), 0.0f);
    }
}

}  // namespace
