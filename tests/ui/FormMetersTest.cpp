// The meter panel of the real window: the two VU meters as designed, the
// VU tick while playing, paused and hidden, and the spectrum's images.

#include <QFrame>
#include <QTest>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "visual/AnalogMeter.h"
#include "visual/GaugePaintBox.h"
#include "visual/NamedColors.h"
#include "visual/SpectrumDisplay.h"

namespace {

class FormMeters : public FormTest {
protected:
    // A stereo track: a sine of `hz` at `left` in the left channel and at
    // `right` in the right one.
    QString stereoTrack(const std::string& name, double left, double right, double hz = 1000.0)
    {
        // The rate render() assumes, with 441 frames to each 10 ms.
        const int rate = 44100;
        std::vector<float> samples;
        // One second of sound, as interleaved left and right samples. Both channels use the same
        // sine, so they differ only in level.
        for (int i = 0; i < rate; ++i) {
            const double s = std::sin(2.0 * M_PI * hz * i / rate);
            samples.push_back(float(left * s));
            samples.push_back(float(right * s));
        }
        const std::string path = dir.file(name);
        testing_support::writeWav(path, samples, rate, 2);
        return QString::fromStdString(path);
    }

    // Starts the track and lets 300 ms of it play.
    void play(TForm1& f, const QString& path)
    {
        f.player().AddFiles({path});
        render(300);
        ASSERT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    }

    // Compares the pixels. It says something only after the window has been shown: before that
    // both images are null and would count as equal.
    bool showsBackground(TForm1& f) { return f.GaugePaintBox->Image() == f.Spectrum().SpectrumBackground(); }
};

// The values in which the two meters differ. `left` is the x position and also picks the meter to
// check.
struct MeterSetup {
    const char* name;
    const char* caption;
    int left;
    // A percentage of the full scale of 32768, with the resulting level in the next field: 13
    // gives 4259.84 and 10 gives 3276.8.
    int lowZone;
    float lowZoneValue;
};

void PrintTo(const MeterSetup& c, std::ostream* os)
{
    *os << c.name;
}

class FormVuMeter : public FormMeters, public ::testing::WithParamInterface<MeterSetup> {};

// Each needle meter sits in its place with its caption and shows the zones
// it was set up with: green up to its low threshold (13 % of kFull scale on
// the left, 10 % on the right), navy, then red from 91 %.
TEST_P(FormVuMeter, ShowsItsZonesAtTheDesignedLevels)
{
    const MeterSetup& c = GetParam();
    TForm1& f = shown();
    TAnalogMeter* m = c.left == 0 ? f.AnalogMeterL : f.AnalogMeterR;
    EXPECT_EQ(m->objectName(), c.name);
    EXPECT_EQ(m->geometry(), QRect(c.left, 0, 65, 50));
    EXPECT_EQ(m->parentWidget(), f.pnlImage);
    EXPECT_EQ(m->Caption(), c.caption);
    EXPECT_EQ(m->Bitmap().size(), QSize(65, 50));

    constexpr float kFull = 32768.0f;
    const TMeterLayout& l = m->Layout();
    // The ring between ticks (one every tenth), where nothing else is drawn.
    const auto ring = [&](float share) {
        return m->Bitmap().pixelColor(m->PointAt((l.outer + l.inner) / 2, m->AngleOf(share * kFull)));
    };
    EXPECT_EQ(ring(0.05f), named_color::Green);
    EXPECT_EQ(ring(0.45f), named_color::Navy);
    EXPECT_EQ(ring(0.85f), named_color::Navy);
    EXPECT_EQ(ring(0.95f), named_color::Red);
    // The knob takes the colour of the zone the level is in.
    const auto knob = [&](float share) {
        m->SetValue(share * kFull);
        return m->Bitmap().pixelColor(l.centre);
    };
    EXPECT_EQ(knob(c.lowZone / 100.0f - 0.01f), named_color::Green) << "just below " << c.lowZone << " %";
    EXPECT_EQ(knob(c.lowZone / 100.0f + 0.01f), named_color::Navy) << "just above " << c.lowZone << " %";
    EXPECT_EQ(knob(0.90f), named_color::Navy);
    EXPECT_EQ(knob(0.92f), named_color::Red);
}

INSTANTIATE_TEST_SUITE_P(Meters, FormVuMeter,
                         ::testing::Values(MeterSetup{"AnalogMeterL", "VU(L)", 0, 13, 4259.83984375f},
                                           MeterSetup{"AnalogMeterR", "VU(R)", 64, 10, 3276.80004882813f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormMeters, ShowBuildsTheSpectrumImages)
{
    TForm1& f = make();
    // The images are built when the window is first shown, not when the form is made.
    EXPECT_TRUE(f.Spectrum().SpectrumBackground().isNull());
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.Spectrum().SpectrumBackground().size(), QSize(127, 41));
    EXPECT_EQ(f.GaugePaintBox->geometry(), QRect(130, 0, 127, 41));
    EXPECT_EQ(f.GaugePaintBox->parentWidget(), f.pnlImage);
}

TEST_F(FormMeters, TickBeforeTheWindowShowsDrawsNothing)
{
    TForm1& f = make();
    // The track does play without a window, so the missing image comes from the form not being
    // shown and not from silence.
    play(f, stereoTrack("a.wav", 0.5, 0.5));
    f.TimerVUTimer();
    EXPECT_TRUE(f.GaugePaintBox->Image().isNull());
}

TEST_F(FormMeters, PlayingTickMovesEachNeedleByItsChannel)
{
    TForm1& f = shown();
    // 861.3 Hz makes exactly 20 cycles in 1024 samples. The last 20 ms hold about 17 cycles, so
    // the peak is sure to be among them.
    play(f, stereoTrack("a.wav", 0.5, 0.25, 44100.0 * 20 / 1024));
    f.TimerVUTimer();
    // Peak of the last 20 ms, kFull scale 32768.
    EXPECT_NEAR(f.AnalogMeterL->Value(), 16384.0f, 200.0f);
    EXPECT_NEAR(f.AnalogMeterR->Value(), 8192.0f, 200.0f);
    // The knob takes the colour of the zone the value lies in. 16384 and 8192 are both between the
    // low and the high zone, so both knobs are navy.
    EXPECT_EQ(f.AnalogMeterL->Bitmap().pixelColor(32, 38), named_color::Navy);
    EXPECT_EQ(f.AnalogMeterR->Bitmap().pixelColor(32, 38), named_color::Navy);
    // Straight up on the left meter, to the left of it on the right one.
    EXPECT_EQ(f.AnalogMeterL->Bitmap().pixelColor(32, 12), named_color::Black);
    // 16384 is half of the scale and puts the left needle upright; 8192 is a quarter of it, so the
    // right needle leaves this pixel free.
    EXPECT_NE(f.AnalogMeterR->Bitmap().pixelColor(32, 12), named_color::Black);
    EXPECT_FALSE(showsBackground(f));
}

TEST_F(FormMeters, KnobsShowEachMetersOwnZones)
{
    TForm1& f = shown();
    // 4000 of 32768: below the left meter's low zone end, above the right one's.
    play(f, stereoTrack("a.wav", 4000.0 / 32768.0, 4000.0 / 32768.0));
    f.TimerVUTimer();
    // Checked first because the colours below depend on it: the value has to lie between the two
    // low zone ends, 3276.8 and 4259.84.
    ASSERT_NEAR(f.AnalogMeterL->Value(), 4000.0f, 60.0f);
    EXPECT_EQ(f.AnalogMeterL->Bitmap().pixelColor(32, 38), named_color::Green);
    EXPECT_EQ(f.AnalogMeterR->Bitmap().pixelColor(32, 38), named_color::Navy);
}

TEST_F(FormMeters, FullScaleSignalPutsTheNeedlesAtTheEnd)
{
    TForm1& f = shown();
    // 0.95 of full scale is about 31130, still above the high zone's start at 29818.88, so both
    // knobs turn red.
    play(f, stereoTrack("a.wav", 1.0, 0.95));
    f.TimerVUTimer();
    EXPECT_GE(f.AnalogMeterL->Value(), 32000.0f);
    // A sample at full scale must not carry the value past the meter's maximum.
    EXPECT_LE(f.AnalogMeterL->Value(), 32768.0f);
    EXPECT_EQ(f.AnalogMeterL->Bitmap().pixelColor(32, 38), named_color::Red);
    EXPECT_EQ(f.AnalogMeterR->Bitmap().pixelColor(32, 38), named_color::Red);
}

TEST_F(FormMeters, PausingLeavesTheNeedlesAndShowsTheEmptySpectrum)
{
    TForm1& f = shown();
    play(f, stereoTrack("a.wav", 0.5, 0.25, 861.0));
    f.TimerVUTimer();
    const float left = f.AnalogMeterL->Value();
    // QImage copies on write, so this keeps the present pixels even if the meter is drawn again.
    const QImage needle = f.AnalogMeterL->Bitmap();
    f.btnPauseClick();
    render(100);
    f.TimerVUTimer();
    // The first tick after pausing swaps the spectrum for its empty background while the needles
    // stay where they were.
    EXPECT_TRUE(showsBackground(f));
    EXPECT_EQ(f.AnalogMeterL->Value(), left);
    EXPECT_TRUE(f.AnalogMeterL->Bitmap() == needle);

    // Idle ticks copy nothing more.
    const int changes = f.GaugePaintBox->Changes();
    for (int i = 0; i < 10; ++i)
        f.TimerVUTimer();
    EXPECT_EQ(f.GaugePaintBox->Changes(), changes);
}

TEST_F(FormMeters, HiddenPanelChangesNothing)
{
    TForm1& f = shown();
    play(f, stereoTrack("a.wav", 0.5, 0.25));
    f.TimerVUTimer();
    // Hides the panel directly, without a layout change, so only the tick's own look at the panel
    // is tested.
    f.pnlImage->hide();
    const int changes = f.GaugePaintBox->Changes();
    const float left = f.AnalogMeterL->Value();
    const float peak = f.Spectrum().PeakHeight(1);
    f.btnStopClick();
    // A much quieter track: a tick that still worked would drop the left needle from about 16384
    // to about 3277.
    play(f, stereoTrack("b.wav", 0.1, 0.1));
    for (int i = 0; i < 5; ++i)
        f.TimerVUTimer();
    EXPECT_EQ(f.GaugePaintBox->Changes(), changes);
    EXPECT_EQ(f.AnalogMeterL->Value(), left);
    EXPECT_EQ(f.Spectrum().PeakHeight(1), peak);
}

TEST_F(FormMeters, SpectrumShowsTheBandOfTheTone)
{
    TForm1& f = shown();
    // 861.3 Hz lies on bin 20, band 1; a quarter of kFull scale reads about 0.125.
    play(f, stereoTrack("a.wav", 0.25, 0.25, 44100.0 * 20 / 1024));
    f.TimerVUTimer();
    // Hides the fixture's shown() for the rest of this test.
    const QImage& shown = f.GaugePaintBox->Image();
    // The bar is compared with the gradient row by row. A match at y = 39 and at y = 15 shows that
    // it covers at least that stretch from the bottom up.
    EXPECT_EQ(shown.pixelColor(2, 39), f.Spectrum().BarGradient().pixelColor(0, 39));
    EXPECT_EQ(shown.pixelColor(2, 15), f.Spectrum().BarGradient().pixelColor(0, 15));
    EXPECT_EQ(shown.pixelColor(20, 39), QColor(0, 0, 0));  // band 4 hears nothing
}

TEST_F(FormMeters, PeaksCarryOverToTheNextTrack)
{
    TForm1& f = shown();
    play(f, stereoTrack("a.wav", 0.25, 0.25, 44100.0 * 20 / 1024));
    f.TimerVUTimer();
    const float raised = f.Spectrum().PeakHeight(1);
    // The peak has to be well up first; otherwise finding it unchanged later would prove nothing.
    ASSERT_GT(raised, 20.0f);
    f.btnStopClick();
    // A tick while stopped, which must neither lower the peak nor count towards its hold.
    f.TimerVUTimer();
    // Silence pushes no new peak up, so the height read below can only come from the first track.
    play(f, stereoTrack("b.wav", 0.0, 0.0));
    f.TimerVUTimer();
    EXPECT_EQ(f.Spectrum().PeakHeight(1), raised);  // held, not reset
    EXPECT_EQ(f.Spectrum().PeakHold(1), 1);
}

TEST_F(FormMeters, FailingTickStopsOnlyTheVuTimer)
{
    TForm1& f = shown();
    bool fail = true;
    f.BeforeTick = [&](QTimer* timer) {
        if (fail && timer == f.TimerVU)
            throw std::runtime_error("tick failed");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.TimerVU->isActive(); })) << "the failing tick stopped nothing";
    EXPECT_TRUE(f.Timer_Stat->isActive());
    EXPECT_TRUE(f.Timer_DL->isActive());
    EXPECT_TRUE(f.Timer_Next->isActive());
    EXPECT_EQ(f.GaugePaintBox->Changes(), 0);

    fail = false;
    f.RestartTimers();
    EXPECT_TRUE(f.TimerVU->isActive());
    EXPECT_EQ(f.TimerVU->interval(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsBackground(f); }));
}

// Stopped, the timer draws the empty display once and then rests until
// something plays; hiding the panel rests it too, showing it wakes it.
TEST_F(FormMeters, VuTimerRestsWhileThereIsNothingToShow)
{
    TForm1& f = shown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.TimerVU->isActive(); })) << "never rested";
    EXPECT_TRUE(f.VuTimerResting());
    EXPECT_TRUE(showsBackground(f));

    play(f, stereoTrack("a.wav", 0.5, 0.5));
    EXPECT_TRUE(f.TimerVU->isActive());
    EXPECT_EQ(f.TimerVU->interval(), 50);

    f.pnlhyoj(2);  // the list alone
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.TimerVU->isActive(); })) << "runs with its panel hidden";
    f.pnlhyoj(7);
    EXPECT_TRUE(f.TimerVU->isActive());

    f.player().Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.TimerVU->isActive(); })) << "runs while stopped";
    EXPECT_TRUE(showsBackground(f));
}

}  // namespace
