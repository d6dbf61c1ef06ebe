#pragma once
// FFmpeg's HLS demuxer reading through an HlsStream: the playlist from the
// stream's bytes, and every address the demuxer opens (segments, playlist
// reloads) opened by the stream, never by FFmpeg's own protocols. Part of
// the quavix-ffmpeg module.

struct AVDictionary;
struct AVFormatContext;
struct AVInputFormat;

namespace snd {

class HlsStream;

// The demuxer; nullptr when this FFmpeg has none.
const AVInputFormat* hlsFormat();

// Sets up `format`, not yet opened, to read `stream`, and fills the
// demuxer's options for avformat_open_input. The stream outlives `format`.
void prepareHls(AVFormatContext* format, HlsStream& stream, AVDictionary** options);

}  // namespace snd
