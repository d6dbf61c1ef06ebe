// The bar spectrum's pixels: background, ramp, bars for given magnitudes,
// the peak marks' hold and fall, and what an idle display costs.

#include "visual/SpectrumDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GeometryPrinters.h"
#include "visual/GaugePaintBox.h"

namespace {

// No ramp colour holds any blue and the background is black and blue only, so a silver pixel can
// come from nothing but a peak mark; peakRow() relies on that.
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kSilver(192, 192, 192);

// A test feeds magnitudes in through frame() and reads the result back from the box, so it judges
// the picture the display handed on. Each test gets a new fixture, so no peak carries over from
// another test.
class SpectrumTest : public ::testing::Test {
protected:
    SpectrumTest() : display(box) { display.CreateBasicImage(); }

    // One frame with the given magnitudes at the given bins, zeros elsewhere.
    void frame(std::initializer_list<std::pair<int, float>> values = {})
    {
        // Without this an earlier frame's bar would still stand and its mark would not begin to
        // fall.
        spectrum.fill(0.0f);
        for (auto [bin, value] : values)
            spectrum[size_t(bin)] = value;
        display.DisplayFFTBand(spectrum.data());
    }

    QColor at(int x, int y) const { return box.Image().pixelColor(x, y); }

    // The row of band's silver mark, if one is drawn.
    std::optional<int> peakRow(int band) const
    {
        // The search uses the bar's leftmost column, 2 for band 1 and 122 for band 25, and
        // includes row 40, the baseline.
        for (int y = 0; y < 41; ++y) {
            if (at(5 * band - 3, y) == kSilver)
                return y;
        }
        return std::nullopt;
    }

    // The box comes first because members are built in this order and display is constructed from
    // it; it is also destroyed last.
    TGaugePaintBox box;
    TSpectrumDisplay display;
    std::array<float, TSpectrumDisplay::kValues> spectrum{};
};

struct PixelCase {
    int x, y;
    bool blue;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    PrintTo(QPoint(c.x, c.y), os);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from SpectrumTest.
class SpectrumBackgroundPixels : public SpectrumTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(SpectrumBackgroundPixels, AreBlackWithDottedBlueEdges)
{
    const PixelCase& c = GetParam();
    // Down the left edge 38 % 6 = 2 is blue and 39 % 6 = 3 is black. The bottom row counts from
    // its own x, so (0,40) is blue although 40 % 6 = 4, and 126 % 6 = 0 ends it on a dot.
    EXPECT_EQ(display.SpectrumBackground().pixelColor(c.x, c.y), c.blue ? kBlue : kBlack) << "at " << c.x << "," << c.y;
}

// The dots run three pixels on and three off from the top left corner.
INSTANTIATE_TEST_SUITE_P(Edges, SpectrumBackgroundPixels,
                         ::testing::Values(PixelCase{0, 0, true}, PixelCase{0, 2, true}, PixelCase{0, 3, false},
                                           PixelCase{0, 5, false}, PixelCase{0, 6, true}, PixelCase{0, 38, true},
                                           PixelCase{0, 39, false}, PixelCase{0, 40, true}, PixelCase{2, 40, true},
                                           PixelCase{3, 40, false}, PixelCase{6, 40, true}, PixelCase{125, 40, false},
                                           PixelCase{126, 40, true}, PixelCase{1, 0, false}, PixelCase{1, 39, false},
                                           PixelCase{126, 0, false}, PixelCase{60, 20, false}));

TEST_F(SpectrumTest, BoxShowsTheWholeDisplayAndTheLastBarFitsInIt)
{
    display.ShowBackground();
    EXPECT_EQ(box.size(), box.Image().size());
    EXPECT_TRUE(box.Image() == display.SpectrumBackground());
    // The last band at full height reaches the top row, one column short of the right edge.
    frame({{500, 0.5f}});
    EXPECT_EQ(box.size(), box.Image().size());
    // Band 25 reads bin 500. A magnitude of 0.5 is far over full height, so the bar is capped at
    // 40 and fills rows 0 to 39 of columns 122 to 125.
    for (int x = 122; x < 126; ++x) {
        EXPECT_EQ(at(x, 0), display.BarGradient().pixelColor(0, 0)) << "top of the last bar at " << x;
        EXPECT_EQ(at(x, 39), display.BarGradient().pixelColor(0, 39)) << "foot of the last bar at " << x;
    }
    EXPECT_EQ(at(126, 0), kBlack);
    EXPECT_EQ(at(126, 40), kBlue) << "the baseline's last dot";
}

struct RampCase {
    int row;
    int red, green;
};

void PrintTo(const RampCase& c, std::ostream* os)
{
    *os << "row " << c.row;
}

class SpectrumRamp : public SpectrumTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(SpectrumRamp, RowHasItsColourInAllFourColumns)
{
    const RampCase& c = GetParam();
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(display.BarGradient().pixelColor(x, c.row), QColor(c.red, c.green, 0)) << "row " << c.row;
}

// Green is 19 * (row + 1) up to 255: row 12 gives 247, while row 13 would give 266 and is capped.
// Below row 20 red drops by 6 a row, so row 30 has 255 - 60 = 195.
INSTANTIATE_TEST_SUITE_P(Rows, SpectrumRamp,
                         ::testing::Values(RampCase{0, 255, 19}, RampCase{1, 255, 38}, RampCase{12, 255, 247},
                                           RampCase{13, 255, 255}, RampCase{20, 255, 255}, RampCase{21, 249, 255},
                                           RampCase{30, 195, 255}, RampCase{39, 141, 255}));

// The expected heights fit value * band * 250, cut to a whole number and held between -1 and 40:
// 0.01 * 13 * 250 = 32.5 gives 32, and 0.159 * 250 = 39.75 gives 39.
struct BarCase {
    const char* name;
    int bin;
    float value;
    int band;
    int height;
};

void PrintTo(const BarCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpectrumBars : public SpectrumTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(SpectrumBars, StandOnTheBaselineInTheirColumns)
{
    const BarCase& c = GetParam();
    EXPECT_EQ(TSpectrumDisplay::BandHeight(c.value, c.band), c.height);
    // In a band's first frame the peak sits on the bar and is not drawn, so the row just above the
    // bar can be expected black.
    frame({{c.bin, c.value}});
    const int left = 5 * c.band - 3;
    for (int y = 0; y < 40; ++y) {
        for (int x = left; x < left + 4; ++x) {
            // A height of 32 colours rows 8 to 39, while 0 and -1 both leave the columns black.
            const QColor expected = y >= 40 - c.height ? display.BarGradient().pixelColor(0, y) : kBlack;
            ASSERT_EQ(at(x, y), expected) << "at " << x << "," << y;
        }
        ASSERT_EQ(at(left - 1, y), kBlack) << "gap left of the bar";
        ASSERT_EQ(at(left + 4, y), kBlack) << "gap right of the bar";
        ASSERT_EQ(at(1, y), kBlack) << "column 1 stays clear";
    }
    for (int x = 0; x < 127; ++x)
        ASSERT_EQ(at(x, 40), display.SpectrumBackground().pixelColor(x, 40)) << "the baseline stays under bars";
}

INSTANTIATE_TEST_SUITE_P(
    Magnitudes, SpectrumBars,
    ::testing::Values(BarCase{"Band1HeightOne", 20, 0.004f, 1, 1},
                      BarCase{"Band25HeightTwentyFive", 500, 0.004f, 25, 25}, BarCase{"Band1Full", 20, 0.16f, 1, 40},
                      BarCase{"Band1JustShort", 20, 0.159f, 1, 39}, BarCase{"Band25Full", 500, 0.0064f, 25, 40},
                      BarCase{"Band25Capped", 500, 0.5f, 25, 40}, BarCase{"Band13", 260, 0.01f, 13, 32},
                      BarCase{"BelowOnePixel", 100, 0.0007f, 5, 0}, BarCase{"Negative", 40, -0.2f, 2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpectrumTest, OnlyEveryTwentiethBinCounts)
{
    // Bins 19 and 21 flank band 1's bin 20, 501 lies just past band 25's, and bin 0 belongs to no
    // band.
    frame({{21, 0.5f}, {19, 0.5f}, {501, 0.5f}, {0, 0.5f}});
    EXPECT_TRUE(box.Image() == display.SpectrumBackground());
}

TEST_F(SpectrumTest, BadMagnitudesDrawNothingWrong)
{
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the limits
    // have to act before the conversion. The product 3e38 * 25 does not even fit a float.
    EXPECT_EQ(TSpectrumDisplay::BandHeight(std::numeric_limits<float>::quiet_NaN(), 3), 0);
    EXPECT_EQ(TSpectrumDisplay::BandHeight(std::numeric_limits<float>::infinity(), 3), 40);
    EXPECT_EQ(TSpectrumDisplay::BandHeight(-std::numeric_limits<float>::infinity(), 3), -1);
    EXPECT_EQ(TSpectrumDisplay::BandHeight(3e38f, 25), 40);
    frame({{20, std::numeric_limits<float>::quiet_NaN()}, {40, std::numeric_limits<float>::infinity()}});
    // The infinite band 2 starts at column 7 and reaches the top row; the NaN band 1 leaves its
    // foot in column 2 black.
    EXPECT_EQ(at(7, 0), display.BarGradient().pixelColor(0, 0));
    EXPECT_EQ(at(2, 39), kBlack);
}

TEST_F(SpectrumTest, PeakOfThirtyHoldsTenFramesThenFallsFasterAndFaster)
{
    frame({{20, 0.12f}});  // band 1 at 30: the mark rides on the bar, not drawn
    EXPECT_EQ(peakRow(1), std::nullopt);
    // The bar is 0.12 * 250 = 30 high, and the peak is kept a hundredth above it.
    EXPECT_FLOAT_EQ(display.PeakHeight(1), 30.01f);

    // Heights of the mark in the frames after the bar fell to 0.
    const std::vector<int> heights = {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 29, 29,
                                      28, 27, 25, 23, 21, 19, 16, 13, 10, 6,  2};
    for (size_t k = 0; k < heights.size(); ++k) {
        frame();
        EXPECT_EQ(peakRow(1), std::optional<int>(40 - heights[k])) << "frame " << k + 1;
        for (int x = 2; x < 6; ++x)
            EXPECT_EQ(at(x, 40 - heights[k]), kSilver);
        EXPECT_EQ(at(6, 40 - heights[k]), kBlack);
        EXPECT_EQ(at(1, 40 - heights[k]), kBlack);
    }
    // The last frame above still draws the mark at 2 but already takes the peak to 0, so the next
    // one shows bare background.
    EXPECT_EQ(display.PeakHeight(1), 0.0f);
    frame();
    EXPECT_EQ(peakRow(1), std::nullopt);
    EXPECT_TRUE(box.Image() == display.SpectrumBackground());
}

TEST_F(SpectrumTest, RisingBarLiftsTheMarkAndFallingBarLeavesIt)
{
    frame({{40, 0.04f}});  // band 2 at 20
    frame({{40, 0.02f}});  // at 10: the mark stays at 20
    // The bar of 10 fills rows 30 to 39, and the mark at 20 stands clear of it in row 20.
    EXPECT_EQ(peakRow(2), 20);
    EXPECT_EQ(at(7, 30), display.BarGradient().pixelColor(0, 30));
    EXPECT_EQ(at(7, 29), kBlack);
    frame({{40, 0.06f}});  // at 30: above the mark, which rides on it again
    EXPECT_EQ(peakRow(2), std::nullopt);
    // A bar that lifts the peak also starts its hold count again from 0.
    EXPECT_EQ(display.PeakHold(2), 0);
}

TEST_F(SpectrumTest, PeaksCarryOverTheEmptyDisplayAndNewImages)
{
    frame({{20, 0.12f}});
    frame();
    display.ShowBackground();
    EXPECT_TRUE(box.Image() == display.SpectrumBackground());
    display.FreeImages();
    display.CreateBasicImage();
    frame();
    // The peak of 30 is still in row 10. Only the two silent frames count towards the hold;
    // showing the background and making the images again do not.
    EXPECT_EQ(peakRow(1), 10);
    EXPECT_EQ(display.PeakHold(1), 2);
}

TEST_F(SpectrumTest, IdleDisplayIsCopiedOnce)
{
    display.ShowBackground();
    const int changes = box.Changes();
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 5; ++i)
        display.ShowBackground();
    EXPECT_EQ(box.Changes(), changes);
    frame();  // silence draws the same picture: no repaint
    EXPECT_EQ(box.Changes(), changes);
    frame({{20, 0.12f}});
    EXPECT_EQ(box.Changes(), changes + 1);
    display.ShowBackground();
    EXPECT_EQ(box.Changes(), changes + 2);
}

TEST(SpectrumWithoutImages, DrawsNothing)
{
    TGaugePaintBox box;
    TSpectrumDisplay display(box);
    std::array<float, TSpectrumDisplay::kValues> spectrum{};
    spectrum[20] = 0.5f;
    display.DisplayFFTBand(spectrum.data());
    display.ShowBackground();
    EXPECT_TRUE(box.Image().isNull());
    display.CreateBasicImage();
    display.FreeImages();
    display.DisplayFFTBand(spectrum.data());
    display.ShowBackground();
    EXPECT_TRUE(box.Image().isNull());
    // A frame that cannot be drawn must not raise a peak either, or a mark would appear from
    // nowhere once images exist.
    EXPECT_EQ(display.PeakHeight(1), 0.0f);
}

}  // namespace
