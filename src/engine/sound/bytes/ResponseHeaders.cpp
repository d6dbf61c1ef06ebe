/*
 * Collects the header lines of a response into its title interval, chunking and station name. A
 * status line clears the block being collected and a blank line copies it to the finished one, so
 * response() keeps the previous block while the next is still arriving. Header names match in any
 * case, and lines without a colon are skipped.
 */
#include "engine/sound/bytes/ResponseHeaders.h"

#include <strings.h>

namespace snd {

namespace {

// An interval longer than this is no radio server's: the titles are ignored.
constexpr int64_t kLongestMetaInt = int64_t(1) << 20;
constexpr size_t kLongestStation = 512;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size is compared first because a view need not end in a zero, where strncasecmp would
    // stop.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Decimal digits only, within the limit; anything else is no interval.
int64_t metaInterval(std::string_view value)
{
    int64_t interval = 0;
    for (const char c : value) {
        // Testing the limit before each multiplication keeps the value from overflowing: at most
        // 1048576 goes in, so at most 10485769 comes out, which the last line turns into 0.
        if (c < '0' || c > '9' || interval > kLongestMetaInt)
            return 0;
        interval = interval * 10 + (c - '0');
    }
    return interval <= kLongestMetaInt ? interval : 0;
}

}  // namespace

bool ResponseHeaders::line(std::string_view text)
{
    const std::string_view line = trimmed(text);
    if (startsWithNoCase(line, "HTTP/") || startsWithNoCase(line, "ICY ")) {
        FComing = {};
        return false;
    }
    if (line.empty()) {
        FDone = FComing;
        return true;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    const auto is = [&](std::string_view key) { return name.size() == key.size() && startsWithNoCase(name, key); };
    if (is("icy-metaint"))
        FComing.metaInt = metaInterval(value);
    else if (is("transfer-encoding"))
        FComing.chunked = value.find("chunked") != std::string_view::npos;
    else if (is("icy-name"))
        FComing.station = std::string(value.substr(0, kLongestStation));
    return false;
}

}  // namespace snd
