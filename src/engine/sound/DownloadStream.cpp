/*
 * Downloads a URL on a thread of its own while a decoder reads the bytes that have come. curl
 * hands the body to write(), which takes out the titles and appends the sound to FData; read() and
 * seek() move FPos over it. FData holds either the whole body or a window around the reader, where
 * stream offset p lies at FHead + (p - FBase) and FReceived is the end. FLock guards what the
 * threads share, FChanged wakes waiting readers, and curl_multi_wakeup wakes the download thread.
 * While a stream is being opened, a deadline can bound the waits and fetchTail can bring the end
 * of a file early.
 */
#include "engine/sound/DownloadStream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>

#include <strings.h>

#include "engine/sound/CurlSettings.h"
#include "engine/sound/Log.h"
#include "engine/sound/SoundConstants.h"
#include "engine/sound/TransferLog.h"

namespace snd {

namespace {

constexpr int kTickMs = 100;  // how often the download thread looks at the clock
// A broken connection is made again at once, then after 2 s, then every
// 5 s until the stall time since the last bytes has passed.
constexpr int kRetryDelaysMs[] = {0, 2000, 5000};
// A connection that has run this long earns the tries back.
constexpr auto kSteadyAfter = std::chrono::seconds(10);
// A live stream silent this long has dropped, though its socket stays open.
constexpr auto kQuietDrop = std::chrono::seconds(10);
// Both lists drop their oldest entry when full, so a reader far behind may miss a title.
constexpr size_t kTitlesKept = 64;
constexpr size_t kBreaksKept = 64;  // a reader is never further behind than that many reconnections

}  // namespace

std::unique_ptr<DownloadStream> DownloadStream::start(const std::string& url, const NetOptions& options,
                                                      int64_t maxBytes)
{
    // The length 3 is needed because the literal begins with a NUL, which would otherwise end it
    // at once and leave nothing to search for.
    if (url.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        return nullptr;
    initCurlOnce();
    // From here the stream owns what is made for it, so each early return below frees it through
    // the destructor, which copes with handles that are still null.
    std::unique_ptr<DownloadStream> stream(new DownloadStream(url, options, maxBytes));
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    stream->FEasy = easy;
    stream->FMulti = multi;
    if (!easy || !multi || !configureTransfer(easy, url, options))
        return nullptr;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadStream::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, stream.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DownloadStream::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, stream.get());
    // Radio servers of the older kind answer "ICY 200 OK".
    curl_slist* aliases = curl_slist_append(nullptr, "ICY 200 OK");
    // curl does not copy these lists. They are stored before the check so that they are freed on
    // failure too, and they must outlive the easy handle.
    stream->FStatusAliases = aliases;
    if (!aliases || curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, aliases) != CURLE_OK)
        return nullptr;
    if (options.askTitles) {
        curl_slist* headers = curl_slist_append(nullptr, "Icy-MetaData: 1");
        stream->FRequestHeaders = headers;
        if (!headers || curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) != CURLE_OK)
            return nullptr;
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return nullptr;
    // The clocks are set before the thread starts, so this needs no lock.
    stream->FProgressAt = stream->FConnectedAt = Clock::now();
    writeLog(LogRoom::Net, LogLevel::Debug, "downloading %s", url.c_str());
    stream->FThread = std::thread([s = stream.get()] { s->run(); });
    return stream;
}

// A body with a limit is kept whole from the start, since takeAll() can only give out one that has
// lost nothing.
DownloadStream::DownloadStream(std::string url, NetOptions options, int64_t maxBytes)
    : FUrl(std::move(url)), FOptions(std::move(options)), FMaxBytes(maxBytes), FKeepAll(maxBytes >= 0)
{
}

DownloadStream::~DownloadStream()
{
    // The order matters: the abort lets the thread end soon, the join makes sure nobody uses the
    // handles any more, and the easy handle leaves the multi handle before either is freed.
    interrupt();
    if (FThread.joinable())
        FThread.join();
    auto* multi = static_cast<CURLM*>(FMulti);
    auto* easy = static_cast<CURL*>(FEasy);
    if (multi && easy)
        curl_multi_remove_handle(multi, easy);
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    curl_slist_free_all(static_cast<curl_slist*>(FRequestHeaders));
    curl_slist_free_all(static_cast<curl_slist*>(FStatusAliases));
}

void DownloadStream::interrupt()
{
    {
        // The side handle is woken under the lock because performInterruptibly clears the pointer
        // under the same lock before it frees the handle.
        std::lock_guard lk(FLock);
        FAbort = true;
        if (FSideMulti)
            curl_multi_wakeup(static_cast<CURLM*>(FSideMulti));
    }
    FChanged.notify_all();
    if (FMulti)
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

// Download thread: runs the transfer and, once asked to, makes a broken
// connection again.
void DownloadStream::run()
{
    for (;;) {
        const Ending ending = runConnection();
        if (ending == Ending::Aborted || ending == Ending::Stalled) {
            finish(Status::Failed);
            return;
        }
        // An ending in Complete may still be reconnected, as when a live server simply closes the
        // connection.
        if (!mayReconnect(ending)) {
            finish(ending == Ending::Complete ? Status::Complete : Status::Failed);
            return;
        }
        if (!reconnect()) {
            finish(Status::Failed);
            return;
        }
    }
}

// Runs the connection to its end: resumes it when the reader has caught up,
// and gives up on a server that sends nothing for too long.
DownloadStream::Ending DownloadStream::runConnection()
{
    auto* multi = static_cast<CURLM*>(FMulti);
    auto* easy = static_cast<CURL*>(FEasy);
    for (;;) {
        bool resume = false;
        {
            std::unique_lock lk(FLock);
            if (FAbort)
                return Ending::Aborted;
            const auto now = Clock::now();
            // A paused transfer resumes only when less than half of kAheadLimit is unread, so it
            // does not stop and start with every read. A reader inside the tail can be past
            // FReceived; min() then counts nothing as unread.
            if (FPaused && FReceived - std::min(FPos, FReceived) < kAheadLimit / 2) {
                FPaused = false;
                // Silence during a pause was the reader's doing, so the stall clock starts afresh.
                FProgressAt = now;
                FProgressFrom = FReceived;
                resume = true;
            }
            // FProgressAt moves only after another kStallBytes have come, so a server that merely
            // trickles is given up as well.
            if (!FPaused && now - FProgressAt > std::chrono::milliseconds(FOptions.stallMs)) {
                writeLog(LogRoom::Net, LogLevel::Warning, "given up: the server sent next to nothing for %d ms",
                         FOptions.stallMs);
                return Ending::Stalled;
            }
            if (FReceived > 0 && !FPaused) {
                // The tries are earned back only if this connection has itself brought bytes;
                // merely staying open is not enough.
                if (FTries > 0 && FProgressAt > FConnectedAt && now - FConnectedAt > kSteadyAfter)
                    FTries = 0;
                // Counting from the later of the two times gives a new connection its full 10 s.
                // With the last progress at 0 s and a reconnection at 7 s, it is dropped after 17
                // s. A body with a known length has only the stall time.
                if (FAnnounced < 0 && now - std::max(FProgressAt, FConnectedAt) > kQuietDrop) {
                    writeLog(LogRoom::Net, LogLevel::Warning, "the stream fell silent: its connection is dropped");
                    return Ending::Broken;
                }
            }
        }
        // This must run without FLock: curl may call write() from inside it, and write() takes the
        // same lock.
        if (resume)
            curl_easy_pause(easy, CURLPAUSE_CONT);  // may deliver bytes at once
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return Ending::Broken;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                logConnectionEnd(easy, msg->data.result, filePosition(FILEPOS_DOWNLOAD));
                if (msg->data.result == CURLE_OK)
                    return Ending::Complete;
                // A server that will not resume a file (curl checked its answer).
                return msg->data.result == CURLE_RANGE_ERROR ? Ending::Refused : Ending::Broken;
            }
        }
        // The wait ends early when bytes arrive or when interrupt() or read() wakes the handle;
        // otherwise the clocks are looked at again after one tick.
        curl_multi_poll(multi, nullptr, 0, kTickMs, nullptr);
    }
}

bool DownloadStream::mayReconnect(Ending ending)
{
    std::lock_guard lk(FLock);
    // Before the first byte there is nothing to go on from, and a body over the limit would only
    // be too large again.
    if (FReceived == 0 || FAbort || FTooLarge || ending == Ending::Refused)
        return false;
    if (FAnnounced < 0) {
        // A document kept whole (a station link's list, a module) ends where
        // its server closes it; asked again, it would come twice over.
        if (FMaxBytes >= 0)
            return false;
        return ending == Ending::Broken || !FChunked;  // a chunked body that ended is whole
    }
    // A file is asked for again only while bytes are missing: with 600 of 1000 received it goes on
    // from 600.
    return FReceived < FAnnounced;
}

// Waits the next try's delay (Stop or quitting cut it short) and starts the
// connection again on the same handle, so there is never a second one.
bool DownloadStream::reconnect()
{
    const auto delay = std::chrono::milliseconds(kRetryDelaysMs[std::min(FTries++, std::size(kRetryDelaysMs) - 1)]);
    int64_t resumeAt = 0;
    {
        std::unique_lock lk(FLock);
        // A delay that would outlast the stall time is not begun. With stallMs at 30000 and the
        // last progress 26 s ago, a 5 s delay ends at 31 s, so it gives up now.
        if (Clock::now() + delay >= FProgressAt + std::chrono::milliseconds(FOptions.stallMs)) {
            writeLog(LogRoom::Net, LogLevel::Warning, "given up: nothing came for %d ms", FOptions.stallMs);
            return false;
        }
        // The predicate is true only for an abort, so other notifications do not cut the delay
        // short.
        if (FChanged.wait_for(lk, delay, [&] { return FAbort; }))
            return false;
        if (FAnnounced >= 0) {
            resumeAt = FReceived;
        } else {
            // A live stream cannot be resumed, so the new connection's bytes are joined on at this
            // offset, and brokenWithin() tells the decoder where the seam is.
            FBreaks.push_back(FReceived);
            if (FBreaks.size() > kBreaksKept)
                FBreaks.pop_front();
        }
        FPaused = false;
    }
    auto* multi = static_cast<CURLM*>(FMulti);
    auto* easy = static_cast<CURL*>(FEasy);
    // An easy handle starts a new transfer only when it is added again, so it has to leave the
    // multi handle first. The thread runs no transfer meanwhile, so no callback can come in
    // between.
    curl_multi_remove_handle(multi, easy);
    curl_easy_pause(easy, CURLPAUSE_CONT);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t(resumeAt));
    // The old connection's count to its next title block means nothing in the new one; header()
    // sets the interval again from the new response.
    FIcy.reset(0);
    FChunked = false;
    FConnectedAt = Clock::now();
    writeLog(LogRoom::Net, LogLevel::Info, "connecting again (try %zu)%s", FTries,
             resumeAt > 0 ? ", resuming where the file broke" : "");
    return curl_multi_add_handle(multi, easy) == CURLM_OK;
}

void DownloadStream::finish(Status status)
{
    {
        std::lock_guard lk(FLock);
        FStatus = status;
        if (status == Status::Complete) {
            // FTotal was known beforehand only if the server announced it. Otherwise it becomes
            // what has come, while FAnnounced stays negative and size() keeps its answer.
            if (FTotal >= 0 && FReceived != FTotal)
                FStatus = Status::Failed;  // a body that does not match its length
            else
                FTotal = FReceived;
        }
    }
    FChanged.notify_all();
}

size_t DownloadStream::onWrite(char* data, size_t size, size_t count, void* self)
{
    return static_cast<DownloadStream*>(self)->write(data, size * count);
}

size_t DownloadStream::onHeader(char* data, size_t size, size_t count, void* self)
{
    static_cast<DownloadStream*>(self)->header(data, size * count);
    // Any other count would make curl end the transfer with an error.
    return size * count;
}

// Download thread, inside curl: one header line of a response.
void DownloadStream::header(const char* data, size_t size)
{
    if (!FHeaders.line(std::string_view(data, size)))
        return;
    const ResponseHeaders::Response& response = FHeaders.response();
    // The interval counts only if titles were asked for; otherwise the whole body is taken as
    // sound.
    FIcy.reset(FOptions.askTitles ? response.metaInt : 0);
    FChunked = response.chunked;
    if (!response.station.empty()) {
        std::lock_guard lk(FLock);
        FStation = response.station;
    }
}

// Download thread, inside curl.
size_t DownloadStream::write(const char* data, size_t size)
{
    std::unique_lock lk(FLock);
    if (FAbort)
        return 0;  // ends the transfer
    // Only the first body bytes of the download settle the size. A 1000-byte file resumed at 600
    // announces just the remaining 400, which must not replace the total.
    if (!FSized) {
        FSized = true;
        curl_off_t length = -1;
        auto* easy = static_cast<CURL*>(FEasy);
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            FAnnounced = FTotal = int64_t(length);
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            FEffectiveUrl = effective;
        if (FTotal >= 0 && FTotal <= kKeepWhole)
            FKeepAll = true;
        // The room for a window covers its largest extent: dropped bytes not yet erased, those
        // kept behind the reader, those ahead of it, and one more write. A length above the
        // caller's limit is not reserved, as the transfer will be refused anyway.
        if (FKeepAll && FTotal >= 0 && (FMaxBytes < 0 || FTotal <= FMaxBytes))
            FData.reserve(size_t(FTotal));
        else if (!FKeepAll)
            FData.reserve(size_t(2 * kKeepBehind + kAheadLimit + CURL_MAX_WRITE_SIZE));
    }
    if (FMaxBytes >= 0 && FReceived + int64_t(size) > FMaxBytes) {
        writeLog(LogRoom::Net, LogLevel::Warning, "given up: more than %lld bytes", static_cast<long long>(FMaxBytes));
        // mayReconnect() looks at this flag, so the body is not asked for again.
        FTooLarge = true;
        return 0;  // larger than the caller will take
    }
    if (FKeepAll && FMaxBytes < 0 && FReceived + int64_t(size) > kKeepWhole)
        FKeepAll = false;  // longer than announced: fall back to a window
    if (!FKeepAll) {
        dropOldBytes();
        // The pause has to be decided before anything is fed to FIcy, because curl delivers this
        // same block again afterwards and its bytes would otherwise be counted twice.
        if (FReceived - std::min(FPos, FReceived) >= kAheadLimit) {
            FPaused = true;
            return CURL_WRITEFUNC_PAUSE;  // curl keeps the bytes and hands them over again
        }
    }
    FIcy.feed(
        data, size,
        [&](const char* sound, size_t n) {
            FData.insert(FData.end(), sound, sound + n);
            FReceived += int64_t(n);
        },
        [&](std::string_view block) {
            if (std::optional<std::string> title = IcyBlocks::streamTitle(block)) {
                // The title is filed under the offset of the first sound byte after its block, and
                // becomes current only when the reader gets there, not when it arrives.
                FTitlesAhead.emplace_back(FReceived, std::move(*title));
                if (FTitlesAhead.size() > kTitlesKept)
                    FTitlesAhead.pop_front();
            }
        });
    if (FReceived - FProgressFrom >= kStallBytes) {
        FProgressAt = Clock::now();
        FProgressFrom = FReceived;
    }
    // Unlocking first lets a woken reader take the lock at once.
    lk.unlock();
    FChanged.notify_all();
    return size;
}

// With FLock held: forgets what lies far behind the reader.
void DownloadStream::dropOldBytes()
{
    const int64_t reader = std::min(FPos, FReceived);
    // Example: a reader at FBase + kKeepBehind + 100 lets 100 bytes go, and FHead and FBase both
    // rise by 100, so the remaining offsets still find their bytes.
    const int64_t drop = reader - FBase - kKeepBehind;
    if (drop > 0) {
        FHead += size_t(drop);
        FBase += drop;
    }
    // Erasing moves all the bytes that stay, so it waits until at least kKeepBehind dropped ones
    // have gathered.
    if (FHead >= size_t(kKeepBehind)) {
        FData.erase(FData.begin(), FData.begin() + ptrdiff_t(FHead));
        FHead = 0;
    }
}

void DownloadStream::setDeadline(Clock::time_point deadline)
{
    std::lock_guard lk(FLock);
    FDeadline = deadline;
}

void DownloadStream::clearDeadline()
{
    std::lock_guard lk(FLock);
    FDeadline.reset();
}

template <class Pred>
bool DownloadStream::waitUntil(std::unique_lock<std::mutex>& lk, Pred pred)
{
    // False means the deadline passed with the condition still unmet; without a deadline the wait
    // has no time limit and the result is true.
    if (FDeadline)
        return FChanged.wait_until(lk, *FDeadline, pred);
    FChanged.wait(lk, pred);
    return true;
}

bool DownloadStream::waitForBytes(int64_t bytes)
{
    std::unique_lock lk(FLock);
    waitUntil(lk, [&] { return FAbort || FStatus != Status::Running || FReceived >= bytes; });
    // True means that something came, not that all of it did: asked for 4096 bytes, a body that
    // ends after 300 still gives true.
    return FReceived > 0 && !FAbort;
}

bool DownloadStream::waitForEnd()
{
    std::unique_lock lk(FLock);
    waitUntil(lk, [&] { return FAbort || FStatus != Status::Running; });
    return FStatus == Status::Complete;
}

std::string DownloadStream::head(size_t n) const
{
    std::lock_guard lk(FLock);
    // Once the window has moved on, the beginning is gone, and a later piece must not pass for it.
    if (FBase != 0)
        return {};
    n = std::min(n, FData.size() - FHead);
    return std::string(reinterpret_cast<const char*>(FData.data() + FHead), n);
}

bool DownloadStream::takeAll(std::string& out) const
{
    std::lock_guard lk(FLock);
    if (FStatus != Status::Complete || FBase != 0)
        return false;
    out.assign(reinterpret_cast<const char*>(FData.data() + FHead), FData.size() - FHead);
    return true;
}

namespace {

struct TailSink {
    CURL* easy;
    std::string bytes;
    size_t limit;
};

size_t onTailWrite(char* data, size_t size, size_t count, void* sink)
{
    auto* tail = static_cast<TailSink*>(sink);
    const size_t n = size * count;
    // The answer is judged once, at its first bytes. Four letters of the scheme cover both http
    // and https; other schemes have no status 206 to look for.
    if (tail->bytes.empty()) {
        long code = 0;
        const char* scheme = nullptr;
        curl_easy_getinfo(tail->easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(tail->easy, CURLINFO_SCHEME, &scheme);
        if (scheme && strncasecmp(scheme, "http", 4) == 0 && code != 206)
            return 0;  // the server ignores ranges and sends it all
    }
    // More than was asked for is not the wanted range, so the transfer is ended.
    if (tail->bytes.size() + n > tail->limit)
        return 0;
    tail->bytes.append(data, n);
    return n;
}

}  // namespace

// Brings the last bytes of a file over a second connection, so that a reader can look at the end
// long before the main download reaches it. It needs an announced length, the address the first
// body bytes came from, and a deadline. On failure the main download goes on untouched.
bool DownloadStream::fetchTail(int64_t bytes)
{
    std::string url;
    int64_t total;
    Clock::time_point deadline;
    {
        std::lock_guard lk(FLock);
        if (FAnnounced < 0 || FEffectiveUrl.empty() || !FDeadline)
            return false;
        url = FEffectiveUrl;
        total = FAnnounced;
        deadline = *FDeadline;
    }
    // A file shorter than the wanted tail is fetched from its start.
    bytes = std::min(bytes, total);
    const int64_t from = total - bytes;
    // Half of what is left of opening: without the tail it can still open.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() / 2;
    if (bytes <= 0 || left <= 0)
        return false;

    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    TailSink sink{easy, {}, size_t(bytes)};
    // Both ends of a range are inclusive: 128 bytes of 1000 are asked for as "872-999".
    const std::string range = std::to_string(from) + "-" + std::to_string(total - 1);
    bool ok = configureTransfer(easy, url, FOptions);
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(left));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onTailWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // A short answer is refused too, because read() takes the tail to reach from FTailStart to the
    // end of the file.
    ok = ok && performInterruptibly(easy) && int64_t(sink.bytes.size()) == bytes;
    curl_easy_cleanup(easy);
    if (!ok)
        return false;
    std::lock_guard lk(FLock);
    FTail = std::move(sink.bytes);
    FTailStart = from;
    return true;
}

// Runs a side transfer to its end the way run() does the main one, so that
// interrupt() ends it at once rather than at curl's next look at the clock.
bool DownloadStream::performInterruptibly(void* easyHandle)
{
    auto* easy = static_cast<CURL*>(easyHandle);
    CURLM* multi = curl_multi_init();
    if (!multi)
        return false;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return false;
    }
    {
        // The handle is made known before FAbort is first looked at: an earlier interrupt() is
        // then seen in the flag, and a later one wakes the poll.
        std::lock_guard lk(FLock);
        FSideMulti = multi;
    }
    bool ok = false;
    for (bool done = false; !done;) {
        {
            std::lock_guard lk(FLock);
            if (FAbort)
                break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                ok = msg->data.result == CURLE_OK;
                done = true;
            }
        }
        if (!done)
            curl_multi_poll(multi, nullptr, 0, kTickMs, nullptr);
    }
    {
        // interrupt() must no longer find the handle once it is about to be freed.
        std::lock_guard lk(FLock);
        FSideMulti = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return ok;
}

// Makes size() say -1 and seeks from the end fail, while filePosition() still tells the total.
void DownloadStream::hideSize()
{
    std::lock_guard lk(FLock);
    FSizeHidden = true;
}

bool DownloadStream::complete() const
{
    std::lock_guard lk(FLock);
    return FStatus == Status::Complete;
}

bool DownloadStream::failed() const
{
    std::lock_guard lk(FLock);
    return FStatus == Status::Failed;
}

int64_t DownloadStream::heldBytes() const
{
    std::lock_guard lk(FLock);
    // Capacity rather than size, since reserved room takes up memory as well.
    return int64_t(FData.capacity() + FTail.capacity());
}

std::string DownloadStream::effectiveUrl() const
{
    std::lock_guard lk(FLock);
    // The address after redirects is known only from the first body bytes on; until then it is the
    // one asked for.
    return FEffectiveUrl.empty() ? FUrl : FEffectiveUrl;
}

// Decode thread (or the control thread while opening).
int DownloadStream::read(uint8_t* buffer, int size)
{
    if (size <= 0)
        return 0;
    std::unique_lock lk(FLock);
    for (;;) {
        if (FAbort)
            return -1;
        if (FPos < FBase)
            return -1;  // dropped long ago; seek() never lands there
        // Gives what is there instead of waiting for the full size: with 300 bytes left, a request
        // for 4096 returns 300.
        if (FPos < FReceived) {
            const int n = int(std::min<int64_t>(size, FReceived - FPos));
            std::memcpy(buffer, FData.data() + FHead + size_t(FPos - FBase), size_t(n));
            FPos += n;
            advanceTitles();
            // The same threshold as in runConnection(), so the woken thread resumes at once
            // instead of at its next tick.
            const bool wake = FPaused && FReceived - FPos < kAheadLimit / 2;
            lk.unlock();
            if (wake)
                curl_multi_wakeup(static_cast<CURLM*>(FMulti));
            return n;
        }
        // With 300 of 1000 bytes received and a tail from 872, a read at 900 gets up to 100 bytes
        // from the tail, while one at 500 has to wait for the main download.
        if (FTailStart >= 0 && FPos >= FTailStart && FPos < FTailStart + int64_t(FTail.size())) {
            const int n = int(std::min<int64_t>(size, FTailStart + int64_t(FTail.size()) - FPos));
            std::memcpy(buffer, FTail.data() + (FPos - FTailStart), size_t(n));
            FPos += n;
            return n;
        }
        if (FTotal >= 0 && FPos >= FTotal)
            return 0;
        if (FStatus == Status::Complete)
            return 0;
        // This comes after the copying above, so whatever arrived before a failure can still be
        // read.
        if (FStatus == Status::Failed)
            return -1;
        FStarved = true;
        const bool arrived = waitUntil(lk, [&] { return FAbort || FStatus != Status::Running || FReceived > FPos; });
        FStarved = false;
        if (!arrived)
            return -1;  // the deadline of opening passed
    }
}

// With FLock held.
void DownloadStream::advanceTitles()
{
    // Several titles may lie behind the new position; the last of them stays.
    while (!FTitlesAhead.empty() && FTitlesAhead.front().first <= FPos) {
        FTitle = std::move(FTitlesAhead.front().second);
        FTitled = true;
        FTitlesAhead.pop_front();
    }
}

bool DownloadStream::brokenWithin(int64_t from, int64_t to) const
{
    std::lock_guard lk(FLock);
    // A break at either edge does no harm: one at 500 spoils 400 to 600, but neither 400 to 500
    // nor 500 to 600.
    return std::any_of(FBreaks.begin(), FBreaks.end(), [&](int64_t at) { return from < at && at < to; });
}

bool DownloadStream::tags(StreamTags& out) const
{
    std::lock_guard lk(FLock);
    // An empty title counts as well once one has been reached, so a station can clear the text.
    if (FStation.empty() && !FTitled)
        return false;
    out.station = FStation;
    out.title = FTitle;
    return true;
}

int64_t DownloadStream::seek(int64_t offset, int whence)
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
    // Either upper edge is allowed: at FReceived the next read waits for more. Anywhere else
    // outside the two ranges the seek fails and FPos stays where it was.
    const bool here = target >= FBase && target <= FReceived;
    const bool inTail = FTailStart >= 0 && target >= FTailStart && target <= FTailStart + int64_t(FTail.size());
    if (!here && !inTail)
        return -1;
    FPos = target;
    return target;
}

int64_t DownloadStream::size() const
{
    std::lock_guard lk(FLock);
    // Learning the size of a body without one only once it has all come
    // would change a demuxer's view in mid-stream.
    return FSizeHidden ? -1 : FAnnounced;
}

int64_t DownloadStream::filePosition(uint32_t mode) const
{
    std::lock_guard lk(FLock);
    if (mode == FILEPOS_DOWNLOAD)
        return FReceived;
    // Unlike size(), this becomes known for a body without an announced length once all of it has
    // come.
    if (mode == FILEPOS_END)
        return FTotal;
    return -1;
}

}  // namespace snd
