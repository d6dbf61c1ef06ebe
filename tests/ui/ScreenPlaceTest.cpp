// Where the window opens for a stored place and the screens there are: on
// screen it stays, beyond them it comes back, whatever the stored numbers.

#include <climits>
#include <ostream>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ui/ScreenPlace.h"

namespace {

// The cases lean on this size: in a 1920 by 1080 screen the largest x that still fits is 1920 -
// 257 = 1663 and the largest y is 1080 - 510 = 570.
const QSize kWindow(257, 510);

// Gives the same rectangle twice, for a screen with no part taken by panels. kPanelAtTop is
// written out by hand because its two rectangles differ.
ScreenArea screen(int x, int y, int w, int h)
{
    return {QRect(x, y, w, h), QRect(x, y, w, h)};
}

const std::vector<ScreenArea> kOne{screen(0, 0, 1920, 1080)};
const std::vector<ScreenArea> kSideBySide{screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)};
const std::vector<ScreenArea> kStacked{screen(0, 0, 1920, 1080), screen(0, 1080, 1920, 1080)};
const std::vector<ScreenArea> kLeftOfPrimary{screen(0, 0, 1920, 1080), screen(-1280, 100, 1280, 1024)};
const std::vector<ScreenArea> kAway{screen(3000, 2000, 1024, 768)};
// The second rectangle starts 32 lower, which tells the two uses apart: a stored y of 0 stays, so
// staying is judged by the whole screen, while a place brought back is measured from the second
// rectangle, 32 + 50 = 82.
const std::vector<ScreenArea> kPanelAtTop{{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)}};

// The case holds only a pointer to its screens, so the lists must outlive the tests; at namespace
// scope they do.
struct PlaceCase {
    const char* name;
    const std::vector<ScreenArea>* screens;
    QPoint stored;
    QPoint placed;
    // Makes a failing case report its name instead of a dump of its bytes.
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

class ScreenPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ScreenPlace, OpensOnAScreen)
{
    EXPECT_EQ(PlaceOnScreens(GetParam().stored, kWindow, *GetParam().screens), GetParam().placed);
}

// Each axis is put right by itself: from (1900, 7) the right edge would be at 1900 + 257 = 2157,
// past 1920, so x becomes 50 while y stays 7. The 50 counts from the corner of the screen chosen,
// so (3300, 100) beside two screens gives 1920 + 50. A window lying across two screens is left
// alone, as at x 1800, where it ends at 2057. The cases near INT_MAX and INT_MIN guard the
// arithmetic: INT_MAX - 100 plus a width of 257 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenPlace,
    ::testing::Values(PlaceCase{"OnScreenStays", &kOne, {33, 44}, {33, 44}},
                      PlaceCase{"CornerStays", &kOne, {0, 0}, {0, 0}},
                      PlaceCase{"TouchingTheEdgesStays", &kOne, {1920 - 257, 1080 - 510}, {1920 - 257, 1080 - 510}},
                      PlaceCase{"PastTheRightEdge", &kOne, {1900, 7}, {50, 7}},
                      PlaceCase{"PastTheBottom", &kOne, {7, 1000}, {7, 50}},
                      PlaceCase{"FarLeftAndAbove", &kOne, {-5000, -5000}, {50, 50}},
                      PlaceCase{"FarLeftOnly", &kOne, {-5000, 20}, {50, 20}},
                      PlaceCase{"IntMax", &kOne, {INT_MAX, INT_MAX}, {50, 50}},
                      PlaceCase{"IntMin", &kOne, {INT_MIN, INT_MIN}, {50, 50}},
                      PlaceCase{"NearIntMax", &kOne, {INT_MAX - 100, INT_MAX - 300}, {50, 50}},
                      PlaceCase{"NearIntMin", &kOne, {INT_MIN + 1, INT_MIN + 100}, {50, 50}},
                      PlaceCase{"MixedExtremes", &kOne, {INT_MIN, INT_MAX}, {50, 50}},
                      PlaceCase{"SecondScreenToTheRightStays", &kSideBySide, {2500, 300}, {2500, 300}},
                      PlaceCase{"AcrossTwoScreensStays", &kSideBySide, {1800, 100}, {1800, 100}},
                      PlaceCase{"BelowTheShorterScreen", &kSideBySide, {2500, 900}, {2500, 50}},
                      PlaceCase{"PastTheSecondScreen", &kSideBySide, {3300, 100}, {1920 + 50, 100}},
                      PlaceCase{"LowerScreenStays", &kStacked, {100, 1500}, {100, 1500}},
                      PlaceCase{"BelowBothScreens", &kStacked, {100, 5000}, {100, 1080 + 50}},
                      PlaceCase{"ScreenLeftOfPrimaryStays", &kLeftOfPrimary, {-1000, 300}, {-1000, 300}},
                      PlaceCase{"AboveTheScreenLeftOfPrimary", &kLeftOfPrimary, {-1000, 0}, {-1000, 100 + 50}},
                      PlaceCase{"FarLeftOfBoth", &kLeftOfPrimary, {-5000, 300}, {-1280 + 50, 300}},
                      PlaceCase{"ScreenAwayFromOrigin", &kAway, {0, 0}, {3000 + 50, 2000 + 50}},
                      PlaceCase{"ScreenAwayFromOriginIntMax", &kAway, {INT_MAX, INT_MAX}, {3000 + 50, 2000 + 50}},
                      PlaceCase{"OnTheAwayScreenStays", &kAway, {3100, 2100}, {3100, 2100}},
                      PlaceCase{"UnderAPanelStays", &kPanelAtTop, {100, 0}, {100, 0}},
                      PlaceCase{"BroughtBackBelowThePanel", &kPanelAtTop, {100, -5000}, {100, 32 + 50}}));

// A window taller or wider than the screen keeps its top-left corner, and
// so its title bar, on the screen.
TEST(ScreenPlaceLarge, KeepsTheTitleBarOnASmallScreen)
{
    // The screen is 200 by 300, less than the window both ways, so no place fits. The expected
    // point is the bare corner (100, 200), without the inset of 50 used elsewhere.
    const std::vector<ScreenArea> small{screen(100, 200, 200, 300)};
    for (const QPoint stored : {QPoint(INT_MAX, INT_MAX), QPoint(INT_MIN, INT_MIN), QPoint(-5000, 5000)})
        EXPECT_EQ(PlaceOnScreens(stored, kWindow, small), QPoint(100, 200)) << stored.x() << "," << stored.y();
}

// With no screen to measure against, even extreme numbers must come back unchanged, and the empty
// list must not be read from.
TEST(ScreenPlaceNone, WithoutScreensThePlaceStays)
{
    EXPECT_EQ(PlaceOnScreens(QPoint(INT_MAX, INT_MIN), kWindow, {}), QPoint(INT_MAX, INT_MIN));
}

}  // namespace
