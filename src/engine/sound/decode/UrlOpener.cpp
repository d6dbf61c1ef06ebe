#include "engine/sound/decode/UrlOpener.h"

#include <algorithm>

#include "engine/sound/Log.h"
#include "engine/sound/bytes/HlsDownload.h"
#include "engine/sound/decode/ModuleSource.h"

namespace snd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kOggTail = 66 * 1024;    // from where FFmpeg looks for the last page
constexpr int64_t kOggSmall = 192 * 1024;  // FFmpeg reads on to the end of smaller files anyway
constexpr auto kVerdictKept = std::chrono::seconds(30);

size_t headBytes()
{
    return std::max<size_t>(4096, ModuleSource::probeSize());
}

// Lets the decoder own a reader of the download while the opener keeps it
// too, to look at it again when the decoder refuses it.
class SharedDownload : public DownloadReader {
public:
    explicit SharedDownload(std::shared_ptr<Download> download)
        : DownloadReader(*download), FShared(std::move(download))
    {
    }

private:
    std::shared_ptr<Download> FShared;
};

// The same for an HLS stream: the decoder owns it, the cancel of the open
// interrupts it.
class SharedHls : public HlsStream {
public:
    explicit SharedHls(std::shared_ptr<HlsStream> stream) : FStream(std::move(stream)) {}
    int read(uint8_t* buffer, int size) override { return FStream->read(buffer, size); }
    int64_t seek(int64_t offset, int whence) override { return FStream->seek(offset, whence); }
    int64_t size() const override { return FStream->size(); }
    int64_t filePosition(uint32_t mode) const override { return FStream->filePosition(mode); }
    bool streamed() const override { return true; }
    bool starved() const override { return FStream->starved(); }
    void interrupt() override { FStream->interrupt(); }
    std::string address() const override { return FStream->address(); }
    std::unique_ptr<ByteStream> open(const std::string& url) override { return FStream->open(url); }
    bool givenUp() const override { return FStream->givenUp(); }

private:
    std::shared_ptr<HlsStream> FStream;
};

// An HLS playlist, not a plain list of addresses: an M3U with the lines
// that say how to play it as one stream.
bool isHlsPlaylist(const std::string& head)
{
    return head.starts_with("#EXTM3U") && head.find("\n#EXT-X-") != std::string::npos;
}

}  // namespace

std::unique_ptr<Source> UrlOpener::openStream(const std::string& url, Formats formats, const NetOptions& options,
                                              OpenCancel* cancel)
{
    FLast.reset();
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.connectMs);
    NetOptions asking = options;
    asking.askTitles = true;
    std::shared_ptr<Download> download = Download::start(url, asking);
    if (!download || (cancel && !cancel->watch(download)))
        return nullptr;
    download->setDeadline(deadline);
    Verdict verdict{url, Clock::now(), false, {}};
    if (!download->waitForBytes(int64_t(headBytes()))) {
        if (!download->failed() && !(cancel && cancel->cancelled()))
            writeLog(LogRoom::Net, LogLevel::Warning, "%s",
                     download->complete() ? "the server sent nothing" : "nothing came in time");
        FLast = std::move(verdict);
        return nullptr;
    }
    const std::string head = download->head(headBytes());
    if (formats == Formats::Any && isHlsPlaylist(head)) {
        auto hls = std::make_shared<HlsDownload>(download, options, deadline);
        if (cancel && !cancel->watch(hls))
            return nullptr;
        auto source = openHlsDecoder(std::make_unique<SharedHls>(hls));
        if (source)
            download->clearDeadline();
        else
            FLast = Verdict{url, Clock::now(), false, {}};
        return source;
    }
    // Opening Ogg reads the last page for the length, which would wait for
    // the whole download: fetch the end apart, or else keep the size back.
    if (head.starts_with("OggS") && download->size() > kOggSmall && !download->complete()
        && !download->fetchTail(kOggTail))
        download->hideSize();

    auto source = openDecoder(std::make_unique<SharedDownload>(download), formats);
    if (source) {
        download->clearDeadline();  // from here on the decode thread waits for bytes
        return source;
    }
    // Tracker modules are music, not streams: keep one for openModule.
    if (ModuleSource::mayBeModule(head, download->size()) && download->waitForEnd() && download->takeAll(verdict.bytes))
        verdict.module = true;
    verdict.when = Clock::now();
    FLast = std::move(verdict);
    return nullptr;
}

std::unique_ptr<Source> UrlOpener::openModule(const std::string& url, const NetOptions& options, OpenCancel* cancel)
{
    if (FLast && FLast->url == url && Clock::now() - FLast->when < kVerdictKept) {
        Verdict verdict = std::move(*FLast);
        FLast.reset();
        if (!verdict.module)
            return nullptr;
        return ModuleSource::open(verdict.bytes);
    }
    FLast.reset();
    std::shared_ptr<Download> download = Download::start(url, options, kMaxModuleBytes);
    if (!download || (cancel && !cancel->watch(download)))
        return nullptr;
    download->setDeadline(Clock::now() + std::chrono::milliseconds(options.connectMs));
    if (!download->waitForBytes(int64_t(headBytes())))
        return nullptr;
    std::string bytes;
    if (!ModuleSource::mayBeModule(download->head(headBytes()), download->size()) || !download->waitForEnd()
        || !download->takeAll(bytes))
        return nullptr;
    return ModuleSource::open(bytes);
}

}  // namespace snd
