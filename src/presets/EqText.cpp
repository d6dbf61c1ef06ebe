/*
 * Splits text into lines, strips blanks, reads numbers and compares words for the equaliser
 * parsers, without asking the locale. The views handed out point into the caller's text, so that
 * text must outlive them.
 */
#include "presets/EqText.h"

#include <charconv>
#include <limits>

namespace eqtext {

bool LineReader::next(std::string_view& line)
{
    if (FAt >= FText.size())
        return false;
    size_t end = FText.find('\n', FAt);
    if (end == std::string_view::npos)
        end = FText.size();
    line = FText.substr(FAt, end - FAt);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // When no LF is left this lands one past the size, and the test at the top ends the walk.
    // "a\n" leaves FAt at 2, its size, so no empty line follows.
    FAt = end + 1;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "+3" loses its plus, while "+-3" keeps it and is refused.
std::optional<double> number(std::string_view text)
{
    // from_chars takes a minus but no plus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tested before the range error, so "1e999x" is refused as text while "1e999" becomes
    // infinity. Invalid input leaves end at the start and returns here too.
    if (end != text.data() + text.size())
        return std::nullopt;
    // Beyond a double either way: no gain or frequency a file may hold.
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc())
        return std::nullopt;
    return value;
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(word[i]))
            return false;
    }
    return true;
}

bool looksBinary(std::string_view bytes)
{
    for (const char c : bytes) {
        // Where char is signed, the bytes of a UTF-8 character would be negative and pass for
        // controls.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f')
            return true;
    }
    return false;
}

}  // namespace eqtext
