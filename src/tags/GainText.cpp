/*
 * Turns the text of a loudness value into a checked number, or into nothing. The decimal readers
 * share leadingNumber, which gives the number and the trimmed remainder, and then judge unit and
 * range themselves. The R128 reader parses an integer on its own.
 */
#include "GainText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tags {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Trailing NULs go along with the blanks, so a terminated "0.988" still leaves an empty rest
    // for PeakOfText.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}

// A decimal number and what follows it; nothing when no digit comes first.
std::optional<double> leadingNumber(std::string_view text, std::string_view& rest)
{
    text = trimmed(text);
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which must not get through as numbers.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    rest = trimmed(std::string_view(end, size_t(text.data() + text.size() - end)));
    return value;
}

bool isDb(std::string_view unit)
{
    return unit.size() == 2 && (unit[0] == 'd' || unit[0] == 'D') && (unit[1] == 'b' || unit[1] == 'B');
}

}  // namespace

std::optional<double> GainDbOfText(std::string_view text)
{
    std::string_view rest;
    const std::optional<double> value = leadingNumber(text, rest);
    if (!value || !(rest.empty() || isDb(rest)) || std::fabs(*value) > 64)
        return std::nullopt;
    return value;
}

std::optional<double> PeakOfText(std::string_view text)
{
    std::string_view rest;
    const std::optional<double> value = leadingNumber(text, rest);
    if (!value || !rest.empty() || !(*value > 0) || *value > 64)
        return std::nullopt;
    return value;
}

std::optional<double> R128GainDbOfText(std::string_view text)
{
    text = trimmed(text);
    int q78 = 0;
    const char* begin = text.data() + (!text.empty() && text.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), q78);
    // The number must use up the whole text: "-2048 dB" is refused, and so is an empty text, where
    // from_chars reports an error.
    if (error != std::errc() || end != text.data() + text.size() || q78 < -32768 || q78 > 32767)
        return std::nullopt;
    // Eight fraction bits make 256 steps to a dB, so "384" gives 1.5.
    return q78 / 256.0;
}

}  // namespace tags
