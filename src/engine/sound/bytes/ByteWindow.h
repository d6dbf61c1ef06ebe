#pragma once
// The body of a download as its reader sees it: the bytes kept in memory,
// the reader's place among them, and the file's last bytes when they were
// fetched apart. The download thread appends; the decode thread (or the
// control thread while opening) reads, and waits for bytes not here yet
// until they come, the body ends, the window is interrupted or the deadline
// of opening passes. One lock guards it all and is never held while
// calling out, so no other lock is ever taken under it.
//
// A body of known size up to Download::kKeepWhole (or of a caller's limit)
// stays whole. Anything else keeps Download::kKeepBehind behind the reader
// and takes no more than Download::kAheadLimit ahead of it: the window
// pauses there until the reader has read half of that.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sound/bytes/Download.h"

namespace snd {

class ByteWindow {
public:
    using Clock = Download::Clock;

    // With maxBytes >= 0 everything is kept. largestWrite: the most that
    // comes in one append, reserved for beside the window.
    ByteWindow(int64_t maxBytes, size_t largestWrite);

    // Download thread, at the first byte: the size the response announced,
    // -1 when none.
    void begin(int64_t announced);
    // Download thread: whether `size` more bytes may come now. Forgets what
    // lies far behind the reader; false when it is too far behind, and the
    // window is paused until resumeIfCaughtUp() or resume().
    bool makeRoom(size_t size);
    // Download thread: the bytes of the body, in order; the count received.
    int64_t append(std::span<const std::string_view> pieces);
    // Download thread: how the body stands. A pause the reader has caught up
    // on ends here (resumed).
    struct Flow {
        int64_t received = 0;
        bool paused = false;
        bool resumed = false;
    };
    Flow flow();
    // Download thread: a new connection takes bytes at once.
    void resume();
    // Download thread: the body ended; a complete one shorter or longer than
    // announced failed.
    void end(bool complete);

    // Control thread, while opening: the last bytes of the file, from `from`.
    void setTail(int64_t from, std::string bytes);
    void setDeadline(Clock::time_point deadline);
    void clearDeadline();
    std::optional<Clock::time_point> deadline() const;
    void hideSize();

    // The reader: what read() took, and where it left the reader.
    struct Taken {
        int bytes = 0;  // as ByteStream::read
        int64_t position = 0;
        bool room = false;  // the paused transfer may go on
    };
    Taken read(uint8_t* buffer, int size);
    int64_t seek(int64_t offset, int whence);
    // Any thread: every wait gives up, now and from now on.
    void interrupt();

    // Any thread.
    bool waitForBytes(int64_t bytes);
    bool waitForEnd();
    std::string head(size_t n) const;
    bool takeAll(std::string& out) const;
    bool complete() const;
    bool failed() const;
    int64_t received() const;
    int64_t announced() const;
    int64_t size() const;
    int64_t filePosition(uint32_t mode) const;
    int64_t heldBytes() const;
    bool starved() const { return FStarved.load(); }

private:
    enum class Status { Running, Complete, Failed };

    template <class Pred>
    bool waitUntil(std::unique_lock<std::mutex>& lk, Pred pred);
    void dropOldBytes();

    const int64_t FMaxBytes;
    const size_t FLargestWrite;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    // The bytes [FBase, FReceived) from FData[FHead], and the reader's place.
    std::vector<uint8_t> FData;
    size_t FHead = 0;
    int64_t FBase = 0;
    int64_t FReceived = 0;
    int64_t FPos = 0;
    bool FKeepAll = false;
    bool FPaused = false;
    // Bytes [FTailStart, FTotal) from a range request.
    std::string FTail;
    int64_t FTailStart = -1;
    // The sizes: FAnnounced from the headers (Content-Length, FTP SIZE),
    // FTotal that or the bytes received once complete.
    int64_t FAnnounced = -1;
    int64_t FTotal = -1;
    bool FSizeHidden = false;
    // What ends a wait.
    Status FStatus = Status::Running;
    bool FInterrupted = false;
    std::optional<Clock::time_point> FDeadline;

    std::atomic<bool> FStarved{false};
};

}  // namespace snd
