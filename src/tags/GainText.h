#pragma once
// The text of a loudness tag as a number: "-8.25 dB", "+2 dB", "0.988"
// (a peak), as taggers write them. Nothing that is not such a number, nor
// an absurd one, is taken.

#include <optional>
#include <string_view>

namespace tags {

// A gain in dB: a decimal number with an optional sign, optionally followed
// by "dB" (any case, blanks allowed); within ±64 dB (what any tagger writes
// lies within ±30), else nothing.
std::optional<double> GainDbOfText(std::string_view text);
// A sample peak, 0 < peak <= 64 (1 is full scale; decoders overshoot).
std::optional<double> PeakOfText(std::string_view text);
// An Opus R128 gain: a signed Q7.8 integer in dB as text ("-2048" = -8 dB).
std::optional<double> R128GainDbOfText(std::string_view text);

}  // namespace tags
