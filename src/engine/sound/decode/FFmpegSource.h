#pragma once
// Decodes any audio FFmpeg reads (MPEG audio, WAV, Ogg Vorbis, WMA, ...)
// from a ByteStream to stereo float at the stream's own rate: libswresample
// converts the sample format and mixes the channels down, never the rate.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sound/ByteSource.h"
#include "engine/sound/decode/Decoders.h"

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace snd {

class HlsStream;

class FFmpegSource : public ByteSource {
public:
    // nullptr when the bytes hold no audio that decodes.
    static std::unique_ptr<FFmpegSource> open(std::unique_ptr<ByteStream> bytes, Formats formats);
    // The HLS stream whose playlist the bytes of `stream` hold.
    static std::unique_ptr<FFmpegSource> openHls(std::unique_ptr<HlsStream> stream);
    ~FFmpegSource() override;

    int sampleRate() const override { return FRate; }
    int channels() const override { return FChannels; }
    int64_t lengthFrames() const override { return FLength; }
    int read(float* out, int frames) override;
    int readRate() const override { return FReadRate; }
    int64_t seek(int64_t frame) override;
    bool tags(StreamTags& out) const override;

private:
    explicit FFmpegSource(std::unique_ptr<ByteStream> bytes);
    bool init(Formats formats, HlsStream* hls = nullptr);
    bool scanMpeg();
    void exactLength();
    void countPackets();
    bool decodeMore();
    bool takeFrame();
    bool convertPiece();
    bool setupConverter();
    int64_t rawStartOf(int64_t pos) const;
    void noteComments(const AVDictionary* comments);

    AVIOContext* FIo = nullptr;
    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    SwrContext* FSwr = nullptr;
    AVFrame* FFrame = nullptr;
    AVPacket* FPacket = nullptr;
    int FStream = -1;
    int FRate = 0;
    int FChannels = 0;
    int64_t FLength = -1;

    // MPEG audio: every packet's byte offset and first raw sample, so that a
    // seek lands on an exact frame and positions need no timestamps.
    bool FMpeg = false;
    bool FTrimEnd = false;  // the length is exact and the decoder pads beyond it
    struct IndexEntry {
        int64_t pos;
        int64_t raw;
    };
    std::vector<IndexEntry> FIndex;
    int64_t FStartSkip = 0;   // encoder delay trimmed from the start
    int64_t FPacketRaw = -1;  // raw sample of the next frame from the decoder

    // A stream whose timestamps and seek table are not to be trusted:
    // samples are counted from its start, where every seek begins; the
    // decoder's delay before it and the padding past FLength are dropped.
    bool FSeekFromStart = false;

    int64_t FNextSample = 0;  // source frame of the next decoded sample
    int64_t FDropUntil = 0;   // samples before this are decoded but dropped
    bool FInputDone = false;
    bool FDecoderDone = false;
    int FSwrRate = 0;  // what the converter is set for
    int FSwrFormat = -1;
    int FSwrChannels = 0;

    int FFrameFrom = 0;  // samples of FFrame still to convert
    int FFrameTo = 0;

    // Songs named by the comments of a stream (not of a file).
    bool FCommentsTell = false;
    mutable std::mutex FTagLock;
    std::string FCommentSong;  // guarded by FTagLock
    bool FCommented = false;   // guarded by FTagLock

    std::vector<float> FPending;  // converted frames not yet read
    int FPendingFrames = 0;
    int FPendingRead = 0;
    int FPendingRate = 0;  // their rate
    int FReadRate = 0;     // of the frames the last read gave
};

}  // namespace snd
