// The sound panel drives the engine as a user's hand would.

#include <QCheckBox>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "FormFixture.h"
#include "ui/Knob.h"

namespace {

// The sliders run upside down: the top is the minimum, -15, and the gain is the slider value with
// its sign turned, so the top gives +15.
TEST_F(FormTest, SliderEndsAreFifteenDecibelsEachWay)
{
    TForm1& f = shown();
    f.TrackBars[3]->triggerAction(QAbstractSlider::SliderToMinimum);  // the top
    EXPECT_EQ(f.EqGains[3], 15);
    EXPECT_EQ(f.player().EqGains()[3], 15);
    f.TrackBars[3]->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(f.player().EqGains()[3], -15);
}

TEST_F(FormTest, FlatMovesOnlySlidersOffZero)
{
    TForm1& f = make();
    // Each spy is held by pointer because a QObject can't be copied or moved when the vector
    // grows.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QSlider* bar : f.TrackBars)
        spies.push_back(std::make_unique<QSignalSpy>(bar, &QSlider::valueChanged));
    f.btnEqFlatClick();
    for (auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);

    f.TrackBars[1]->setValue(-4);
    f.TrackBars[8]->setValue(7);
    f.btnEqFlatClick();
    // One signal comes from setValue above and one from the return to zero. A slider already at
    // zero adds none.
    EXPECT_EQ(spies[1]->count(), 2);
    EXPECT_EQ(spies[8]->count(), 2);
    EXPECT_EQ(spies[0]->count(), 0);
    EXPECT_EQ(f.player().EqGains(), (std::array<int, 10>{}));
}

TEST_F(FormTest, ReverbBoxSwitchesTheMix)
{
    TForm1& f = shown();
    QTest::mouseClick(f.cbRev, Qt::LeftButton);
    EXPECT_EQ(f.ReverbMix, 0);
    EXPECT_EQ(f.player().ReverbMix(), 0);
    QTest::mouseClick(f.cbRev, Qt::LeftButton);
    EXPECT_EQ(f.player().ReverbMix(), -96);
}

TEST_F(FormTest, VolumeKnobStartsAtTheEngineVolumeAndAnswersItsButtons)
{
    // Each step leaves a volume different from the one before, so the final 50 has to come from
    // the left press and can't be left over from the right click.
    TForm1& f = shown();
    EXPECT_EQ(f.KnobVol->Position(), 100);
    const QPoint centre(22, 22);
    QTest::mouseClick(f.KnobVol, Qt::RightButton, {}, centre);
    EXPECT_EQ(f.KnobVol->Position(), 50);
    EXPECT_EQ(f.player().GetVolume(), 50);
    QTest::mouseClick(f.KnobVol, Qt::MiddleButton, {}, centre);
    EXPECT_EQ(f.player().GetVolume(), 0);
    QTest::mouseClick(f.KnobVol, Qt::LeftButton, {}, QPoint(22, 4));  // straight up: the middle
    EXPECT_EQ(f.KnobVol->Position(), 50);
    EXPECT_EQ(f.player().GetVolume(), 50);
}

TEST_F(FormTest, PanKnobCentresOnARightPress)
{
    TForm1& f = shown();
    f.KnobPan->SetPosition(-60);
    // The press is sent without its release until the position has been checked, so centring on
    // release would fail here.
    QTest::mousePress(f.KnobPan, Qt::RightButton, {}, QPoint(15, 15));
    EXPECT_EQ(f.KnobPan->Position(), 0);
    QTest::mouseRelease(f.KnobPan, Qt::RightButton, {}, QPoint(15, 15));
}

TEST_F(FormTest, SteppingStopsAtTheLimits)
{
    TForm1& f = make();
    f.KnobVol->SetPosition(99);
    // 99 + 2 would be 101 and is held at 100. Below, -99 - 4 would be -103 and is held at -100.
    f.IncKnob(f.KnobVol, 2);
    EXPECT_EQ(f.KnobVol->Position(), 100);
    f.KnobPan->SetPosition(-99);
    f.DecKnob(f.KnobPan, 4);
    EXPECT_EQ(f.KnobPan->Position(), -100);
    f.TrackBars[0]->setValue(15);
    // The spy is made after the slider reaches 15, so that move isn't counted and a count of zero
    // means the step did nothing.
    QSignalSpy spy(f.TrackBars[0], &QSlider::valueChanged);
    f.IncTrackBar(f.TrackBars[0]);
    EXPECT_EQ(spy.count(), 0);
    f.DecTrackBar(f.TrackBars[0]);
    EXPECT_EQ(f.TrackBars[0]->value(), 14);
}

// The gains and the reverb carry over to the next track; the pan does not.
TEST_F(FormTest, TrackChangeKeepsEqualiserAndReverb)
{
    TForm1& f = shown();
    f.player().AddFiles({track("a.wav"), track("b.wav")});
    // One step up moves the slider from 0 to 1, which is a gain of -1 in the engine.
    f.IncTrackBar(f.TrackBars[5]);
    QTest::mouseClick(f.cbRev, Qt::LeftButton);
    f.btnNextClick();
    EXPECT_EQ(f.player().EqGains()[5], -1);
    EXPECT_EQ(f.player().ReverbMix(), 0);
}

}  // namespace
