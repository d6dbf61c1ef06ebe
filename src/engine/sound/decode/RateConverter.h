#pragma once
// A channel's sound at OUTPUT_RATE, made on its decode thread from what the
// source reads at its own rate: every format converted once, the same way
// (libsamplerate's medium sinc). Frames already at OUTPUT_RATE pass through
// uncopied and unchanged, but for damaged samples (NaN, infinities), which
// become silence here before any filter keeps them. Decode thread only.

#include <memory>
#include <vector>

struct SRC_STATE_tag;

namespace snd {

class Source;

class RateConverter {
public:
    // No read asks for more than maxFrames.
    explicit RateConverter(int maxFrames);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Writes up to `frames` interleaved stereo frames of the source's sound
    // at OUTPUT_RATE; returns how many, 0 once the source has ended and the
    // converter has given out the last of what it held. Where the source's
    // rate changes, what is held of the old rate comes out first.
    int read(Source& source, float* out, int frames);
    // After a seek of the source: nothing held of the sound before it is
    // given out, and conversion starts afresh at the frame it landed on.
    void flush();

private:
    struct StateFree {
        void operator()(SRC_STATE_tag* state) const;
    };

    bool holds() const { return FInRead < FInFrames || FRepeatedRead < FRepeatedFrames; }
    int next(Source& source, float* out, int frames);
    void hold(const float* frames, int count, int rate, bool mono);
    bool setFormat(int rate, int channels);
    int take(float* out, int frames);
    int convert(float* out, int frames);
    int drain(float* out, int frames);
    int giveOut(float* out, int frames);

    const int FMaxFrames;
    std::unique_ptr<SRC_STATE_tag, StateFree> FState;  // made for the first format to convert
    int FStateChannels = 0;
    int FRate;               // what the converter is set for; OUTPUT_RATE: it is idle
    int FChannels = 2;       // 1: the frames of a mono source, one side of each
    int FRepeat = 1;         // each frame given this often (rates too low for the converter)
    bool FDraining = false;  // the converter gives out its last frames
    bool FEnded = false;     // the source has no more

    // Frames the source gave, not yet taken: at FInRate, FInChannels wide.
    std::vector<float> FIn;
    int FInRate;
    int FInChannels = 2;
    int FInRead = 0;
    int FInFrames = 0;
    // Those frames each repeated FRepeat times, as the converter takes them.
    std::vector<float> FRepeated;
    int FRepeatedRead = 0;
    int FRepeatedFrames = 0;
    int FCopies = 0;           // of FIn's next frame, already in FRepeated
    std::vector<float> FMono;  // made by the converter for one side
};

}  // namespace snd
