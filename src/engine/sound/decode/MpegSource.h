#pragma once
// MPEG audio (layers 1, 2 and 3) decoded by libmpg123 to stereo float at
// the stream's own rate. The commonest files play without FFmpeg's
// libraries ever being loaded. Frames are found by MpegFrames and fed to
// the decoder one by one: it never sees the bytes between them.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sound/ByteSource.h"
#include "engine/sound/decode/MpegFrames.h"

struct mpg123_handle_struct;

namespace snd {

class MpegSource : public ByteSource {
public:
    // Takes the bytes when they surely are MPEG audio (after any ID3v2 tag)
    // and decode; otherwise returns nullptr and leaves them with the caller,
    // rewound to the start, for another decoder to try.
    static std::unique_ptr<MpegSource> open(std::unique_ptr<ByteStream>& bytes);
    ~MpegSource() override;

    int sampleRate() const override { return FRate; }
    int channels() const override { return FChannels; }
    int64_t lengthFrames() const override { return FLength; }
    int read(float* out, int frames) override;
    int readRate() const override { return FReadRate; }
    int64_t seek(int64_t frame) override;

    struct Layout;  // where the audio starts and what its first frames say

private:
    struct HandleFree {
        void operator()(mpg123_handle_struct* handle) const;
    };
    // A frame's offset and the raw sample it starts at.
    struct IndexEntry {
        int64_t offset;
        int64_t raw;
    };

    explicit MpegSource(ByteStream& bytes);
    bool init(ByteStream& bytes, const Layout& layout);
    void scan(ByteStream& bytes, int64_t size, int64_t firstAudio, int64_t tagFrames);
    bool extendIndex(int64_t raw);
    bool restartAt(const IndexEntry& entry);
    bool takeFormat();
    bool decodeMore();
    bool keepDecoded(const float* samples, int frames);
    bool haveDecoded();
    int64_t rawOf(int64_t frame) const;
    int64_t framesBefore(int64_t raw) const;

    // The frames go to the decoder one by one; neither keeps a pointer to
    // the other. The bytes they read (the base's) go last.
    std::unique_ptr<MpegFrames> FFrames;
    std::unique_ptr<mpg123_handle_struct, HandleFree> FHandle;

    int FRate = 0;  // the source's format, as opened
    int FChannels = 0;
    int64_t FLength = -1;
    int FDecodeRate = 0;  // what the decoder gives now (a stream may change)
    int FDecodeChannels = 0;
    int FReadRate = 0;       // of the frames the last read gave
    bool FSeekable = false;  // live streams have nowhere to seek to
    int FFrameSamples = 0;   // of the first frame

    // Every kIndexStep-th frame from the first one decoded. Complete up to
    // the end of the audio once a scan or a seek has walked there.
    std::vector<IndexEntry> FIndex;
    bool FIndexComplete = false;

    // Positions in raw decoder samples, before the encoder delay and padding
    // that an Info tag records are cut out.
    int64_t FSkip = 0;             // dropped at the start
    int64_t FPadFrom = INT64_MAX;  // dropped at the end of the tagged frames
    int64_t FPadTo = INT64_MAX;
    int64_t FRaw = 0;        // the decoder's next sample
    int64_t FDropUntil = 0;  // before a seek target: decoded, not wanted
    bool FDecoderDone = false;

    std::vector<float> FDecoded;  // frames kept from the decoder, not yet read
    int FDecodedRead = 0;
    int FDecodedFrames = 0;
};

}  // namespace snd
