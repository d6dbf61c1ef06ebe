#pragma once
// An http, https or ftp address being downloaded while a decoder reads it.
// The transfer itself lives in a module loaded on the first address, so a
// player that only plays files never maps libcurl and what it pulls in.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sound/ByteStream.h"

namespace snd {

struct NetOptions {
    int connectMs = 5000;    // to connect; opening as a whole gives up after it too
    int stallMs = 30000;     // with less than kStallBytes coming mid-stream before it is given up
    std::string caFile;      // certificates to trust instead of the system's
    bool askTitles = false;  // asks http servers for in-stream titles (ICY)
};

// Once the body has begun, a broken connection is made again rather than
// ending it: a live stream (no size) from the start again, also when the
// server closes it, a file from where it broke when the server takes a
// range. Tries at once, after 2 s, then every 5 s until the stall time since
// the last bytes has passed; a connection that has run steadily starts the
// count again. An address that never gave a byte fails as it did. A body
// kept whole (maxBytes) is a document, not a stream: with no size, the
// server closing it ends it, and a break fails it.
class Download : public ByteStream {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int64_t kKeepWhole = int64_t(32) << 20;
    static constexpr int64_t kKeepBehind = int64_t(512) << 10;
    static constexpr int64_t kAheadLimit = int64_t(2) << 20;
    // A server that sends fewer bytes than this within the stall time is
    // stalled: one trickling a byte a second would otherwise hold a silent
    // channel for ever.
    static constexpr int64_t kStallBytes = 1024;

    // http://, https:// or ftp:// in any letter case, no leading blanks.
    static bool isAddress(const std::string& text);

    // Starts the transfer; nullptr when text is no such address or the
    // network module is missing. With maxBytes >= 0 everything is kept, and
    // more than that fails the transfer.
    static std::unique_ptr<Download> start(const std::string& url, const NetOptions& options, int64_t maxBytes = -1);

    // Control thread, while opening: every wait (reads included) gives up at
    // the deadline until clearDeadline(), so opening never waits longer.
    virtual void setDeadline(Clock::time_point deadline) = 0;
    virtual void clearDeadline() = 0;
    // Waits until `bytes` have come, the transfer ended, or the deadline;
    // true when any bytes came.
    virtual bool waitForBytes(int64_t bytes) = 0;
    // Waits until the transfer ends; true when it ended complete.
    virtual bool waitForEnd() = 0;
    // The first n bytes (fewer when fewer came), for recognising a format.
    virtual std::string head(size_t n) const = 0;
    // The whole body, when it is complete and was kept whole.
    virtual bool takeAll(std::string& out) const = 0;
    // Fetches the last `bytes` of the file with a range request, so a
    // demuxer that reads the end while opening (Ogg) finds it without
    // waiting for the whole download; false when the server will not.
    virtual bool fetchTail(int64_t bytes) = 0;
    // Reports no size to the decoder, ever: what a demuxer sees of the size
    // must not change under it.
    virtual void hideSize() = 0;

    virtual bool complete() const = 0;
    virtual bool failed() const = 0;
    // Memory held for the body now.
    virtual int64_t heldBytes() const = 0;
    // Where the body came from, after redirects (the address asked for
    // until the first byte came).
    virtual std::string effectiveUrl() const = 0;

    bool streamed() const override { return true; }
};

// A download as a decoder reads it, kept alive by whoever holds the reader
// (the opener may keep the download too, to look at it again).
class DownloadReader : public ByteStream {
public:
    explicit DownloadReader(Download& download) : FDownload(download) {}
    int read(uint8_t* buffer, int size) override { return FDownload.read(buffer, size); }
    int64_t seek(int64_t offset, int whence) override { return FDownload.seek(offset, whence); }
    int64_t size() const override { return FDownload.size(); }
    int64_t filePosition(uint32_t mode) const override { return FDownload.filePosition(mode); }
    bool streamed() const override { return true; }
    bool starved() const override { return FDownload.starved(); }
    void interrupt() override { FDownload.interrupt(); }
    bool tags(StreamTags& out) const override { return FDownload.tags(out); }
    bool brokenWithin(int64_t from, int64_t to) const override { return FDownload.brokenWithin(from, to); }

protected:
    Download& FDownload;
};

}  // namespace snd
