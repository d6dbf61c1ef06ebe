#include "engine/sound/bytes/DownloadStream.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

#include <strings.h>

#include "engine/sound/Log.h"
#include "engine/sound/SoundConstants.h"
#include "engine/sound/bytes/CurlSettings.h"
#include "engine/sound/bytes/TransferLog.h"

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

}  // namespace

std::unique_ptr<DownloadStream> DownloadStream::start(const std::string& url, const NetOptions& options,
                                                      int64_t maxBytes)
{
    if (url.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        return nullptr;
    initCurlOnce();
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
    stream->FProgressAt = stream->FConnectedAt = Clock::now();
    writeLog(LogRoom::Net, LogLevel::Debug, "downloading %s", url.c_str());
    stream->FThread = std::thread([s = stream.get()] { s->run(); });
    return stream;
}

DownloadStream::DownloadStream(std::string url, NetOptions options, int64_t maxBytes)
    : FUrl(std::move(url)), FOptions(std::move(options)), FMaxBytes(maxBytes), FWindow(maxBytes, CURL_MAX_WRITE_SIZE)
{
}

DownloadStream::~DownloadStream()
{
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

bool DownloadStream::aborted() const
{
    std::lock_guard lk(FLock);
    return FAbort;
}

void DownloadStream::interrupt()
{
    {
        std::lock_guard lk(FLock);
        FAbort = true;
        if (FSideMulti)
            curl_multi_wakeup(static_cast<CURLM*>(FSideMulti));
    }
    FAborted.notify_all();
    FWindow.interrupt();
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
        if (aborted())
            return Ending::Aborted;
        const auto now = Clock::now();
        const ByteWindow::Flow flow = FWindow.flow();
        if (flow.resumed) {
            FProgressAt = now;
            FProgressFrom = flow.received;
        }
        if (!flow.paused && now - FProgressAt > std::chrono::milliseconds(FOptions.stallMs)) {
            writeLog(LogRoom::Net, LogLevel::Warning, "given up: the server sent next to nothing for %d ms",
                     FOptions.stallMs);
            return Ending::Stalled;
        }
        if (flow.received > 0 && !flow.paused) {
            if (FTries > 0 && FProgressAt > FConnectedAt && now - FConnectedAt > kSteadyAfter)
                FTries = 0;
            if (FWindow.announced() < 0 && now - std::max(FProgressAt, FConnectedAt) > kQuietDrop) {
                writeLog(LogRoom::Net, LogLevel::Warning, "the stream fell silent: its connection is dropped");
                return Ending::Broken;
            }
        }
        if (flow.resumed)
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
        curl_multi_poll(multi, nullptr, 0, kTickMs, nullptr);
    }
}

bool DownloadStream::mayReconnect(Ending ending)
{
    const int64_t received = FWindow.received();
    const int64_t announced = FWindow.announced();
    if (received == 0 || aborted() || FTooLarge || ending == Ending::Refused)
        return false;
    if (announced < 0) {
        // A document kept whole (a station link's list, a module) ends where
        // its server closes it; asked again, it would come twice over.
        if (FMaxBytes >= 0)
            return false;
        return ending == Ending::Broken || !FChunked;  // a chunked body that ended is whole
    }
    return received < announced;
}

// Waits the next try's delay (Stop or quitting cut it short) and starts the
// connection again on the same handle, so there is never a second one.
bool DownloadStream::reconnect()
{
    const auto delay = std::chrono::milliseconds(kRetryDelaysMs[std::min(FTries++, std::size(kRetryDelaysMs) - 1)]);
    if (Clock::now() + delay >= FProgressAt + std::chrono::milliseconds(FOptions.stallMs)) {
        writeLog(LogRoom::Net, LogLevel::Warning, "given up: nothing came for %d ms", FOptions.stallMs);
        return false;
    }
    {
        std::unique_lock lk(FLock);
        if (FAborted.wait_for(lk, delay, [&] { return FAbort; }))
            return false;
    }
    int64_t resumeAt = 0;
    if (FWindow.announced() >= 0)
        resumeAt = FWindow.received();
    else
        FMarks.breakAt(FWindow.received());
    FWindow.resume();
    auto* multi = static_cast<CURLM*>(FMulti);
    auto* easy = static_cast<CURL*>(FEasy);
    curl_multi_remove_handle(multi, easy);
    curl_easy_pause(easy, CURLPAUSE_CONT);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t(resumeAt));
    FIcy.reset(0);
    FChunked = false;
    FConnectedAt = Clock::now();
    writeLog(LogRoom::Net, LogLevel::Info, "connecting again (try %zu)%s", FTries,
             resumeAt > 0 ? ", resuming where the file broke" : "");
    return curl_multi_add_handle(multi, easy) == CURLM_OK;
}

void DownloadStream::finish(Status status)
{
    FWindow.end(status == Status::Complete);
}

size_t DownloadStream::onWrite(char* data, size_t size, size_t count, void* self)
{
    return static_cast<DownloadStream*>(self)->write(data, size * count);
}

size_t DownloadStream::onHeader(char* data, size_t size, size_t count, void* self)
{
    static_cast<DownloadStream*>(self)->header(data, size * count);
    return size * count;
}

// Download thread, inside curl: one header line of a response.
void DownloadStream::header(const char* data, size_t size)
{
    if (!FHeaders.line(std::string_view(data, size)))
        return;
    const ResponseHeaders::Response& response = FHeaders.response();
    FIcy.reset(FOptions.askTitles ? response.metaInt : 0);
    FChunked = response.chunked;
    if (!response.station.empty())
        FMarks.station(response.station);
}

// Download thread, inside curl.
size_t DownloadStream::write(const char* data, size_t size)
{
    if (aborted())
        return 0;  // ends the transfer
    if (!FSized) {
        FSized = true;
        curl_off_t length = -1;
        auto* easy = static_cast<CURL*>(FEasy);
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            FWindow.begin(int64_t(length));
        else
            FWindow.begin(-1);
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
            std::lock_guard lk(FLock);
            FEffectiveUrl = effective;
        }
    }
    if (FMaxBytes >= 0 && FWindow.received() + int64_t(size) > FMaxBytes) {
        writeLog(LogRoom::Net, LogLevel::Warning, "given up: more than %lld bytes", static_cast<long long>(FMaxBytes));
        FTooLarge = true;
        return 0;  // larger than the caller will take
    }
    if (!FWindow.makeRoom(size))
        return CURL_WRITEFUNC_PAUSE;  // curl keeps the bytes and hands them over again
    // Every title is marked before the sound after it can be read, so a
    // reader that reads up to a title's byte takes it over there.
    FPieces.clear();
    int64_t at = FWindow.received();
    FIcy.feed(
        data, size,
        [&](const char* sound, size_t n) {
            FPieces.emplace_back(sound, n);
            at += int64_t(n);
        },
        [&](std::string_view block) {
            if (std::optional<std::string> title = IcyBlocks::streamTitle(block))
                FMarks.titleAt(at, std::move(*title));
        });
    const int64_t received = FWindow.append(FPieces);
    if (received - FProgressFrom >= kStallBytes) {
        FProgressAt = Clock::now();
        FProgressFrom = received;
    }
    return size;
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
    if (tail->bytes.empty()) {
        long code = 0;
        const char* scheme = nullptr;
        curl_easy_getinfo(tail->easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(tail->easy, CURLINFO_SCHEME, &scheme);
        if (scheme && strncasecmp(scheme, "http", 4) == 0 && code != 206)
            return 0;  // the server ignores ranges and sends it all
    }
    if (tail->bytes.size() + n > tail->limit)
        return 0;
    tail->bytes.append(data, n);
    return n;
}

}  // namespace

bool DownloadStream::fetchTail(int64_t bytes)
{
    std::string url;
    {
        std::lock_guard lk(FLock);
        url = FEffectiveUrl;
    }
    const int64_t total = FWindow.announced();
    const std::optional<Clock::time_point> deadline = FWindow.deadline();
    if (total < 0 || url.empty() || !deadline)
        return false;
    bytes = std::min(bytes, total);
    const int64_t from = total - bytes;
    // Half of what is left of opening: without the tail it can still open.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count() / 2;
    if (bytes <= 0 || left <= 0)
        return false;

    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    TailSink sink{easy, {}, size_t(bytes)};
    const std::string range = std::to_string(from) + "-" + std::to_string(total - 1);
    bool ok = configureTransfer(easy, url, FOptions);
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(left));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onTailWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    ok = ok && performInterruptibly(easy) && int64_t(sink.bytes.size()) == bytes;
    curl_easy_cleanup(easy);
    if (!ok)
        return false;
    FWindow.setTail(from, std::move(sink.bytes));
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
        std::lock_guard lk(FLock);
        FSideMulti = multi;
    }
    bool ok = false;
    for (bool done = false; !done;) {
        if (aborted())
            break;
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
        std::lock_guard lk(FLock);
        FSideMulti = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return ok;
}

std::string DownloadStream::effectiveUrl() const
{
    std::lock_guard lk(FLock);
    return FEffectiveUrl.empty() ? FUrl : FEffectiveUrl;
}

// Decode thread (or the control thread while opening).
int DownloadStream::read(uint8_t* buffer, int size)
{
    const ByteWindow::Taken taken = FWindow.read(buffer, size);
    if (taken.bytes > 0)
        FMarks.passed(taken.position);
    if (taken.room)
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
    return taken.bytes;
}

}  // namespace snd
