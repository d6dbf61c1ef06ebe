#pragma once
// What an internet stream says about itself while it plays.

#include <string>

namespace snd {

struct StreamTags {
    // The station's name from the server's headers (icy-name), as sent.
    std::string station;
    // The song now playing, from in-stream metadata (bytes as the server
    // sent them) or an Ogg stream's comments (UTF-8); empty when the
    // stream names none or cleared it.
    std::string title;

    bool operator==(const StreamTags&) const = default;
};

}  // namespace snd
