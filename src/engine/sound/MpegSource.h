#pragma once
// MPEG audio (layers 1, 2 and 3) decoded by libmpg123, resampled to
// OUTPUT_RATE stereo float. The commonest files play without FFmpeg's
// libraries ever being loaded.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sound/ByteSource.h"

struct mpg123_handle_struct;
struct SRC_STATE_tag;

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
    int64_t seek(int64_t frame) override;

    struct Layout;  // where the audio starts and what its first frames say
    struct Reader;  // the decoder's view of the bytes

private:
    struct HandleFree {
        void operator()(mpg123_handle_struct* handle) const;
    };
    struct ResamplerFree {
        void operator()(SRC_STATE_tag* state) const;
    };

    MpegSource(ByteStream& bytes, const Layout& layout);
    bool init(const Layout& layout);
    bool takeFormat();
    bool decodeMore();
    bool keepDecoded(int frames);
    bool produce();
    int64_t rawOf(int64_t frame) const;
    int64_t framesBefore(int64_t raw) const;

    // Declared in this order so the decoder goes before the reader it
    // calls; the bytes it reads (the base's) go last.
    std::unique_ptr<Reader> FReader;
    std::unique_ptr<mpg123_handle_struct, HandleFree> FHandle;
    std::unique_ptr<SRC_STATE_tag, ResamplerFree> FResampler;  // none at OUTPUT_RATE

    int FRate = 0;                // the source's format, as opened
    int FChannels = 0;
    int64_t FLength = -1;
    int FDecodeRate = 0;          // what the decoder gives now (a stream may change)
    int FDecodeChannels = 0;

    // Positions in raw decoder samples, before the encoder delay and padding
    // that an Info tag records are cut out.
    int64_t FSkip = 0;            // dropped at the start
    int64_t FPadFrom = INT64_MAX; // dropped at the end of the tagged frames
    int64_t FPadTo = INT64_MAX;
    int64_t FRaw = 0;             // the decoder's next sample
    int64_t FDropUntil = 0;       // before a seek target: decoded, not wanted
    bool FDecoderDone = false;
    bool FFormatChanged = false;  // to be taken before decoding on

    std::vector<float> FDecoded;  // frames kept from the decoder, not yet converted
    int FDecodedRead = 0;
    int FDecodedFrames = 0;
    std::vector<float> FConverted;
    const float* FReady = nullptr; // at OUTPUT_RATE, FReadyChannels wide
    int FReadyChannels = 0;
    int FReadyRead = 0;
    int FReadyFrames = 0;
};

}  // namespace snd
