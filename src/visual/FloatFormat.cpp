/*
 * Turns a double into fixed or scientific text by way of a string of decimal digits. FloatToStrF
 * settles NaN, infinity and the argument ranges, then has ToDecimal round to the digits the format
 * has room for. A fixed number too wide for the precision goes over to Exponent, which rounds the
 * original value afresh.
 */
#include "visual/FloatFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Passed as `keep`, this leaves the digits unrounded, as the printed text has just this many.
constexpr int kAllDigits = 40;

// A number as decimal digits: value = 0.d1d2d3... x 10^exponent, no trailing zeros.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The exact binary value's leading decimal digits (more than a double holds),
// rounded half away from zero to `keep` significant digits.
Decimal ToDecimal(double value, int keep)
{
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0.0)
        return d;
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", kAllDigits - 1, std::fabs(value));
    const char* e = std::strchr(text, 'e');
    std::string all;
    for (const char* p = text; p != e; ++p) {
        if (*p != '.')
            all += *p;
    }
    d.exponent = std::atoi(e + 1) + 1;
    // The first digit lies at least two places past the last one wanted, so even a 9 rounds to
    // zero. A `keep` of 0 still rounds: 0.006 at two decimals becomes 0.01.
    if (keep < 0) {
        d.exponent = 0;
        return d;
    }
    if (size_t(keep) < all.size()) {
        const bool up = all[size_t(keep)] >= '5';
        all.resize(size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && all[size_t(i)] == '9')
                all[size_t(i--)] = '0';
            if (i >= 0) {
                ++all[size_t(i)];
            } else {
                all.insert(all.begin(), '1');  // 9.96 -> 10.0
                ++d.exponent;
            }
        }
    }
    while (!all.empty() && all.back() == '0')
        all.pop_back();
    d.digits = all;
    if (d.digits.empty())
        d.exponent = 0;
    return d;
}

QString Exponent(double value, int precision, int digits)
{
    const Decimal d = ToDecimal(value, precision);
    QString text;
    if (d.negative && !d.digits.empty())
        text += QLatin1Char('-');
    std::string mantissa = d.digits;
    // Puts back the trailing zeros ToDecimal strips; zero itself arrives with no digits.
    mantissa.resize(size_t(precision), '0');
    text += QLatin1Char(mantissa[0]);
    if (precision > 1) {
        text += QLocale().decimalPoint();
        text += QString::fromLatin1(mantissa.data() + 1, precision - 1);
    }
    const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    text += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    text += QStringLiteral("%1").arg(std::abs(exponent), digits, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    // Neither NaN nor infinity prints with the 'e' ToDecimal searches for, so both must leave
    // here.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    precision = std::clamp(precision, 1, 18);
    if (format == TFloatFormat::ffExponent)
        return Exponent(value, precision, std::clamp(digits, 0, 4));

    digits = std::clamp(digits, 0, 18);
    // Fewer significant digits when the decimals end first.
    const int exponent = ToDecimal(value, kAllDigits).exponent;
    const Decimal d = ToDecimal(value, std::min(precision, exponent + digits));
    // Tested after rounding, which may add a digit: 999.6 at precision 3 becomes 1000 and, with
    // digits 2, is written 1.00E+03.
    if (d.exponent > precision)
        return Exponent(value, precision, std::min(digits, 4));

    QString text;
    // A negative number that rounds to nothing loses its sign: -0.004 at two decimals gives 0.00.
    if (d.negative && !d.digits.empty())
        text += QLatin1Char('-');
    const auto digitAt = [&d](int i) {  // i-th digit after the leading point, zero past the end
        return i >= 0 && size_t(i) < d.digits.size() ? QLatin1Char(d.digits[size_t(i)]) : QLatin1Char('0');
    };
    if (d.exponent <= 0) {
        text += QLatin1Char('0');
    } else {
        for (int i = 0; i < d.exponent; ++i)
            text += digitAt(i);
    }
    if (digits > 0) {
        text += QLocale().decimalPoint();
        // Below 0.1 the index starts negative and yields the zeros after the point: 0.05 has
        // exponent -1, so indexes -1 and 0 give 05.
        for (int i = 0; i < digits; ++i)
            text += digitAt(d.exponent + i);
    }
    return text;
}
