// foobar2000's .feq: eighteen numbers, one a line, 55 Hz to 20 kHz.

#include <gtest/gtest.h>

#include "EqFiles.h"
#include "presets/FoobarFeq.h"

namespace {

// The view holds only a pointer and a length, so the string must outlive it. A temporary passed
// straight into the parser call lives until that call returns, which is long enough here.
QByteArrayView view(const std::string& bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

// Each value ends with a newline, the last one included, so `lines(17)` is exactly seventeen lines
// and strings can be joined without a separator.
std::string lines(int count, const std::string& value = "0")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += value + "\n";
    return text;
}

TEST(FoobarFeq, EighteenLinesGiveTheCurve)
{
    const EqFileRead read = ParseFoobarFeq(testing_support::kFeqText);
    // ASSERT stops the test here, since the lines below index into the curve list and its points.
    ASSERT_EQ(read.fault, EqFileFault::None);
    ASSERT_EQ(read.curves.size(), 1u);
    const std::vector<CurvePoint>& p = read.curves[0].points;
    ASSERT_EQ(p.size(), 18u);
    EXPECT_DOUBLE_EQ(p[0].hz, 55);
    EXPECT_DOUBLE_EQ(p[17].hz, 20000);
    EXPECT_DOUBLE_EQ(p[17].db, 9);
    // The format has eighteen gains and nothing else, so the optional preamp must stay unset and
    // not become 0.
    EXPECT_FALSE(read.curves[0].preampDb);
    EXPECT_EQ(SampleCurve(p).gains, testing_support::kFeqGains);
}

TEST(FoobarFeq, BlanksAndSignsAreRead)
{
    // 1 + 16 + 1 values make the eighteen. The empty lines at the end must not be counted as
    // further values.
    const EqFileRead read = ParseFoobarFeq(view("  +3\n" + lines(16) + "\t-20 \n\n\n"));
    ASSERT_EQ(read.fault, EqFileFault::None);
    EXPECT_DOUBLE_EQ(read.curves[0].points[0].db, 3);
    EXPECT_DOUBLE_EQ(read.curves[0].points[17].db, -20);
}

struct BadFeq {
    const char* name;
    std::string text;
    EqFileFault fault;
};

// GoogleTest finds this by argument type and prints the case name in place of a raw dump of the
// struct.
void PrintTo(const BadFeq& c, std::ostream* os)
{
    *os << c.name;
}

class BadFoobarFeq : public ::testing::TestWithParam<BadFeq> {};

TEST_P(BadFoobarFeq, IsRefusedWithItsFault)
{
    const EqFileRead read = ParseFoobarFeq(view(GetParam().text));
    EXPECT_EQ(read.fault, GetParam().fault);
    // A refused file gives no partial curve, even when five good lines came before the bad one.
    EXPECT_TRUE(read.curves.empty());
}

// The one-bad-line cases keep the count right, 5 + 1 + 12 = 18, so the fault must come from the
// line itself. A wrong count or text that is no number is WrongKind; a number that is not finite
// or too large is BadValue. Blank lines alone are Empty, not a count of zero.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFoobarFeq,
    ::testing::Values(BadFeq{"seventeen lines", lines(17), EqFileFault::WrongKind},
                      BadFeq{"nineteen lines", lines(19), EqFileFault::WrongKind},
                      BadFeq{"half a million lines", lines(500000, "1"), EqFileFault::WrongKind},
                      BadFeq{"a word", lines(5) + "loud\n" + lines(12), EqFileFault::WrongKind},
                      BadFeq{"a number and more", lines(5) + "3 dB\n" + lines(12), EqFileFault::WrongKind},
                      BadFeq{"1e308", lines(5) + "1e308\n" + lines(12), EqFileFault::BadValue},
                      BadFeq{"beyond a double", lines(5) + "1e999\n" + lines(12), EqFileFault::BadValue},
                      BadFeq{"NaN", lines(5) + "nan\n" + lines(12), EqFileFault::BadValue},
                      BadFeq{"infinity", lines(5) + "-inf\n" + lines(12), EqFileFault::BadValue},
                      BadFeq{"200 dB", lines(5) + "200\n" + lines(12), EqFileFault::BadValue},
                      BadFeq{"blank lines only", "\n\n \n", EqFileFault::Empty}));

}  // namespace
