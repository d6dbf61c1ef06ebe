#pragma once
// The quavix-net module: an address downloaded by libcurl on a thread of its
// own into memory, read by a decoder while it comes in. A file of known size
// up to kKeepWhole stays whole, so any part already here can be sought. Anything
// else (live radio, large files) keeps a window around the reader: what was
// read long ago is dropped, and the transfer pauses while far ahead of it, so
// an endless stream holds a bounded amount of memory.
//
// Seeks to bytes not here yet fail at once rather than wait: demuxers probe
// the end of a file while opening and must not stall on it.
//
// Three parts, each with a lock of its own and none taken under another:
// the byte window the reader reads (ByteWindow), what the stream says at
// which byte (StreamMarks), and here the transfer with its reconnections.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/sound/bytes/ByteWindow.h"
#include "engine/sound/bytes/Download.h"
#include "engine/sound/bytes/IcyBlocks.h"
#include "engine/sound/bytes/ResponseHeaders.h"
#include "engine/sound/bytes/StreamMarks.h"

namespace snd {

class DownloadStream : public Download {
public:
    // Starts the transfer; nullptr when url is unfit or curl will not start.
    static std::unique_ptr<DownloadStream> start(const std::string& url, const NetOptions& options,
                                                 int64_t maxBytes = -1);
    ~DownloadStream() override;
    DownloadStream(const DownloadStream&) = delete;
    DownloadStream& operator=(const DownloadStream&) = delete;

    void setDeadline(Clock::time_point deadline) override { FWindow.setDeadline(deadline); }
    void clearDeadline() override { FWindow.clearDeadline(); }
    bool waitForBytes(int64_t bytes) override { return FWindow.waitForBytes(bytes); }
    bool waitForEnd() override { return FWindow.waitForEnd(); }
    std::string head(size_t n) const override { return FWindow.head(n); }
    bool takeAll(std::string& out) const override { return FWindow.takeAll(out); }
    bool fetchTail(int64_t bytes) override;
    void hideSize() override { FWindow.hideSize(); }
    bool complete() const override { return FWindow.complete(); }
    bool failed() const override { return FWindow.failed(); }
    int64_t heldBytes() const override { return FWindow.heldBytes(); }
    std::string effectiveUrl() const override;

    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset, int whence) override { return FWindow.seek(offset, whence); }
    int64_t size() const override { return FWindow.size(); }
    int64_t filePosition(uint32_t mode) const override { return FWindow.filePosition(mode); }
    bool starved() const override { return FWindow.starved(); }
    void interrupt() override;
    bool tags(StreamTags& out) const override { return FMarks.tags(out); }
    bool brokenWithin(int64_t from, int64_t to) const override { return FMarks.brokenWithin(from, to); }

private:
    enum class Status { Running, Complete, Failed };
    // How one connection ended.
    enum class Ending { Complete, Broken, Refused, Stalled, Aborted };

    DownloadStream(std::string url, NetOptions options, int64_t maxBytes);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    size_t write(const char* data, size_t size);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    void header(const char* line, size_t size);
    void run();
    Ending runConnection();
    bool mayReconnect(Ending ending);
    bool reconnect();
    void finish(Status status);
    bool performInterruptibly(void* easy);  // a CURL*; true when it ended complete
    bool aborted() const;

    const std::string FUrl;
    const NetOptions FOptions;
    const int64_t FMaxBytes;

    // Owned by the download thread while it runs; the wake-up call is safe
    // from any thread.
    void* FEasy = nullptr;            // CURL*
    void* FMulti = nullptr;           // CURLM*
    void* FRequestHeaders = nullptr;  // curl_slist*
    void* FStatusAliases = nullptr;   // curl_slist*
    std::thread FThread;

    // Download thread only: the response coming in, and how the transfer goes.
    IcyBlocks FIcy;
    ResponseHeaders FHeaders;
    bool FChunked = false;   // the body ends by itself, not by a close
    bool FSized = false;     // the size taken at the first byte
    bool FTooLarge = false;  // more came than FMaxBytes: asking again would bring the same
    Clock::time_point FConnectedAt;
    Clock::time_point FProgressAt;  // when the body last passed FProgressFrom + kStallBytes
    int64_t FProgressFrom = 0;
    size_t FTries = 0;                      // reconnections since one last ran steadily
    std::vector<std::string_view> FPieces;  // of sound in the piece of body curl hands over

    // What the reader reads, and what the stream says at which byte.
    ByteWindow FWindow;
    StreamMarks FMarks;

    // Any thread: what stops the transfer, and what it learnt.
    mutable std::mutex FLock;
    std::condition_variable FAborted;
    bool FAbort = false;
    void* FSideMulti = nullptr;  // CURLM* of a side transfer running now
    std::string FEffectiveUrl;   // after redirects, for the range request
};

}  // namespace snd
