/*
 * Keeps a download's body in one vector whose live bytes start at FHead, and moves it between a
 * writing thread and a reading one under FLock. The writer calls makeRoom before append, so old
 * bytes are dropped and the pause is decided before new ones go in; flow or resume lifts that
 * pause. The reader copies out at FPos and sleeps on FChanged when nothing is there. append, end
 * and interrupt change what those waits test, then notify once the lock is released, so a woken
 * thread does not run straight into it.
 */
#include "engine/sound/bytes/ByteWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/sound/SoundConstants.h"

namespace snd {

ByteWindow::ByteWindow(int64_t maxBytes, size_t largestWrite)
    : FMaxBytes(maxBytes), FLargestWrite(largestWrite), FKeepAll(maxBytes >= 0)
{
}

void ByteWindow::begin(int64_t announced)
{
    std::lock_guard lk(FLock);
    if (announced >= 0)
        FAnnounced = FTotal = announced;
    if (FTotal >= 0 && FTotal <= Download::kKeepWhole)
        FKeepAll = true;
    // A whole body is reserved at once, but a size announced above the caller's limit reserves
    // nothing. A window reserves its largest extent: up to kKeepBehind of dropped bytes not yet
    // erased, kKeepBehind still readable, kAheadLimit ahead, and the one write that may cross that
    // limit.
    if (FKeepAll && FTotal >= 0 && (FMaxBytes < 0 || FTotal <= FMaxBytes))
        FData.reserve(size_t(FTotal));
    else if (!FKeepAll)
        FData.reserve(size_t(2 * Download::kKeepBehind + Download::kAheadLimit) + FLargestWrite);
}

bool ByteWindow::makeRoom(size_t size)
{
    std::lock_guard lk(FLock);
    if (FKeepAll && FMaxBytes < 0 && FReceived + int64_t(size) > Download::kKeepWhole)
        FKeepAll = false;  // longer than announced: fall back to a window
    if (FKeepAll)
        return true;
    dropOldBytes();
    // The distance is measured before the new bytes are counted, so a write may overshoot the
    // limit by its own size. A reader placed in the tail, past FReceived, counts as standing at
    // FReceived, which makes the distance 0 and keeps the body coming.
    if (FReceived - std::min(FPos, FReceived) >= Download::kAheadLimit) {
        FPaused = true;
        return false;
    }
    return true;
}

// With FLock held: forgets what lies far behind the reader.
void ByteWindow::dropOldBytes()
{
    // Dropping only moves FHead and FBase forward together: with FBase 0 and the reader at
    // kKeepBehind + 1000, both become 1000 and no byte moves. The erase, which shifts everything
    // left, waits until kKeepBehind dead bytes have gathered, so its cost is spread over many
    // writes.
    const int64_t reader = std::min(FPos, FReceived);
    const int64_t drop = reader - FBase - Download::kKeepBehind;
    if (drop > 0) {
        FHead += size_t(drop);
        FBase += drop;
    }
    if (FHead >= size_t(Download::kKeepBehind)) {
        FData.erase(FData.begin(), FData.begin() + ptrdiff_t(FHead));
        FHead = 0;
    }
}

int64_t ByteWindow::append(std::span<const std::string_view> pieces)
{
    int64_t received;
    {
        std::lock_guard lk(FLock);
        for (std::string_view piece : pieces) {
            FData.insert(FData.end(), piece.begin(), piece.end());
            FReceived += int64_t(piece.size());
        }
        received = FReceived;
    }
    FChanged.notify_all();
    return received;
}

ByteWindow::Flow ByteWindow::flow()
{
    std::lock_guard lk(FLock);
    Flow flow;
    // Resuming at half the limit rather than just below it keeps the transfer from stopping and
    // starting at each small read.
    if (FPaused && FReceived - std::min(FPos, FReceived) < Download::kAheadLimit / 2) {
        FPaused = false;
        flow.resumed = true;
    }
    flow.received = FReceived;
    flow.paused = FPaused;
    return flow;
}

void ByteWindow::resume()
{
    std::lock_guard lk(FLock);
    FPaused = false;
}

void ByteWindow::end(bool complete)
{
    {
        std::lock_guard lk(FLock);
        FStatus = complete ? Status::Complete : Status::Failed;
        if (complete) {
            // With 1000 bytes announced and 900 received the body fails, yet read still hands out
            // those 900 before it returns -1. Without an announced size, the count received
            // becomes the total.
            if (FTotal >= 0 && FReceived != FTotal)
                FStatus = Status::Failed;  // a body that does not match its length
            else
                FTotal = FReceived;
        }
    }
    FChanged.notify_all();
}

void ByteWindow::setTail(int64_t from, std::string bytes)
{
    std::lock_guard lk(FLock);
    FTail = std::move(bytes);
    FTailStart = from;
}

void ByteWindow::setDeadline(Clock::time_point deadline)
{
    std::lock_guard lk(FLock);
    FDeadline = deadline;
}

void ByteWindow::clearDeadline()
{
    std::lock_guard lk(FLock);
    FDeadline.reset();
}

std::optional<ByteWindow::Clock::time_point> ByteWindow::deadline() const
{
    std::lock_guard lk(FLock);
    return FDeadline;
}

void ByteWindow::hideSize()
{
    std::lock_guard lk(FLock);
    FSizeHidden = true;
}

void ByteWindow::interrupt()
{
    {
        std::lock_guard lk(FLock);
        FInterrupted = true;
    }
    FChanged.notify_all();
}

// False only when the deadline passed with pred still unmet; without a deadline the wait has no
// time limit.
template <class Pred>
bool ByteWindow::waitUntil(std::unique_lock<std::mutex>& lk, Pred pred)
{
    if (FDeadline)
        return FChanged.wait_until(lk, *FDeadline, pred);
    FChanged.wait(lk, pred);
    return true;
}

ByteWindow::Taken ByteWindow::read(uint8_t* buffer, int size)
{
    Taken taken;
    if (size <= 0)
        return taken;
    std::unique_lock lk(FLock);
    for (;;) {
        taken.position = FPos;
        if (FInterrupted || FPos < FBase) {  // dropped long ago; seek() never lands there
            taken.bytes = -1;
            return taken;
        }
        // Bytes held are served before any status is looked at, and a read returns what is there
        // rather than waiting to fill the buffer.
        if (FPos < FReceived) {
            const int n = int(std::min<int64_t>(size, FReceived - FPos));
            std::memcpy(buffer, FData.data() + FHead + size_t(FPos - FBase), size_t(n));
            FPos += n;
            // Only reports that there is room: FPaused stays set until flow or resume clears it.
            taken = {n, FPos, FPaused && FReceived - FPos < Download::kAheadLimit / 2};
            return taken;
        }
        if (FTailStart >= 0 && FPos >= FTailStart && FPos < FTailStart + int64_t(FTail.size())) {
            const int n = int(std::min<int64_t>(size, FTailStart + int64_t(FTail.size()) - FPos));
            std::memcpy(buffer, FTail.data() + (FPos - FTailStart), size_t(n));
            FPos += n;
            taken = {n, FPos, false};
            return taken;
        }
        if ((FTotal >= 0 && FPos >= FTotal) || FStatus == Status::Complete)
            return taken;
        if (FStatus == Status::Failed) {
            taken.bytes = -1;
            return taken;
        }
        // Set only around the wait, so starved() can tell without the lock that the reader is
        // stuck. After waking, the loop judges the new state from the top.
        FStarved = true;
        const bool arrived =
            waitUntil(lk, [&] { return FInterrupted || FStatus != Status::Running || FReceived > FPos; });
        FStarved = false;
        if (!arrived) {
            taken.bytes = -1;  // the deadline of opening passed
            return taken;
        }
    }
}

int64_t ByteWindow::seek(int64_t offset, int whence)
{
    std::lock_guard lk(FLock);
    int64_t target;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = FPos + offset;
    else if (whence == SEEK_END && FAnnounced >= 0 && !FSizeHidden)
        target = FAnnounced + offset;
    else
        return -1;
    // Both ends are inclusive: a seek to exactly FReceived succeeds and the next read waits there.
    // A target outside the held bytes and the tail fails at once, leaving FPos where it was.
    const bool here = target >= FBase && target <= FReceived;
    const bool inTail = FTailStart >= 0 && target >= FTailStart && target <= FTailStart + int64_t(FTail.size());
    if (!here && !inTail)
        return -1;
    FPos = target;
    return target;
}

bool ByteWindow::waitForBytes(int64_t bytes)
{
    std::unique_lock lk(FLock);
    waitUntil(lk, [&] { return FInterrupted || FStatus != Status::Running || FReceived >= bytes; });
    // True as soon as anything came: if 4096 bytes are asked for and the body ends after 900, the
    // caller still gets true.
    return FReceived > 0 && !FInterrupted;
}

bool ByteWindow::waitForEnd()
{
    std::unique_lock lk(FLock);
    waitUntil(lk, [&] { return FInterrupted || FStatus != Status::Running; });
    return FStatus == Status::Complete;
}

std::string ByteWindow::head(size_t n) const
{
    std::lock_guard lk(FLock);
    // Once the window has moved on, the file's first bytes are gone, so the result is empty rather
    // than bytes from its middle.
    if (FBase != 0)
        return {};
    n = std::min(n, FData.size() - FHead);
    return std::string(reinterpret_cast<const char*>(FData.data() + FHead), n);
}

bool ByteWindow::takeAll(std::string& out) const
{
    std::lock_guard lk(FLock);
    if (FStatus != Status::Complete || FBase != 0)
        return false;
    out.assign(reinterpret_cast<const char*>(FData.data() + FHead), FData.size() - FHead);
    return true;
}

bool ByteWindow::complete() const
{
    std::lock_guard lk(FLock);
    return FStatus == Status::Complete;
}

bool ByteWindow::failed() const
{
    std::lock_guard lk(FLock);
    return FStatus == Status::Failed;
}

int64_t ByteWindow::received() const
{
    std::lock_guard lk(FLock);
    return FReceived;
}

int64_t ByteWindow::announced() const
{
    std::lock_guard lk(FLock);
    return FAnnounced;
}

int64_t ByteWindow::size() const
{
    std::lock_guard lk(FLock);
    // Learning the size of a body without one only once it has all come
    // would change a demuxer's view in mid-stream.
    return FSizeHidden ? -1 : FAnnounced;
}

int64_t ByteWindow::filePosition(uint32_t mode) const
{
    std::lock_guard lk(FLock);
    if (mode == FILEPOS_DOWNLOAD)
        return FReceived;
    // Unlike size(), this gives the received count once a body without an announced size is
    // complete.
    if (mode == FILEPOS_END)
        return FTotal;
    return -1;
}

int64_t ByteWindow::heldBytes() const
{
    std::lock_guard lk(FLock);
    // Capacity, not size: it counts reserved memory and dropped bytes not yet erased.
    return int64_t(FData.capacity() + FTail.capacity());
}

}  // namespace snd
