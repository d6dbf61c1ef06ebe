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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/bytes/Download.h"
#include "engine/sound/bytes/IcyBlocks.h"
#include "engine/sound/bytes/ResponseHeaders.h"

namespace snd {

class DownloadStream : public Download {
public:
    // Starts the transfer; nullptr when url is unfit or curl will not start.
    static std::unique_ptr<DownloadStream> start(const std::string& url, const NetOptions& options,
                                                 int64_t maxBytes = -1);
    ~DownloadStream() override;
    DownloadStream(const DownloadStream&) = delete;
    DownloadStream& operator=(const DownloadStream&) = delete;

    void setDeadline(Clock::time_point deadline) override;
    void clearDeadline() override;
    bool waitForBytes(int64_t bytes) override;
    bool waitForEnd() override;
    std::string head(size_t n) const override;
    bool takeAll(std::string& out) const override;
    bool fetchTail(int64_t bytes) override;
    void hideSize() override;
    bool complete() const override;
    bool failed() const override;
    int64_t heldBytes() const override;
    std::string effectiveUrl() const override;

    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset, int whence) override;
    int64_t size() const override;
    int64_t filePosition(uint32_t mode) const override;
    bool starved() const override { return FStarved.load(); }
    void interrupt() override;
    bool tags(StreamTags& out) const override;
    bool brokenWithin(int64_t from, int64_t to) const override;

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
    void advanceTitles();
    void finish(Status status);
    bool performInterruptibly(void* easy);  // a CURL*; true when it ended complete
    template <class Pred>
    bool waitUntil(std::unique_lock<std::mutex>& lk, Pred pred);
    void dropOldBytes();

    const std::string FUrl;
    const NetOptions FOptions;
    const int64_t FMaxBytes;

    // Owned by the download thread while it runs; the wake-up call is safe
    // from any thread.
    void* FEasy = nullptr;            // CURL*
    void* FMulti = nullptr;           // CURLM*
    void* FSideMulti = nullptr;       // CURLM* of a side transfer running now; guarded by FLock
    void* FRequestHeaders = nullptr;  // curl_slist*
    void* FStatusAliases = nullptr;   // curl_slist*
    std::thread FThread;

    // Download thread only: the response coming in.
    IcyBlocks FIcy;
    ResponseHeaders FHeaders;
    bool FChunked = false;  // the body ends by itself, not by a close
    Clock::time_point FConnectedAt;
    size_t FTries = 0;  // reconnections since one last ran steadily

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    Status FStatus = Status::Running;
    std::vector<uint8_t> FData;  // body bytes [FBase, FReceived) from FData[FHead]
    size_t FHead = 0;
    int64_t FBase = 0;
    int64_t FReceived = 0;
    int64_t FAnnounced = -1;  // size from the headers (Content-Length, FTP SIZE)
    int64_t FTotal = -1;      // that, or the bytes received once complete
    bool FSized = false;      // FAnnounced and FKeepAll decided at the first byte
    bool FKeepAll = false;
    bool FTooLarge = false;  // more came than FMaxBytes: asking again would bring the same
    bool FSizeHidden = false;
    bool FPaused = false;           // the transfer waits for the reader
    Clock::time_point FProgressAt;  // when FReceived last passed FProgressFrom + kStallBytes
    int64_t FProgressFrom = 0;
    int64_t FPos = 0;           // reader's offset
    std::string FEffectiveUrl;  // after redirects, for the range request
    std::string FTail;          // bytes [FTailStart, FTotal) from a range request
    int64_t FTailStart = -1;
    std::optional<Clock::time_point> FDeadline;
    bool FAbort = false;
    // In-stream titles: each takes over once the reader passes the byte
    // where it came, so what shows is what is being decoded.
    std::deque<int64_t> FBreaks;  // where the bytes of a live stream asked again begin
    std::string FStation;
    std::deque<std::pair<int64_t, std::string>> FTitlesAhead;
    std::string FTitle;
    bool FTitled = false;

    std::atomic<bool> FStarved{false};
};

}  // namespace snd
