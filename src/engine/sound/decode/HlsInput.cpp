#include "engine/sound/decode/HlsInput.h"

#include <exception>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/sound/HlsStream.h"
#include "engine/sound/Log.h"

namespace snd {

namespace {

constexpr int kPartBuffer = 32 * 1024;

int readPart(void* opaque, uint8_t* buf, int size)
{
    const int got = static_cast<ByteStream*>(opaque)->read(buf, size);
    if (got == 0)
        return AVERROR_EOF;
    return got < 0 ? AVERROR(EIO) : got;
}

int givenUp(void* opaque)
{
    return static_cast<const HlsStream*>(opaque)->givenUp() ? 1 : 0;
}

int openPart(AVFormatContext* format, AVIOContext** pb, const char* url, int flags, AVDictionary**)
{
    auto* stream = static_cast<HlsStream*>(format->opaque);
    if (!stream || !url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    std::unique_ptr<ByteStream> part;
    try {
        part = stream->open(url);
    } catch (const std::exception& e) {
        writeLog(LogRoom::Net, LogLevel::Warning, "an HLS part did not open: %s", e.what());
        return AVERROR(ENOMEM);  // nothing thrown crosses FFmpeg's frames
    }
    if (!part)
        return stream->givenUp() ? AVERROR_EXIT : AVERROR(EIO);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kPartBuffer));
    AVIOContext* io =
        buffer ? avio_alloc_context(buffer, kPartBuffer, 0, part.get(), readPart, nullptr, nullptr) : nullptr;
    if (!io) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    io->seekable = 0;
    part.release();  // owned by the context until closePart
    *pb = io;
    return 0;
}

int closePart(AVFormatContext*, AVIOContext* pb)
{
    if (!pb)
        return 0;
    std::unique_ptr<ByteStream> part(static_cast<ByteStream*>(pb->opaque));
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

}  // namespace

const AVInputFormat* hlsFormat()
{
    return av_find_input_format("hls");
}

void prepareHls(AVFormatContext* format, HlsStream& stream, AVDictionary** options)
{
    format->opaque = &stream;
    format->io_open = openPart;
    format->io_close2 = closePart;
    format->interrupt_callback = {givenUp, &stream};
    // Copied to each segment's demuxer when the playlist opens: the first
    // sound waits for no more than a few packets.
    format->max_analyze_duration = AV_TIME_BASE / 5;
    // Keep-alive would send the next request down the http connection
    // inside the context io_open gave, which FFmpeg asserts is its own (the
    // player would abort); asking for the next segment early is off too:
    // one request at a time, each a download of its own.
    av_dict_set(options, "http_persistent", "0", 0);
    av_dict_set(options, "http_multiple", "0", 0);
}

}  // namespace snd
