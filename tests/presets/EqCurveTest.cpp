// Another player's curve at our ten band centres: log-frequency
// interpolation, held at the ends, whole dB, clamped to the sliders.

#include <gtest/gtest.h>

#include "presets/EqCurve.h"

namespace {

struct CurveCase {
    const char* name;
    std::vector<CurvePoint> points;
    EqGainArray gains;
    bool clamped;
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampledAtCentres : public ::testing::TestWithParam<CurveCase> {};

TEST_P(SampledAtCentres, GivesTheSliderGains)
{
    const SampledCurve sampled = SampleCurve(GetParam().points);
    EXPECT_EQ(sampled.gains, GetParam().gains);
    EXPECT_EQ(sampled.clamped, GetParam().clamped);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, SampledAtCentres,
    ::testing::Values(
        CurveCase{"one point holds everywhere", {{1000, -4}}, {-4, -4, -4, -4, -4, -4, -4, -4, -4, -4}, false},
        // 0 dB at 100 Hz to 10 dB at 1 kHz: 10 * log10(f / 100) between.
        CurveCase{"a decade's ramp", {{100, 0}, {1000, 10}}, {0, 1, 4, 7, 9, 10, 10, 10, 10, 10}, false},
        CurveCase{
            "order of the points does not matter", {{1000, 10}, {100, 0}}, {0, 1, 4, 7, 9, 10, 10, 10, 10, 10}, false},
        CurveCase{"a point on a centre is taken as it is",
                  {{80, 3}, {120, -3}, {16000, 2}},
                  {3, -3, -2, -2, -1, -1, 0, 1, 1, 2},
                  false},
        CurveCase{"halves round away from zero", {{20, 2.5}, {20000, 2.5}}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, false},
        CurveCase{"negative halves too", {{20, -2.5}, {20000, -2.5}}, {-3, -3, -3, -3, -3, -3, -3, -3, -3, -3}, false},
        CurveCase{"beyond the sliders is clamped",
                  {{20, 20}, {20000, -40}},
                  {8, 4, -2, -8, -11, -14, -15, -15, -15, -15},
                  true},
        CurveCase{"no points is flat", {}, {}, false}));

// A duplicate frequency (a step in the curve) never divides by zero.
TEST(SampleCurve, StepInTheCurveTakesTheLaterSide)
{
    const SampledCurve sampled = SampleCurve({{20, 0}, {1000, 0}, {1000, 6}, {20000, 6}});
    EXPECT_EQ(sampled.gains, (EqGainArray{0, 0, 0, 0, 0, 6, 6, 6, 6, 6}));
}

}  // namespace
