// The meter's layout figures, its maths, its property rules and its zone
// events, on real controls.

#include "visual/AnalogMeter.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GeometryPrinters.h"
#include "QtPrinters.h"
#include "visual/NamedColors.h"

namespace {

// --- Layout ----------------------------------------------------------------

struct LayoutCase {
    const char* name;
    // The range is the scale's sweep in degrees. The dial starts at (360 - range) / 2, clockwise
    // from straight down, so 270 starts at 45 and 90 starts at 135.
    int width, height, range;
    // The outer and inner figures are half-axes measured from the centre, not full widths: in the
    // first row outerX 55 is centreX 60 less the margin 5, and centreY 62 is the margin 5 plus
    // outerY 57.
    int margin, centreX, centreY, outerX, outerY, innerX, innerY;
    // The needle's half-axes are 3 less than the inner ones in both rows (46 and 48 give 43 and
    // 45), so its tip stops short of the ring.
    int tick, knob, needleX, needleY, captionTop, readOutTop;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeterLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MeterLayout, GivesTheDesignedFigures)
{
    const LayoutCase& c = GetParam();
    TAnalogMeter meter;
    // The range goes in before the first layout, because the start angle decides how the height is
    // shared out. At 135 degrees the Vu dial gets all of 50 - 2*2 - 8 - 2 = 36 rows as its outer
    // half-height.
    meter.SetAngularRange(c.range);
    meter.resize(c.width, c.height);
    meter.show();  // the first resize lays the dial out
    // The vertical figures in the table hold for a text height of 8. An ASSERT ends the case here
    // if the font measures differently, instead of reporting a string of misleading mismatches.
    ASSERT_EQ(meter.TextHeight(), 8);
    const TMeterLayout& l = meter.Layout();
    EXPECT_EQ(l.margin, c.margin);
    EXPECT_EQ(l.centre, QPoint(c.centreX, c.centreY));
    EXPECT_EQ(l.outer, QSize(c.outerX, c.outerY));
    EXPECT_EQ(l.inner, QSize(c.innerX, c.innerY));
    EXPECT_EQ(meter.TickLength(), c.tick);
    EXPECT_EQ(meter.KnobRadius(), c.knob);
    EXPECT_EQ(meter.NeedleAxes(), QSize(c.needleX, c.needleY));
    EXPECT_EQ(meter.CaptionTop(), c.captionTop);
    EXPECT_EQ(meter.ReadOutTop(), c.readOutTop);
    EXPECT_EQ(meter.Bitmap().size(), QSize(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MeterLayout,
    ::testing::Values(LayoutCase{"Default", 121, 117, 270, 5, 60, 62, 55, 57, 46, 48, 6, 5, 43, 45, 35, 103},
                      LayoutCase{"Vu", 65, 50, 90, 2, 32, 38, 30, 36, 26, 32, 3, 2, 23, 29, 20, 39}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeterLayoutMaths, StartAngleBelowNinetyKeepsTheScaleEndsInTheHeight)
{
    // Range 270: the ellipse may grow until top-to-scale-end reaches the
    // available height 97 (= 117 - 2*5 - 8 - 2).
    const TMeterLayout l = TAnalogMeter::ComputeLayout(121, 117, 8, 45.0f);
    // At 45 degrees the scale's ends lie cos 45 = 0.707 of the radius below the centre, so the
    // dial needs 1.707 times its half-height: 56 gives 95.6 and 57 gives 97.3, the first whole
    // number to reach 97. The centre then sits at 5 + 57 = 62.
    EXPECT_EQ(l.outer.height(), 57);
    EXPECT_EQ(l.centre.y(), 62);
    // A larger text height leaves less room.
    EXPECT_LT(TAnalogMeter::ComputeLayout(121, 117, 20, 45.0f).outer.height(), 57);
    // A start angle of 90 or more takes the whole available height.
    EXPECT_EQ(TAnalogMeter::ComputeLayout(121, 117, 8, 90.0f).outer.height(), 97);
}

TEST(MeterLayoutMaths, HugeTextHeightStillEnds)
{
    // The text alone is taller than the 37 rows, so the available height is negative. The call has
    // to return with a negative half-axis rather than go on looking for a fit.
    const TMeterLayout l = TAnalogMeter::ComputeLayout(52, 37, 500, 45.0f);
    EXPECT_LT(l.outer.height(), 0);  // nothing fits; drawing copes with it
    TAnalogMeter meter;
    meter.SetFont(QFont(QStringLiteral("Sans"), 200));
    meter.resize(52, 37);
    meter.SetAngularRange(100);  // lays out with the big text height
    meter.show();
    // With the widget shown, a new value takes the drawing through this cramped layout. Only the
    // presence of a bitmap is checked, as no figures are laid down for a dial this small.
    meter.SetValue(50);
    EXPECT_FALSE(meter.Bitmap().isNull());
}

struct PointCase {
    // Half-axes of the ellipse, across and down.
    int a, b;
    // Degrees clockwise from straight down. With y growing downwards, x is -r * sin(theta) and y
    // is r * cos(theta).
    float theta;
    int x, y;
};

void PrintTo(const PointCase& c, std::ostream* os)
{
    *os << c.a << " x " << c.b << " at " << c.theta;
}

class MeterEllipsePoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(MeterEllipsePoint, RoundsHalvesToEven)
{
    const PointCase& c = GetParam();
    // The result is an offset from the ellipse's centre, so no widget or layout is needed. Theta
    // is the true direction of the point: r is the ellipse's radius in that direction, not a
    // parameter that scales both axes separately.
    EXPECT_EQ(TAnalogMeter::EllipsePoint(c.a, c.b, c.theta), QPoint(c.x, c.y))
        << c.a << "x" << c.b << " at " << c.theta;
}

// For 26 x 32 at 135 degrees, r = 26*32 / sqrt((32 sin)^2 + (26 cos)^2) = 28.5, and 28.5 * 0.707 =
// 20.2 gives (-20, -20). Scaling the axes separately would give (-18, -23). Half-axes of zero or
// less give the centre itself.
INSTANTIATE_TEST_SUITE_P(Points, MeterEllipsePoint,
                         ::testing::Values(PointCase{10, 20, 0.0f, 0, 20},       // straight down
                                           PointCase{10, 20, 90.0f, -10, 0},     // nine o'clock
                                           PointCase{10, 20, 180.0f, 0, -20},    // straight up
                                           PointCase{10, 20, 270.0f, 10, 0},     // three o'clock
                                           PointCase{5, 5, 30.0f, -2, 4},        // -2.5 goes to -2
                                           PointCase{3, 3, 30.0f, -2, 3},        // -1.5 goes to -2
                                           PointCase{7, 7, 30.0f, -4, 6},        // -3.5 goes to -4
                                           PointCase{5, 5, 330.0f, 2, 4},        // 2.5 goes to 2
                                           PointCase{26, 32, 135.0f, -20, -20},  // the VU scale's start
                                           PointCase{23, 29, 225.0f, 18, -18},   // the VU needle at full scale
                                           PointCase{0, 20, 45.0f, 0, 0},        // a flat ellipse has no radius
                                           PointCase{20, -3, 45.0f, 0, 0}));

TEST(MeterAngles, ScaleRunsClockwiseFromTheStartAngle)
{
    TAnalogMeter meter;  // 0..100 over 270 degrees from 45
    // The angle is the start plus the value's share of the range: 50 gives 45 + 270 * 50/100 =
    // 180, straight up.
    EXPECT_FLOAT_EQ(meter.AngleOf(0), 45.0f);
    EXPECT_FLOAT_EQ(meter.AngleOf(50), 180.0f);
    EXPECT_FLOAT_EQ(meter.AngleOf(100), 315.0f);
    meter.SetAngularRange(271);
    EXPECT_FLOAT_EQ(meter.StartAngle(), 44.5f);
    // Min now equals Max, so the value's share of the scale would be a division by zero. The start
    // angle, (360 - 271) / 2 = 44.5, stands in for it.
    meter.SetMin(100);  // an empty scale draws every value at the start
    EXPECT_EQ(meter.Min(), 100.0f);
    EXPECT_FLOAT_EQ(meter.AngleOf(100), 44.5f);
}

// --- What a new meter shows ------------------------------------------------

// A meter as made, shown at its own size (121 x 117): the scale 0..100 over
// 270 degrees from 45, the zones below 10 and from 90, the caption "mV", the
// read-out and the frame.
class NewMeter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The read-out is drawn with the default locale's decimal separator, so this has to be set
        // before the meter is shown. TearDown puts the system's locale back for the tests that
        // follow.
        QLocale::setDefault(QLocale::c());
        meter.show();
        ASSERT_EQ(meter.Bitmap().size(), QSize(121, 117));
        // The helpers below read the bitmap at layout coordinates, which match its pixels only at
        // a ratio of 1. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(meter.Bitmap().devicePixelRatio(), 1.0);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QColor at(QPoint p) const { return meter.Bitmap().pixelColor(p); }
    // The middle of the zone ring where the value lies on the scale.
    QPoint onRing(float value) const
    {
        // Halving the sum of the half-axes gives the ring's middle line: (55 + 46) / 2 and (57 +
        // 48) / 2 round to 51 x 53, well away from both edges.
        const TMeterLayout& l = meter.Layout();
        return meter.PointAt((l.outer + l.inner) / 2, meter.AngleOf(value));
    }
    // Pixels of the colour in the rows, between the columns.
    int count(const QColor& colour, int top, int bottom, int left = 0, int right = 121) const
    {
        // Bottom and right are exclusive, and a pixel counts only if its colour matches exactly,
        // so blended edge pixels are left out.
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += at(QPoint(x, y)) == colour;
        return n;
    }

    // GoogleTest builds a new fixture for each test, so values and captions set in one test do not
    // reach the next.
    TAnalogMeter meter;
};

struct ZoneCase {
    float value;
    const char* zone;
};

void PrintTo(const ZoneCase& c, std::ostream* os)
{
    *os << c.value << " (" << c.zone << ")";
}

// NewMeter already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class NewMeterZones : public NewMeter, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(NewMeterZones, RingAndKnobShowTheZoneOfTheValue)
{
    const ZoneCase& c = GetParam();
    const std::string zone = c.zone;
    // A zone name other than "low" or "high" counts as the OK zone.
    const QColor expected = zone == "low"    ? named_color::Yellow
                            : zone == "high" ? named_color::Red
                                             : named_color::Light3D();
    // The ring's colour belongs to a place on the scale and can be read while the meter still
    // rests at its first value. The knob's colour belongs to the current value, so SetValue has to
    // come before the second check.
    EXPECT_EQ(at(onRing(c.value)), expected) << "ring at " << c.value;
    meter.SetValue(c.value);
    EXPECT_EQ(at(meter.Layout().centre), expected) << "knob at " << c.value;
}

// Values next to a boundary keep 3 units from 10 and 90, which is 270 * 3/100 = 8.1 degrees on the
// ring, so a pixel of rounding cannot land in the neighbouring zone. The exact boundaries are
// tested on ZoneColor further down.
INSTANTIATE_TEST_SUITE_P(Scale, NewMeterZones,
                         ::testing::Values(ZoneCase{1, "low"}, ZoneCase{7, "low"}, ZoneCase{13, "ok"},
                                           ZoneCase{50, "ok"}, ZoneCase{87, "ok"}, ZoneCase{93, "high"},
                                           ZoneCase{99, "high"}));

TEST_F(NewMeter, RingLeavesTheGapBelowTheScaleInTheFaceColour)
{
    // The scale runs from 45 to 315 degrees, which leaves the stretch from 315 through 0 to 45
    // without a ring. All three angles lie in it.
    const TMeterLayout& l = meter.Layout();
    const QSize middle = (l.outer + l.inner) / 2;
    for (const float angle : {0.0f, 30.0f, 330.0f})
        EXPECT_EQ(at(meter.PointAt(middle, angle)), named_color::BtnFace()) << "at " << angle << " degrees";
}

// The last check depends on the needle resting at 0, pointing down to the left. The top tick
// starts at row 62 - 48 = 14 and is 6 long, so rows 21 up to the caption at 35 hold no black
// unless a label is drawn there.
TEST_F(NewMeter, ElevenBlackTicksMarkEveryTenthWithoutLabels)
{
    // Ticks start on the face's edge.
    const QSize edge = meter.Layout().inner;
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(at(meter.PointAt(edge, meter.AngleOf(10.0f * i))), named_color::Black) << "tick at " << 10 * i;
    // Eleven ticks leave ten gaps, and the middle of each is tested: 5 lies at 58.5 degrees,
    // between the ticks at 45 and 72.
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(at(meter.PointAt(edge, meter.AngleOf(10.0f * i + 5))), named_color::Black)
            << "between ticks at " << 10 * i + 5;
    // A label for 50 would stand below the top tick, above the caption.
    EXPECT_EQ(count(named_color::Black, 21, meter.CaptionTop(), 45, 76), 0);
}

TEST_F(NewMeter, NeedleOfTwoPixelsRestsAtTheStartAndSwingsClockwise)
{
    const QSize axes = meter.NeedleAxes();
    EXPECT_EQ(at(meter.PointAt(axes, 45.0f)), named_color::Black) << "at rest, on the scale's start";
    // At 50 the needle is upright, which the width check below needs. Row 52 lies above the knob's
    // top (62 - 5 = 57) and below the caption's rows, so the black pixels counted there are the
    // needle's.
    meter.SetValue(50);
    EXPECT_EQ(at(meter.PointAt(axes, 180.0f)), named_color::Black) << "at 50, straight up";
    // Between the knob and the caption the needle is two pixels wide.
    EXPECT_EQ(count(named_color::Black, 52, 53, 40, 81), 2);
    meter.SetValue(100);
    EXPECT_EQ(at(meter.PointAt(axes, 315.0f)), named_color::Black) << "at 100, on the scale's end";
}

TEST_F(NewMeter, CaptionStandsAboveTheCentre)
{
    const int top = meter.CaptionTop();
    EXPECT_GT(count(named_color::WindowText(), top, top + meter.TextHeight() + 4, 40, 81), 10);
    // Clearing the caption has to empty the same band, which proves that the pixels counted before
    // were the caption's and not a tick's or the needle's.
    meter.SetCaption(QString());
    EXPECT_EQ(count(named_color::WindowText(), top, top + meter.TextHeight() + 4, 40, 81), 0);
}

TEST_F(NewMeter, ReadOutShowsTheValueWithOneDecimal)
{
    // The band lies below the needle's reach at these values, so its pixels change with the
    // read-out text and not with the small swing between 12.3 and 12.4.
    const QRect band(30, meter.ReadOutTop(), 61, meter.TextHeight() + 2);
    meter.SetValue(12.3f);
    const QImage shown = meter.Bitmap().copy(band);
    // QRect's bottom() and right() are the last row and column inside it, while count() excludes
    // its end, hence the + 1.
    EXPECT_GT(count(named_color::WindowText(), band.top(), band.bottom() + 1, band.left(), band.right() + 1), 5);
    meter.SetValue(12.34f);
    EXPECT_TRUE(meter.Bitmap().copy(band) == shown) << "12.34 reads as 12.3";
    // A value that reads differently must change the band. Without this, the equality above would
    // also pass if the read-out were never redrawn.
    meter.SetValue(12.4f);
    EXPECT_FALSE(meter.Bitmap().copy(band) == shown) << "12.4 reads as 12.3";
}

// --- Clamps ----------------------------------------------------------------

TEST(MeterProperties, WritesAreClampedOrIgnored)
{
    TAnalogMeter m;
    // Out-of-range sweeps are clamped to 10..360, and the start angle follows the clamped figure:
    // (360 - 10) / 2 = 175 and (360 - 360) / 2 = 0.
    m.SetAngularRange(5);
    EXPECT_EQ(m.AngularRange(), 10);
    EXPECT_EQ(m.StartAngle(), 175.0f);
    m.SetAngularRange(400);
    EXPECT_EQ(m.AngularRange(), 360);
    EXPECT_EQ(m.StartAngle(), 0.0f);
    m.SetTickCount(150);
    EXPECT_EQ(m.TickCount(), 100);
    // Unlike the clamped properties, this one ignores a write outside -30..30. The -31 shows the
    // difference: clamping would give -30, but the old 30 stays.
    m.SetCaptionVertAdj(30);
    m.SetCaptionVertAdj(31);
    EXPECT_EQ(m.CaptionVertAdj(), 30);
    m.SetCaptionVertAdj(-31);
    EXPECT_EQ(m.CaptionVertAdj(), 30);
    m.SetCaption(QStringLiteral("  dB \t"));
    EXPECT_EQ(m.Caption(), "dB");
    m.SetValue(150);
    EXPECT_EQ(m.Value(), 100.0f);
    m.SetValue(-3);
    EXPECT_EQ(m.Value(), 0.0f);
    // SetLowZone takes a percentage, while LowZoneValue gives the place on the scale. 250 is held
    // at 100 %, which is the value 100 here.
    m.SetLowZone(250);
    EXPECT_EQ(m.LowZoneValue(), 100.0f);
    EXPECT_EQ(m.HighZoneValue(), 100.0f);  // pushed up with it
    m.SetKnobSize(300);
    EXPECT_EQ(m.KnobSize(), 255);
}

TEST(MeterProperties, ResizeStopsAtTheSmallestDial)
{
    TAnalogMeter m;
    m.show();
    m.resize(40, 30);
    EXPECT_EQ(m.size(), QSize(52, 37));
    EXPECT_EQ(m.Bitmap().size(), QSize(52, 37));
    // Width and height are limited separately: 51 is raised to 52 while 80 is kept.
    m.resize(51, 80);
    EXPECT_EQ(m.size(), QSize(52, 80));
}

TEST(MeterProperties, NewMaximumKeepsZonePercentages)
{
    TAnalogMeter m;
    // The zones are held as shares of the scale when its end moves: 10 % and 90 % of 32768 are
    // 3276.8 and 29491.2. Keeping the old values 10 and 90 would squeeze both zones into the
    // scale's first degrees.
    m.SetMax(32768);
    EXPECT_EQ(m.LowZoneValue(), 3276.8f);
    EXPECT_EQ(m.HighZoneValue(), 29491.2f);
    EXPECT_EQ(m.LowZone(), 10);
    EXPECT_EQ(m.HighZone(), 90);
    m.SetValue(30000);
    m.SetMax(20000);  // the value follows a maximum below it
    EXPECT_EQ(m.Value(), 20000.0f);
    EXPECT_EQ(m.HighZoneValue(), 18000.0f);
    m.SetMin(25000);  // above the maximum: an empty scale at 20000
    EXPECT_EQ(m.Min(), 20000.0f);
    EXPECT_EQ(m.LowZoneValue(), 20000.0f);
    // An empty scale has no span to take a percentage of, so the low zone reads as 0 % instead of
    // dividing by zero.
    EXPECT_EQ(m.LowZone(), 0);
}

TEST(MeterProperties, NewMinimumRaisesTheValue)
{
    TAnalogMeter m;
    m.SetValue(5);
    // The zones are worked out again on the new span of 80: 20 + 0.1 * 80 = 28 and 20 + 0.9 * 80 =
    // 92.
    m.SetMin(20);
    EXPECT_EQ(m.Value(), 20.0f);
    EXPECT_EQ(m.LowZoneValue(), 28.0f);  // 10 % of 20..100
    EXPECT_EQ(m.HighZoneValue(), 92.0f);
}

TEST(MeterProperties, ZoneValuesPushEachOther)
{
    TAnalogMeter m;
    // The low threshold may not pass the high one. The threshold being written wins and drags the
    // other along, upwards here and downwards in the next step, after clamping to the scale.
    m.SetLowZoneValue(95);
    EXPECT_EQ(m.HighZoneValue(), 95.0f);
    m.SetHighZoneValue(5);
    EXPECT_EQ(m.LowZoneValue(), 5.0f);
    m.SetLowZoneValue(-10);
    EXPECT_EQ(m.LowZoneValue(), 0.0f);
    m.SetHighZoneValue(1000);
    EXPECT_EQ(m.HighZoneValue(), 100.0f);
}

TEST(MeterProperties, NonNumbersAreIgnored)
{
    TAnalogMeter m;
    m.show();
    m.SetValue(40);
    m.SetValue(std::numeric_limits<float>::quiet_NaN());
    m.SetMin(-std::numeric_limits<float>::infinity());
    m.SetMax(std::numeric_limits<float>::quiet_NaN());
    m.SetLowZoneValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m.Value(), 40.0f);
    EXPECT_EQ(m.Min(), 0.0f);
    EXPECT_EQ(m.Max(), 100.0f);
    EXPECT_EQ(m.LowZoneValue(), 10.0f);
    // Infinity still has an order, so as a value it is clamped to Max like any large number. As a
    // scale end it is ignored, as the -infinity above shows, since no angle could be worked out
    // from it.
    m.SetValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.Value(), 100.0f);
}

TEST(MeterProperties, FontWriteMeasuresTextHeightForTheNextLayout)
{
    TAnalogMeter m;
    m.show();
    QFont big(QStringLiteral("Sans"));
    big.setPixelSize(30);
    // Font() hands out a reference, so this assignment bypasses SetFont and its measuring. The new
    // range lays the dial out again, still with the old text height.
    m.Font() = big;  // in place: the layout keeps 8
    m.SetAngularRange(200);
    EXPECT_EQ(m.TextHeight(), 8);

    QFont other(QStringLiteral("Sans"));
    other.setPixelSize(40);
    m.SetFont(other);
    QFont aliased = other;
    // The text height is that of the font with antialiasing off, so the expected figure has to be
    // measured with the same style strategy.
    aliased.setStyleStrategy(QFont::NoAntialias);
    EXPECT_EQ(m.TextHeight(), QFontMetrics(aliased).height());
    // SetFont measures but does not lay out, so this is still the dial for a text height of 8. The
    // extra row below would by itself allow a taller dial, so a smaller one must come from the new
    // text height.
    const int before = m.Layout().outer.height();
    m.resize(m.width(), m.height() + 1);  // the next layout uses it
    EXPECT_LT(m.Layout().outer.height(), before);
}

// --- Knob colours ----------------------------------------------------------

struct KnobCase {
    float value;
    const char* zone;
};

void PrintTo(const KnobCase& c, std::ostream* os)
{
    *os << c.value << " in the " << c.zone << " zone";
}

class MeterKnobColour : public ::testing::TestWithParam<KnobCase> {};

TEST_P(MeterKnobColour, FollowsTheZoneOfTheValue)
{
    TAnalogMeter m;  // zones 10 and 90 of 0..100
    // Three distinct colours make a mix-up between zones visible. ZoneColor is asked directly, so
    // the meter need not be shown.
    m.SetLowZoneColor(named_color::Green);
    m.SetOKZoneColor(named_color::Navy);
    m.SetHighZoneColor(named_color::Red);
    const std::string zone = GetParam().zone;
    const QColor expected = zone == "low" ? named_color::Green : zone == "high" ? named_color::Red : named_color::Navy;
    EXPECT_EQ(m.ZoneColor(GetParam().value), expected) << "value " << GetParam().value;
}

// Both thresholds belong to their coloured zones: 10 is still low and 90 is already high, while a
// thousandth inside either one is OK.
INSTANTIATE_TEST_SUITE_P(Boundaries, MeterKnobColour,
                         ::testing::Values(KnobCase{0, "low"}, KnobCase{10, "low"}, KnobCase{10.001f, "ok"},
                                           KnobCase{89.999f, "ok"}, KnobCase{90, "high"}, KnobCase{100, "high"}));

TEST(MeterKnobColourEdges, EmptyZonesGiveTheOkColour)
{
    TAnalogMeter m;
    // A threshold on the scale's own end means there is no zone. Without that exception the
    // inclusive boundary would colour the value 0 as low and 100 as high.
    m.SetLowZoneValue(0);     // no low zone: Min is OK
    m.SetHighZoneValue(100);  // no high zone: Max is OK
    EXPECT_EQ(m.ZoneColor(0), m.OKZoneColor());
    EXPECT_EQ(m.ZoneColor(100), m.OKZoneColor());
}

// --- Events ----------------------------------------------------------------

// A meter on 0..100 with zones at 10 and 90 that records its events by name.
class MeterEvents : public ::testing::Test {
protected:
    // Call this after setting the starting value, or that change is recorded too. A false flag
    // leaves the handler empty, which matters because an unassigned handler changes which event a
    // long jump fires.
    void hook(bool fallBelowLow = true, bool riseAboveHigh = true, bool fallBelowHigh = true, bool riseAboveLow = true)
    {
        const auto record = [this](const char* name) {
            return TAnalogMeter::Notify([this, name](TAnalogMeter* sender) {
                EXPECT_EQ(sender, &meter);
                events.emplace_back(name);
            });
        };
        meter.onChange = record("Change");
        meter.onFallBelowLow = fallBelowLow ? record("FallBelowLow") : TAnalogMeter::Notify();
        meter.onRiseAboveHigh = riseAboveHigh ? record("RiseAboveHigh") : TAnalogMeter::Notify();
        meter.onFallBelowHigh = fallBelowHigh ? record("FallBelowHigh") : TAnalogMeter::Notify();
        meter.onRiseAboveLow = riseAboveLow ? record("RiseAboveLow") : TAnalogMeter::Notify();
    }

    TAnalogMeter meter;
    std::vector<std::string> events;
};

struct EventCase {
    const char* name;
    float from, to;
    // The flags stand in the order of hook()'s parameters.
    bool fallBelowLow, riseAboveHigh, fallBelowHigh, riseAboveLow;  // which handlers are assigned
    std::vector<std::string> expected;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeterValueEvents : public MeterEvents, public ::testing::WithParamInterface<EventCase> {};

TEST_P(MeterValueEvents, FireAsTheTableSays)
{
    const EventCase& c = GetParam();
    meter.SetValue(c.from);
    // Hooking between the two writes keeps the move to the starting value out of the record.
    hook(c.fallBelowLow, c.riseAboveHigh, c.fallBelowHigh, c.riseAboveLow);
    meter.SetValue(c.to);
    EXPECT_EQ(events, c.expected);
}

using V = std::vector<std::string>;
// For events a value is low when below 10 and high from 90 up, so falling to exactly 10 fires no
// zone event although 10 has the low colour. Change comes first. A jump over both thresholds fires
// one zone event, that of the zone entered; if its handler is empty, the event for the zone left
// fires instead, as in 95 to 5 without FallBelowLow.
INSTANTIATE_TEST_SUITE_P(
    Crossings, MeterValueEvents,
    ::testing::Values(
        EventCase{"InsideOk", 50, 60, true, true, true, true, V{"Change"}},
        EventCase{"Unchanged", 50, 50, true, true, true, true, V{}},
        EventCase{"ClampedToUnchanged", 100, 150, true, true, true, true, V{}},
        EventCase{"FallBelowLow", 50, 5, true, true, true, true, V{"Change", "FallBelowLow"}},
        EventCase{"LowBoundaryIsInside", 50, 10, true, true, true, true, V{"Change"}},
        EventCase{"RiseAboveLow", 5, 50, true, true, true, true, V{"Change", "RiseAboveLow"}},
        EventCase{"RiseToLowBoundary", 5, 10, true, true, true, true, V{"Change", "RiseAboveLow"}},
        EventCase{"RiseAboveHigh", 50, 95, true, true, true, true, V{"Change", "RiseAboveHigh"}},
        EventCase{"RiseToHighBoundary", 50, 90, true, true, true, true, V{"Change", "RiseAboveHigh"}},
        EventCase{"FallBelowHigh", 95, 50, true, true, true, true, V{"Change", "FallBelowHigh"}},
        EventCase{"HighToLowFiresOnlyFallBelowLow", 95, 5, true, true, true, true, V{"Change", "FallBelowLow"}},
        EventCase{"HighToLowWithoutFallBelowLow", 95, 5, false, true, true, true, V{"Change", "FallBelowHigh"}},
        EventCase{"LowToHighFiresOnlyRiseAboveHigh", 5, 95, true, true, true, true, V{"Change", "RiseAboveHigh"}},
        EventCase{"LowToHighWithoutRiseAboveHigh", 5, 95, true, false, true, true, V{"Change", "RiseAboveLow"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeterEvents, DisabledZoneEventsStillReportChanges)
{
    meter.SetValue(50);
    hook();
    meter.SetEnableZoneEvents(false);
    // Going from 50 to 5 would normally add FallBelowLow. Moving the threshold afterwards leaves
    // the value alone, so it adds no second Change.
    meter.SetValue(5);
    meter.SetLowZoneValue(60);
    EXPECT_EQ(events, V{"Change"});
}

TEST_F(MeterEvents, MovingAZoneOverTheValueFiresItsCrossing)
{
    // The value stays at 50 throughout while the thresholds move past it, so the crossings come
    // without a Change. Clearing the record between steps ties each event to a single move.
    meter.SetValue(50);
    hook();
    meter.SetLowZoneValue(60);  // the value now lies below the low zone's end
    EXPECT_EQ(events, V{"FallBelowLow"});
    events.clear();
    meter.SetLowZoneValue(20);
    EXPECT_EQ(events, V{"RiseAboveLow"});
    events.clear();
    meter.SetHighZoneValue(40);  // now above the high threshold
    EXPECT_EQ(events, V{"RiseAboveHigh"});
    events.clear();
    meter.SetHighZoneValue(80);
    EXPECT_EQ(events, V{"FallBelowHigh"});
    events.clear();
    meter.SetHighZoneValue(80);  // the same value again crosses nothing
    EXPECT_EQ(events, V{});
}

TEST_F(MeterEvents, ResizeReportsItself)
{
    // The handler is set before show(), because showing the widget delivers its first resize. The
    // explicit resize of the visible widget is the second.
    int resizes = 0;
    meter.onResize = [&](TAnalogMeter*) { ++resizes; };
    meter.show();
    meter.resize(80, 70);
    EXPECT_EQ(resizes, 2);
}

}  // namespace
