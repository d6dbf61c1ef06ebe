// The GraphicEQ and Preamp lines of Equalizer APO, as AutoEq writes them.

#include <gtest/gtest.h>

#include "EqFiles.h"
#include "presets/GraphicEq.h"

namespace {

// Nothing is copied: the string has to stay alive while the view is in use. The length is passed
// along, so no end byte is searched for.
QByteArrayView view(const std::string& bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

TEST(GraphicEq, AutoEqCorrectionGivesItsPointsAndPreamp)
{
    const EqFileRead read = ParseGraphicEq(testing_support::kGraphicEqText);
    // The checks on fault and counts are ASSERTs because the code after them takes the first curve
    // and its points by index.
    ASSERT_EQ(read.fault, EqFileFault::None);
    ASSERT_EQ(read.curves.size(), 1u);
    const ImportedCurve& curve = read.curves[0];
    ASSERT_EQ(curve.points.size(), 13u);
    EXPECT_DOUBLE_EQ(curve.points[0].hz, 20);
    EXPECT_DOUBLE_EQ(curve.points[0].db, 6.0);
    // An empty optional must not be dereferenced, so this check has to come before the value is
    // read.
    ASSERT_TRUE(curve.preampDb);
    EXPECT_DOUBLE_EQ(*curve.preampDb, -6.5);
    // The points are at the file's own frequencies; SampleCurve turns them into the gains that are
    // compared, and the match must be exact.
    EXPECT_EQ(SampleCurve(curve.points).gains, testing_support::kGraphicEqGains);
}

// An unset `preamp` stands for a file without a Preamp line, which the test keeps apart from a
// preamp of 0 dB.
struct GoodCase {
    const char* name;
    std::string text;
    size_t points;
    std::optional<double> preamp;
};

void PrintTo(const GoodCase& c, std::ostream* os)
{
    *os << c.name;
}

class GraphicEqLines : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GraphicEqLines, AreRead)
{
    const EqFileRead read = ParseGraphicEq(view(GetParam().text));
    // On failure the parser's own detail text is printed, which tells which part of the input it
    // refused.
    ASSERT_EQ(read.fault, EqFileFault::None) << read.detail.toStdString();
    EXPECT_EQ(read.curves[0].points.size(), GetParam().points);
    // Two optionals are equal when both are empty or both hold the same value, so one comparison
    // covers the cases with and without a preamp.
    EXPECT_EQ(read.curves[0].preampDb, GetParam().preamp);
}

// Empty items between semicolons are skipped: "20 1 ;; 40 2" gives two points, not three. The
// order of the Preamp and GraphicEQ lines does not matter, and several preamps are summed, -3 + -2
// = -5 dB, instead of the last one winning.
INSTANTIATE_TEST_SUITE_P(
    Files, GraphicEqLines,
    ::testing::Values(GoodCase{"without a preamp", "GraphicEQ: 20 1; 20000 -1", 2, std::nullopt},
                      GoodCase{"a trailing semicolon and CR LF", "GraphicEQ: 20 1; 20000 -1;\r\n", 2, std::nullopt},
                      GoodCase{"comments, blanks, any case",
                               "# made for my headphones\n\n  graphiceq:  20\t1 ;;  40 2\n", 2, std::nullopt},
                      GoodCase{"a preamp without its unit", "Preamp: -3\nGraphicEQ: 20 1", 1, -3.0},
                      GoodCase{"a preamp after the curve", "GraphicEQ: 20 1\nPreamp: +2.5dB\n", 1, 2.5},
                      GoodCase{"two preamps add up", "Preamp: -3 dB\nPreamp: -2 dB\nGraphicEQ: 20 1", 1, -5.0}));

// Each text is meant to break one rule, so that `fault` shows which check refused it.
struct BadCase {
    const char* name;
    std::string text;
    EqFileFault fault;
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadGraphicEq : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadGraphicEq, IsRefusedWithItsFault)
{
    const EqFileRead read = ParseGraphicEq(view(GetParam().text));
    EXPECT_EQ(read.fault, GetParam().fault);
    // One bad item refuses the whole file: the good point "1000 0" beside a bad one must not come
    // through as a curve.
    EXPECT_TRUE(read.curves.empty());
}

// WrongKind covers text that does not have the expected form, a missing or second curve, and a
// parametric filter next to the curve. BadValue is for numbers that parse but make no sense, NaN
// included. The preamp limit applies to the sum as well: -40 + -40 = -80 dB is refused. A
// GraphicEQ line with no points is Empty, whereas no such line at all is WrongKind.
INSTANTIATE_TEST_SUITE_P(
    Files, BadGraphicEq,
    ::testing::Values(BadCase{"no curve", "Preamp: -6 dB\n", EqFileFault::WrongKind},
                      BadCase{"a curve without points", "GraphicEQ: ;", EqFileFault::Empty},
                      BadCase{"a parametric filter beside it",
                              "GraphicEQ: 20 1\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n", EqFileFault::WrongKind},
                      BadCase{"two curves", "GraphicEQ: 20 1\nGraphicEQ: 20 2\n", EqFileFault::WrongKind},
                      BadCase{"a point without a gain", "GraphicEQ: 20 1; 40", EqFileFault::WrongKind},
                      BadCase{"a word for a gain", "GraphicEQ: 20 loud", EqFileFault::WrongKind},
                      BadCase{"a gain of 1e308", "GraphicEQ: 20 1e308; 1000 0", EqFileFault::BadValue},
                      BadCase{"a NaN gain", "GraphicEQ: 20 nan; 1000 0", EqFileFault::BadValue},
                      BadCase{"a NaN frequency", "GraphicEQ: nan 1; 1000 0", EqFileFault::BadValue},
                      BadCase{"a frequency of 0", "GraphicEQ: 0 1; 1000 0", EqFileFault::BadValue},
                      BadCase{"a negative frequency", "GraphicEQ: -20 1; 1000 0", EqFileFault::BadValue},
                      BadCase{"a frequency of 1e308", "GraphicEQ: 1e308 1", EqFileFault::BadValue},
                      BadCase{"a preamp of 1e308", "Preamp: 1e308 dB\nGraphicEQ: 20 1", EqFileFault::BadValue},
                      BadCase{"a NaN preamp", "Preamp: nan dB\nGraphicEQ: 20 1", EqFileFault::BadValue},
                      BadCase{"preamps adding up past sense", "Preamp: -40 dB\nPreamp: -40 dB\nGraphicEQ: 20 1",
                              EqFileFault::BadValue},
                      BadCase{"a preamp of words", "Preamp: quiet\nGraphicEQ: 20 1", EqFileFault::WrongKind}));

}  // namespace
