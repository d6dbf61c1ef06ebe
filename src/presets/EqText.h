#pragma once
// Reading the text kinds of equaliser files: lines, blanks and numbers as
// those files write them, whatever the locale.

#include <optional>
#include <string_view>

namespace eqtext {

// The lines of a text one at a time, split at LF with a CR before it
// dropped; a final line end adds no line. Walking a million lines holds
// none of them.
class LineReader {
public:
    explicit LineReader(std::string_view text) : FText(text) {}
    bool next(std::string_view& line);

private:
    std::string_view FText;
    size_t FAt = 0;
};
std::string_view trimmed(std::string_view text);
// A decimal number with an optional sign and exponent: "-6.5", "+3", "1e308",
// "nan" (which the callers then refuse); nullopt for anything else or for
// anything after the number.
std::optional<double> number(std::string_view text);
// Whether text begins with word, without regard to ASCII case.
bool startsWithWord(std::string_view text, std::string_view word);
// Bytes that no text file holds: NUL and the controls other than tab, CR, LF
// and form feed.
bool looksBinary(std::string_view bytes);

}  // namespace eqtext
