#pragma once
// FFmpeg's demuxer reading a ByteStream through a custom AVIO context: the
// format found by content, never by name, and no demuxer allowed to open
// further files or addresses named inside the bytes. Part of the
// quavix-ffmpeg module.

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;

namespace snd {

class ByteStream;
class HlsStream;

struct Demuxer {
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    Demuxer() = default;
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    // Probes by content alone (a file's name says nothing about what it
    // holds) unless the format is `known`; `score` gets the probe's verdict.
    // With hls the bytes are its playlist, read by the HLS demuxer. The
    // bytes outlive the demuxer.
    bool open(ByteStream& bytes, const AVInputFormat* known, int* score, HlsStream* hls = nullptr);
};

}  // namespace snd
