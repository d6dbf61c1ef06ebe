#pragma once
// What a live stream says at which of its bytes: the station's name, the
// in-stream titles, each taking over once the reader passes the byte where
// it came (so what shows is what is being decoded), and the breaks where
// the bytes of a stream asked again begin. The download thread marks; the
// reader passes; any thread asks. One lock, never held while calling out.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "engine/sound/StreamTags.h"

namespace snd {

class StreamMarks {
public:
    // Download thread.
    void station(std::string name);
    // Takes over once the reader passes byte `at`; an empty title clears.
    void titleAt(int64_t at, std::string title);
    void breakAt(int64_t at);

    // The reader, after reading up to `position`.
    void passed(int64_t position);

    // Any thread: false while the stream has said nothing.
    bool tags(StreamTags& out) const;
    bool brokenWithin(int64_t from, int64_t to) const;

private:
    mutable std::mutex FLock;
    std::string FStation;
    std::deque<std::pair<int64_t, std::string>> FTitlesAhead;
    std::string FTitle;
    bool FTitled = false;
    std::deque<int64_t> FBreaks;
};

}  // namespace snd
