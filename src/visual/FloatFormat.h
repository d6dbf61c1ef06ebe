#pragma once
// Numbers as text for the meter's tick labels and read-out.

#include <QString>

enum class TFloatFormat {
    ffFixed,     // -ddd.ddd; scientific when the integer part needs more digits than the precision
    ffExponent,  // -d.ddddE+dd
};

// value rounded half away from zero to `precision` significant digits (1..18).
// ffFixed: exactly `digits` decimals (0..18), fewer significant ones padded
// with zeros; when the integer part has more digits than `precision` it is
// written as ffExponent with the same precision and digits. ffExponent:
// precision - 1 decimals and an exponent of at least `digits` (0..4) digits.
// The decimal separator is the default locale's.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
