// Numbers as the meter writes them on its ticks and read-out.

#include "visual/FloatFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "QtPrinters.h"

namespace {

struct FormatCase {
    double value;
    TFloatFormat format;
    // Precision is the number of significant digits. Digits means decimals for ffFixed but the
    // least number of exponent digits for ffExponent.
    int precision;
    int digits;
    const char* text;
};

// Shows the call the case makes, the value with enough digits to tell 1234.5678 from 1234.57.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    std::ostringstream value;
    value << std::setprecision(8) << c.value;
    *os << "FloatToStrF(" << value.str() << ", " << (c.format == TFloatFormat::ffFixed ? "ffFixed" : "ffExponent")
        << ", " << c.precision << ", " << c.digits << ')';
}

class FloatText : public ::testing::TestWithParam<FormatCase> {
protected:
    // The expected texts use a point as decimal separator, so the default locale must not depend
    // on the machine. TearDown puts the system's locale back.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(FloatText, IsWrittenAsExpected)
{
    const FormatCase& c = GetParam();
    // The comparison is on the whole text, so padding zeros, the sign and the width of the
    // exponent all count.
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), QString::fromLatin1(c.text))
        << "value " << c.value << " precision " << c.precision << " digits " << c.digits;
}

constexpr auto kFixed = TFloatFormat::ffFixed;
constexpr auto kExp = TFloatFormat::ffExponent;

// Rounding to the significant digits comes before padding to the decimals: 1234.5678 at seven
// digits is 1234.568, and four decimals make it 1234.5680. A value with more than seven integer
// digits, such as 12345678, switches to the exponent form. Precision 0 and digits -4 are raised to
// usable figures, so 5.0 gives "5".
INSTANTIATE_TEST_SUITE_P(
    kFixed, FloatText,
    ::testing::Values(FormatCase{3276.8f, kFixed, 7, 1, "3276.8"},
                      FormatCase{29491.2f, kFixed, 7, 1, "29491.2"},     // 29491.19921875 in single precision
                      FormatCase{1234.5678, kFixed, 7, 4, "1234.5680"},  // seven significant digits, padded
                      FormatCase{99.96, kFixed, 7, 1, "100.0"},          // rounding carries into a new digit
                      FormatCase{0.06, kFixed, 7, 1, "0.1"}, FormatCase{0.04, kFixed, 7, 1, "0.0"},
                      FormatCase{-0.04, kFixed, 7, 1, "0.0"},  // no negative zero
                      FormatCase{-2.5, kFixed, 7, 0, "-3"},    // halves away from zero
                      FormatCase{0.125, kFixed, 7, 2, "0.13"}, FormatCase{0.0, kFixed, 7, 2, "0.00"},
                      FormatCase{1e-30, kFixed, 7, 2, "0.00"}, FormatCase{32768.0, kFixed, 7, 0, "32768"},
                      FormatCase{1234567.0, kFixed, 7, 1, "1234567.0"},
                      FormatCase{12345678.0, kFixed, 7, 1, "1.234568E+7"},  // more integer digits than precision
                      FormatCase{1.0 / 3.0, kFixed, 30, 30, "0.333333333333333315"},  // held at 18 and 18
                      FormatCase{5.0, kFixed, 0, -4, "5"},
                      FormatCase{std::numeric_limits<double>::quiet_NaN(), kFixed, 7, 1, "NAN"},
                      FormatCase{std::numeric_limits<double>::infinity(), kFixed, 7, 1, "INF"},
                      FormatCase{-std::numeric_limits<double>::infinity(), kFixed, 7, 1, "-INF"}));

// The mantissa gets precision - 1 decimals: 12345 at precision 4 is 1.2345, rounded up from the
// half to 1.235, and digits 2 pads the exponent to 04. Rounding -9.9999 to three digits gives
// -10.0, so the mantissa returns to -1.00 and the exponent rises to 1.
INSTANTIATE_TEST_SUITE_P(Exponent, FloatText,
                         ::testing::Values(FormatCase{12345.0, kExp, 4, 2, "1.235E+04"},
                                           FormatCase{0.00012, kExp, 3, 0, "1.20E-4"},
                                           FormatCase{-9.9999, kExp, 3, 1, "-1.00E+1"},
                                           FormatCase{0.0, kExp, 2, 2, "0.0E+00"}));

TEST(FloatTextLocale, UsesTheUsersDecimalSeparator)
{
    // This test has no fixture, so it restores the locale itself. EXPECT_EQ does not stop the test
    // on a mismatch, so the restoring line still runs.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatToStrF(3276.8f, TFloatFormat::ffFixed, 7, 1), "3276,8");
    QLocale::setDefault(QLocale::system());
}

}  // namespace
