// Pixels of rendered meters: needle tips, knob colours, tick ends, zone
// wedges, frame, caption and read-out, at a device pixel ratio of 1.

#include "visual/AnalogMeter.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "GeometryPrinters.h"
#include "visual/NamedColors.h"

namespace {

const QColor kFace(0, 221, 0);
const QColor kTick(255, 0, 255);  // apart from every other colour on the dial

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// A 65 x 50 VU meter on 0..32768 over 90 degrees: centre (32, 38), ticks
// from the ellipse 26 x 32 to 23 x 29, needle 23 x 29, knob radius 2.
class VuMeterPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        meter = std::make_unique<TAnalogMeter>();
        meter->SetCaption(QString());
        meter->SetMax(32768);
        meter->SetAngularRange(90);
        meter->SetTickCount(10);
        meter->SetLowZoneValue(4259.83984375f);
        meter->SetHighZoneValue(29818.880859375f);
        meter->SetLowZoneColor(named_color::Green);
        meter->SetOKZoneColor(named_color::Navy);
        meter->SetShowValue(false);
        meter->SetColor(kFace);
        meter->SetTickColor(kTick);
        meter->resize(65, 50);
        meter->show();
        ASSERT_EQ(meter->Bitmap().size(), QSize(65, 50));
        ASSERT_EQ(meter->Bitmap().devicePixelRatio(), 1.0);
    }

    const QImage& image() const { return meter->Bitmap(); }

    std::unique_ptr<TAnalogMeter> meter;
};

struct NeedleCase {
    float value;
    QPoint tip;     // the needle's end on the 23 x 29 ellipse
    QPoint beyond;  // a pixel past the tip along the needle
    const char* knob;
};

void PrintTo(const NeedleCase& c, std::ostream* os)
{
    *os << "needle at " << c.value;
}

class VuNeedle : public VuMeterPixels, public ::testing::WithParamInterface<NeedleCase> {};

TEST_P(VuNeedle, EndsAtTheEllipsePointWithTheZoneKnob)
{
    const NeedleCase& c = GetParam();
    meter->SetValue(c.value);
    EXPECT_EQ(meter->Value(), std::min(c.value, 32768.0f));
    EXPECT_EQ(At(image(), c.tip.x(), c.tip.y()), kTick) << "tip " << c.tip.x() << "," << c.tip.y();
    // Halfway the two-pixel needle covers the pixel beside the line's middle.
    const QPoint middle = (QPoint(32, 38) + c.tip) / 2;
    EXPECT_TRUE(At(image(), middle.x(), middle.y()) == kTick || At(image(), middle.x() - 1, middle.y()) == kTick)
        << "middle " << middle.x() << "," << middle.y();
    EXPECT_NE(At(image(), c.beyond.x(), c.beyond.y()), kTick);
    const std::string knob = c.knob;
    const QColor zone = knob == "low" ? named_color::Green : knob == "high" ? named_color::Red : named_color::Navy;
    EXPECT_EQ(At(image(), 32, 38), zone);
    EXPECT_EQ(At(image(), 31, 37), zone);
    EXPECT_EQ(At(image(), 34, 38), named_color::BtnShadow());  // the knob's shadow, one pixel right
}

INSTANTIATE_TEST_SUITE_P(Values, VuNeedle,
                         ::testing::Values(NeedleCase{1, QPoint(14, 20), QPoint(11, 17), "low"},
                                           NeedleCase{4000, QPoint(17, 16), QPoint(15, 13), "low"},
                                           NeedleCase{4259.83984375f, QPoint(17, 16), QPoint(15, 13), "low"},
                                           NeedleCase{16384, QPoint(32, 9), QPoint(32, 6), "ok"},
                                           NeedleCase{30000, QPoint(48, 17), QPoint(50, 14), "high"},
                                           NeedleCase{32768, QPoint(50, 20), QPoint(53, 17), "high"},
                                           NeedleCase{65535, QPoint(50, 20), QPoint(53, 17), "high"}));

struct TickCase {
    QPoint outer;  // drawn: the tick starts on the 26 x 32 ellipse
    QPoint inner;  // not drawn: a line leaves out its end pixel
};

void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << "tick from " << c.outer.x() << "," << c.outer.y();
}

class VuTick : public VuMeterPixels, public ::testing::WithParamInterface<TickCase> {};

TEST_P(VuTick, RunsFromTheFaceEdgeAndLeavesOutItsEnd)
{
    meter->SetValue(16384);  // the needle stands clear of these ticks
    const TickCase& c = GetParam();
    EXPECT_EQ(At(image(), c.outer.x(), c.outer.y()), kTick);
    EXPECT_EQ(At(image(), c.inner.x(), c.inner.y()), kFace);
    // The pixel before the end is the tick's last.
    const QPoint last = c.inner
                        - QPoint((c.inner.x() > c.outer.x()) - (c.inner.x() < c.outer.x()),
                                 (c.inner.y() > c.outer.y()) - (c.inner.y() < c.outer.y()));
    EXPECT_EQ(At(image(), last.x(), last.y()), kTick);
}

INSTANTIATE_TEST_SUITE_P(Ticks, VuTick,
                         ::testing::Values(TickCase{QPoint(12, 18), QPoint(14, 20)},    // 135 degrees
                                           TickCase{QPoint(15, 14), QPoint(17, 16)},    // 145
                                           TickCase{QPoint(29, 6), QPoint(29, 9)},      // 175
                                           TickCase{QPoint(49, 14), QPoint(47, 16)},    // 215
                                           TickCase{QPoint(52, 18), QPoint(50, 20)}));  // 225

TEST_F(VuMeterPixels, NoTicksBelowTwo)
{
    meter->SetValue(16384);
    meter->SetTickCount(1);
    EXPECT_EQ(At(image(), 29, 7), kFace);
    EXPECT_EQ(At(image(), 13, 19), kFace);
    meter->SetTickCount(0);
    EXPECT_EQ(At(image(), 29, 7), kFace);
}

TEST_F(VuMeterPixels, FrameIsSunken)
{
    const QColor dark = named_color::BtnShadow();
    const QColor light = named_color::BtnHighlight();
    EXPECT_EQ(At(image(), 0, 0), dark);
    EXPECT_EQ(At(image(), 0, 25), dark);
    EXPECT_EQ(At(image(), 0, 49), dark);
    EXPECT_EQ(At(image(), 30, 0), dark);
    EXPECT_EQ(At(image(), 63, 0), dark);
    EXPECT_EQ(At(image(), 64, 0), light);
    EXPECT_EQ(At(image(), 64, 25), light);
    EXPECT_EQ(At(image(), 64, 49), light);
    EXPECT_EQ(At(image(), 30, 49), light);
    EXPECT_EQ(At(image(), 1, 49), light);
}

TEST_F(VuMeterPixels, ZoneRingAtTheTopIsOk)
{
    EXPECT_EQ(At(image(), 32, 4), named_color::Navy);
}

// The default dial's ring is wide enough to see each wedge clearly.
class DefaultMeterPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        meter.SetLowZoneColor(named_color::Green);
        meter.SetOKZoneColor(named_color::Navy);
        meter.SetColor(kFace);
        meter.show();
    }
    TAnalogMeter meter;  // 121 x 117, centre (60, 62), zones at 10 and 90 of 0..100
};

TEST_F(DefaultMeterPixels, WedgesCoverTheScaleAndLeaveTheGapBelow)
{
    const QImage& image = meter.Bitmap();
    // Middle of the ring (semi-axes 51 x 53) at a few angles.
    EXPECT_EQ(At(image, 60, 115), kFace);              // 0 degrees: below the scale
    EXPECT_EQ(At(image, 15, 88), named_color::Green);  // 60: low zone (45 to 72)
    EXPECT_EQ(At(image, 60, 9), named_color::Navy);    // 180: OK zone
    EXPECT_EQ(At(image, 105, 88), named_color::Red);   // 300: high zone (288 to 315)
    meter.SetShowZones(false);
    EXPECT_EQ(At(image, 60, 9), kFace);
}

TEST_F(DefaultMeterPixels, ReadOutIsErasedWithoutTrace)
{
    QLocale::setDefault(QLocale::c());
    meter.SetValue(12.3f);
    meter.SetValue(45.6f);
    TAnalogMeter fresh;
    fresh.SetLowZoneColor(named_color::Green);
    fresh.SetOKZoneColor(named_color::Navy);
    fresh.SetColor(kFace);
    fresh.show();
    fresh.SetValue(45.6f);
    EXPECT_TRUE(meter.Bitmap() == fresh.Bitmap()) << "the old read-out left pixels behind";
    QLocale::setDefault(QLocale::system());
}

// Pixels in the font's colour inside a band of rows.
int TextPixels(const QImage& image, const QColor& colour, int top, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

TEST_F(VuMeterPixels, CaptionIsDrawnAtItsTopAndWipedWhenCleared)
{
    meter->SetValue(16384);
    const QColor text = meter->FontColor();
    const int top = meter->CaptionTop();
    ASSERT_EQ(top, 20);
    EXPECT_EQ(TextPixels(image(), text, 0, 50), 0);
    meter->SetCaption(QStringLiteral("VU(L)"));
    EXPECT_GT(TextPixels(image(), text, top, 36), 10);
    EXPECT_EQ(TextPixels(image(), text, 0, top), 0);
    meter->SetCaption(QString());
    EXPECT_EQ(TextPixels(image(), text, 0, 50), 0);
}

TEST_F(VuMeterPixels, NeedleMovesOnlyOnChangeAndRepaintsOnlyThen)
{
    meter->SetValue(16384);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    QApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    meter->installEventFilter(&counter);
    meter->SetValue(16384);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    meter->SetValue(20000);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    meter->removeEventFilter(&counter);
}

}  // namespace

namespace {

// A needle move lays the face drawn once over the image; every pixel must
// be what drawing the face again leaves. Two meters take the same writes,
// one drawing its face each time; their images never differ.
// With a read-out and without: without one, each needle starts from a kept
// copy of the faced bitmap.
class MeterFaceLayer : public ::testing::TestWithParam<bool> {};

TEST_P(MeterFaceLayer, LeavesThePixelsOfDrawingTheFaceAgain)
{
    QLocale::setDefault(QLocale::c());
    TAnalogMeter layered;
    TAnalogMeter drawn;
    drawn.SetFaceLayer(false);
    for (TAnalogMeter* m : {&layered, &drawn}) {
        m->SetShowValue(GetParam());
        m->SetShowTicksScale(true);
        m->SetLowZoneColor(named_color::Green);
        m->SetOKZoneColor(named_color::Navy);
        m->show();
    }
    const std::function<void(TAnalogMeter&)> steps[] = {
        [](TAnalogMeter& m) { m.SetValue(3.0f); },
        [](TAnalogMeter& m) { m.SetValue(97.5f); },
        [](TAnalogMeter& m) { m.SetValue(50.0f); },
        [](TAnalogMeter& m) { m.SetValue(97.5f); },  // a needle shown before
        [](TAnalogMeter& m) { m.SetCaption(QStringLiteral("VU(L)")); },
        [](TAnalogMeter& m) { m.SetValue(12.25f); },
        [](TAnalogMeter& m) { m.SetValue(97.5f); },  // shown before, but on the old face
        [](TAnalogMeter& m) { m.SetMax(200.0f); },   // the labels change
        [](TAnalogMeter& m) { m.SetValue(150.0f); },
        [](TAnalogMeter& m) { m.SetTickColor(kTick); },
        [](TAnalogMeter& m) { m.SetValue(20.0f); },
        [](TAnalogMeter& m) { m.resize(90, 70); },
        [](TAnalogMeter& m) { m.SetValue(180.0f); },
        [](TAnalogMeter& m) { m.SetColor(QColor(0, 0, 0, 128)); },  // see-through: drawn each time
        [](TAnalogMeter& m) { m.SetValue(60.0f); },
        [](TAnalogMeter& m) { m.SetColor(kFace); },
        [](TAnalogMeter& m) { m.SetValue(0.0f); },
        [](TAnalogMeter& m) { m.SetValue(0.001f); },  // less than a pixel: nothing to draw
        [](TAnalogMeter& m) { m.SetValue(40.0f); },
    };
    int step = 0;
    for (const auto& apply : steps) {
        apply(layered);
        apply(drawn);
        ++step;
        ASSERT_TRUE(layered.Bitmap() == drawn.Bitmap()) << "after step " << step;
    }
    QLocale::setDefault(QLocale::system());
}

INSTANTIATE_TEST_SUITE_P(ReadOut, MeterFaceLayer, ::testing::Bool());

}  // namespace
