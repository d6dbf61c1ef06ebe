#pragma once
// Reads the header lines of a response as curl hands them over, one by one.
// Redirects and interim answers bring blocks of their own; what counts is
// the last block before the body, which a blank line ends.

#include <cstdint>
#include <string>
#include <string_view>

namespace snd {

class ResponseHeaders {
public:
    // What the last block said.
    struct Response {
        int64_t metaInt = 0;   // bytes of sound between in-stream title blocks; 0: none
        bool chunked = false;  // the body ends by itself, not by a close
        std::string station;   // icy-name, at most 512 bytes
    };

    // One header line with its line end; true when it ended a block, which
    // response() then holds.
    bool line(std::string_view text);
    const Response& response() const { return FDone; }

private:
    Response FComing;
    Response FDone;
};

}  // namespace snd
