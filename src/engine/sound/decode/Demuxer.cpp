#include "engine/sound/decode/Demuxer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/sound/ByteStream.h"
#include "engine/sound/HlsStream.h"
#include "engine/sound/decode/HlsInput.h"

namespace snd {

namespace {

constexpr int kIoBuffer = 64 * 1024;
// Probing costs time in proportion to the bytes looked at (a tenth of a
// second a megabyte of zeros): enough past any tag at the start for every
// audio format, no more.
constexpr int64_t kProbeAfterTag = 128 << 10;
constexpr int64_t kMaxProbe = 4 << 20;  // room for a large tag before the audio

int readPacket(void* opaque, uint8_t* buf, int size)
{
    const int got = static_cast<ByteStream*>(opaque)->read(buf, size);
    if (got == 0)
        return AVERROR_EOF;
    return got < 0 ? AVERROR(EIO) : got;
}

int64_t seekBytes(void* opaque, int64_t offset, int whence)
{
    auto* bytes = static_cast<ByteStream*>(opaque);
    if (whence & AVSEEK_SIZE)
        return bytes->size();
    return bytes->seek(offset, whence & ~AVSEEK_FORCE);
}

// Bytes to probe: those of an ID3v2 tag at the start, and some after it.
unsigned probeSize(ByteStream& bytes)
{
    uint8_t head[10];
    int64_t tag = 0;
    if (bytes.seek(0, SEEK_CUR) == 0 && bytes.readFully(head, sizeof head)) {
        if (std::memcmp(head, "ID3", 3) == 0 && !((head[6] | head[7] | head[8] | head[9]) & 0x80))
            tag = 10 + (int64_t(head[6]) << 21 | int64_t(head[7]) << 14 | int64_t(head[8]) << 7 | head[9]);
        bytes.seek(0, SEEK_SET);
    }
    return unsigned(std::min(kMaxProbe, tag + kProbeAfterTag));
}

// Demuxers that would open further files or addresses named inside the
// bytes (playlists, concat lists) get nothing.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

}  // namespace

Demuxer::~Demuxer()
{
    avformat_close_input(&format);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

bool Demuxer::open(ByteStream& bytes, const AVInputFormat* known, int* score, HlsStream* hls)
{
    const unsigned probe = known ? 0 : probeSize(bytes);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        return false;
    io = avio_alloc_context(buffer, kIoBuffer, 0, &bytes, readPacket, nullptr, seekBytes);
    if (!io) {
        av_free(buffer);
        return false;
    }
    io->seekable = bytes.size() >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    const AVInputFormat* format_ = known;
    if (!format_) {
        const int s = av_probe_input_buffer2(io, &format_, "", nullptr, 0, probe);
        if (s < 0 || !format_)
            return false;
        *score = s;
    }
    // Opening MPEG audio looks for tags at the end. FFmpeg would reach
    // a spot a little ahead by reading on to it, which over the network
    // waits for bytes that may come late or never (a stalled server);
    // asked directly, a download says at once that it has none there.
    // (Not for Ogg, whose page checksums need the buffered path.)
    if (bytes.streamed() && std::strcmp(format_->name, "mp3") == 0)
        io->direct = 1;
    format = avformat_alloc_context();
    if (!format)
        return false;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    std::string url;
    if (hls) {
        prepareHls(format, *hls, &options);
        url = hls->address();
    }
    const int rc = avformat_open_input(&format, url.c_str(), format_, &options);
    av_dict_free(&options);
    return rc >= 0;  // format is freed by a failed open
}

}  // namespace snd
