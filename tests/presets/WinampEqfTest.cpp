// Winamp's EQ library files: one curve (.eqf) or many (.q1), the scale
// inverted, 31 and 32 both the middle; anything cut or out of scale refused.

#include <gtest/gtest.h>

#include "EqFiles.h"
#include "presets/WinampEqf.h"

namespace {

using testing_support::EqfEntry;
using testing_support::winampEqf;

// The explicit length matters for this binary format, where a value of 0 is an ordinary byte and
// must not end the data. The view does not own the bytes.
QByteArrayView view(const std::string& bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

TEST(WinampEqf, RockGivesItsBandsAndPreamp)
{
    const std::string bytes = winampEqf({testing_support::winampRock()});
    // This checks the helper that builds the file before the parser is tried: 31 bytes of header,
    // 257 of name, ten bands and a preamp make 299.
    ASSERT_EQ(bytes.size(), 299u) << "the size every .eqf has";
    const EqFileRead read = ParseWinampEqf(view(bytes));
    ASSERT_EQ(read.fault, EqFileFault::None);
    ASSERT_EQ(read.curves.size(), 1u);
    const ImportedCurve& rock = read.curves[0];
    EXPECT_EQ(rock.name, QStringLiteral("Rock"));
    ASSERT_EQ(rock.points.size(), 10u);
    EXPECT_DOUBLE_EQ(rock.points[0].hz, 60);
    // The stored value 20 becomes 12 - 20 * 24 / 63 = 4.38 dB, so a larger byte means a lower
    // gain.
    EXPECT_NEAR(rock.points[0].db, 4.38, 0.01);  // 20 of 63, top +12 dB
    EXPECT_DOUBLE_EQ(rock.points[9].hz, 16000);
    EXPECT_NEAR(rock.points[9].db, 7.05, 0.01);
    ASSERT_TRUE(rock.preampDb);
    // No byte gives exactly 0 dB: 31 gives +0.19 and 32 gives -0.19. The tolerance of 0.2 admits
    // both.
    EXPECT_NEAR(*rock.preampDb, 0.0, 0.2);
    EXPECT_EQ(SampleCurve(rock.points).gains, testing_support::kWinampRockGains);
}

TEST(WinampEqf, ScaleEndsAreTwelveDecibelsAndTheMiddleIsFlat)
{
    // The last number is the preamp byte, here 0, which is the top of the scale like the first
    // band.
    const std::string bytes = winampEqf({{"ends", {0, 63, 31, 32, 31, 32, 31, 32, 0, 63}, 0}});
    const EqFileRead read = ParseWinampEqf(view(bytes));
    ASSERT_EQ(read.fault, EqFileFault::None);
    const std::vector<CurvePoint>& p = read.curves[0].points;
    EXPECT_DOUBLE_EQ(p[0].db, 12.0);
    EXPECT_DOUBLE_EQ(p[1].db, -12.0);
    // Bands 2 to 7 alternate between 31 and 32, about +0.19 and -0.19 dB, and both round to 0.
    for (size_t n = 2; n < 8; ++n)
        EXPECT_EQ(std::lround(p[n].db), 0) << "band " << n;
    EXPECT_DOUBLE_EQ(*read.curves[0].preampDb, 12.0);
}

TEST(WinampEqf, LibraryGivesEveryEntryInOrder)
{
    // The third name is given as raw Shift-JIS bytes and the second as UTF-8, so both ways of
    // decoding a name are met in one library. The fourth is longer than its field.
    const std::string bytes = winampEqf({testing_support::winampRock(),
                                         {"Kräftig", {31, 31, 31, 31, 31, 31, 31, 31, 31, 31}, 40},
                                         {"\x83\x8d\x83\x62\x83\x4e", {31, 31, 31, 31, 31, 31, 31, 31, 31, 31}, 31},
                                         {std::string(300, 'x'), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 31}});
    const EqFileRead read = ParseWinampEqf(view(bytes));
    ASSERT_EQ(read.fault, EqFileFault::None);
    ASSERT_EQ(read.curves.size(), 4u);
    EXPECT_EQ(read.curves[1].name, QStringLiteral("Kräftig"));
    // 12 - 40 * 24 / 63 is about -3.24 dB.
    EXPECT_LT(*read.curves[1].preampDb, -3.0);
    EXPECT_EQ(read.curves[2].name, QStringLiteral("ロック")) << "a Japanese desktop's code page";
    EXPECT_EQ(read.curves[3].name.size(), 257) << "a name filling its field has no end byte";
}

struct BadEqf {
    const char* name;
    std::string bytes;
    EqFileFault fault;
};

void PrintTo(const BadEqf& c, std::ostream* os)
{
    *os << c.name;
}

class BadWinampEqf : public ::testing::TestWithParam<BadEqf> {};

TEST_P(BadWinampEqf, IsRefusedWithItsFault)
{
    const EqFileRead read = ParseWinampEqf(view(GetParam().bytes));
    EXPECT_EQ(read.fault, GetParam().fault);
    EXPECT_TRUE(read.curves.empty());
}

// One complete library of 299 bytes, which the cases below cut short, extend or give another
// header.
const std::string kRock = winampEqf({testing_support::winampRock()});

// An entry takes 268 bytes after the 31 of the header, and any other remainder is Cut, as is a
// header with no entry. At 290 bytes two of the eleven values are left. The value 64 is one past
// the end of the scale. The replaced header text is 27 bytes long, so the total length stays right
// and only the header can cause the fault.
INSTANTIATE_TEST_SUITE_P(
    Files, BadWinampEqf,
    ::testing::Values(BadEqf{"header only", kRock.substr(0, 31), EqFileFault::Cut},
                      BadEqf{"header cut", kRock.substr(0, 28), EqFileFault::Cut},
                      BadEqf{"cut in the values", kRock.substr(0, 290), EqFileFault::Cut},
                      BadEqf{"a byte too many", kRock + '\x1f', EqFileFault::Cut},
                      BadEqf{"half a second entry", kRock + kRock.substr(31, 100), EqFileFault::Cut},
                      BadEqf{"a band beyond the scale",
                             winampEqf({{"x", {31, 31, 64, 31, 31, 31, 31, 31, 31, 31}, 31}}), EqFileFault::BadValue},
                      BadEqf{"a preamp beyond the scale",
                             winampEqf({{"x", {31, 31, 31, 31, 31, 31, 31, 31, 31, 31}, 255}}), EqFileFault::BadValue},
                      BadEqf{"another header", "Winamp EQ library file v1.0" + kRock.substr(27),
                             EqFileFault::WrongKind}));

}  // namespace
