#include "engine/sound/decode/RateConverter.h"

#include <algorithm>
#include <cmath>

#include <samplerate.h>

#include "engine/sound/SoundConstants.h"
#include "engine/sound/Source.h"

namespace snd {

namespace {

// The converter takes ratios up to 256 either way. A lower rate (a WAV
// header may claim 1 Hz) has each frame repeated until it is in range; a
// higher one has no sound worth playing, and ends it.
constexpr int kMaxRatio = 256;
constexpr int kLowestRate = (OUTPUT_RATE + kMaxRatio - 1) / kMaxRatio;
constexpr int kHighestRate = OUTPUT_RATE * kMaxRatio;

// Far above full scale, yet small enough that the converter, the equaliser
// and the reverb stay finite on it.
constexpr float kLoudest = 16.0f;

// A damaged float file can decode to NaN or infinities; one such sample
// would stay in the filters' state and silence the channel for good (or
// reach the device as noise). It becomes silence, and huge values clip.
void makeFinite(float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        samples[i] = std::isfinite(v) ? std::clamp(v, -kLoudest, kLoudest) : 0.0f;
    }
}

}  // namespace

void RateConverter::StateFree::operator()(SRC_STATE_tag* state) const
{
    src_delete(state);
}

RateConverter::RateConverter(int maxFrames)
    : FMaxFrames(maxFrames),
      FRate(OUTPUT_RATE),
      FIn(size_t(maxFrames) * 2),
      FInRate(OUTPUT_RATE),
      FRepeated(size_t(maxFrames) * 2),
      FMono(size_t(maxFrames))
{
}

RateConverter::~RateConverter() = default;

int RateConverter::read(Source& source, float* out, int frames)
{
    frames = std::min(frames, FMaxFrames);
    int done = 0;
    while (done < frames) {
        const int n = next(source, out + size_t(done) * 2, frames - done);
        if (n <= 0)
            break;
        done += n;
        // What the source gives at OUTPUT_RATE goes on as it came; converted
        // frames fill the whole read, as few reads as the sound needs.
        if (FRate == OUTPUT_RATE && !holds())
            break;
    }
    return done;
}

// Up to `frames` (at least one) of the sound at OUTPUT_RATE, in one piece:
// what the source read, what the converter made, or its last frames.
int RateConverter::next(Source& source, float* out, int frames)
{
    for (;;) {
        if (FDraining) {
            if (const int n = drain(out, frames); n > 0)
                return n;
            FDraining = false;
            FRate = OUTPUT_RATE;
        }
        if (holds()) {
            if (FInRate != FRate || (FRate != OUTPUT_RATE && FInChannels != FChannels)) {
                if (FRate != OUTPUT_RATE) {
                    FDraining = true;  // the old format's last frames first
                    continue;
                }
                if (!setFormat(FInRate, FInChannels)) {
                    FInRead = FInFrames = 0;
                    FEnded = true;
                    return 0;
                }
            }
            if (FRate == OUTPUT_RATE)
                return take(out, frames);
            const int n = convert(out, frames);
            if (n < 0) {
                FInRead = FInFrames = FRepeatedRead = FRepeatedFrames = 0;
                FEnded = true;
                FRate = OUTPUT_RATE;  // a converter that failed gives nothing more
                return 0;
            }
            if (n > 0)
                return n;
            continue;  // taken in, nothing out yet: the filter looks ahead
        }
        if (FEnded) {
            if (FRate != OUTPUT_RATE) {
                FDraining = true;
                continue;
            }
            return 0;
        }
        const int got = source.read(out, frames);
        if (got <= 0) {
            FEnded = true;
            continue;
        }
        makeFinite(out, size_t(got) * 2);
        const int rate = source.readRate();
        if (rate == OUTPUT_RATE && FRate == OUTPUT_RATE)
            return got;  // the common case: nothing converted, nothing copied
        hold(out, got, rate, source.channels() == 1);
    }
}

// Keeps frames the source gave, to convert them (or to give them out after
// the converter's last frames). The sound of a mono source is converted
// once, not once for each side.
void RateConverter::hold(const float* frames, int count, int rate, bool mono)
{
    FInRate = rate;
    FInRead = 0;
    FInFrames = count;
    FInChannels = 2;
    if (mono && rate != OUTPUT_RATE) {
        FInChannels = 1;
        for (int i = 0; i < count && FInChannels == 1; ++i) {
            FIn[size_t(i)] = frames[2 * i];
            FInChannels = frames[2 * i] == frames[2 * i + 1] ? 1 : 2;
        }
    }
    if (FInChannels == 2)
        std::copy_n(frames, size_t(count) * 2, FIn.begin());
}

void RateConverter::flush()
{
    FInRead = FInFrames = 0;
    FRepeatedRead = FRepeatedFrames = 0;
    FCopies = 0;
    FDraining = FEnded = false;
    FRate = OUTPUT_RATE;  // set afresh, and so reset, by the next frames to convert
}

// Sets the converter for frames at `rate`, `channels` wide, with nothing of
// earlier frames in it; false for a rate it cannot convert.
bool RateConverter::setFormat(int rate, int channels)
{
    if (rate < 1 || rate > kHighestRate)
        return false;
    if (FState && FStateChannels == channels) {
        src_reset(FState.get());
    } else {
        int error = 0;
        FState.reset(src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error));
        FStateChannels = channels;
        if (!FState)
            return false;
    }
    FRate = rate;
    FChannels = channels;
    FRepeat = rate < kLowestRate ? (kLowestRate + rate - 1) / rate : 1;
    FRepeatedRead = FRepeatedFrames = 0;
    FCopies = 0;
    return true;
}

// Frames already at OUTPUT_RATE, held while the converter drained.
int RateConverter::take(float* out, int frames)
{
    const int n = std::min(frames, FInFrames - FInRead);
    std::copy_n(FIn.begin() + ptrdiff_t(FInRead) * 2, size_t(n) * 2, out);
    FInRead += n;
    return n;
}

// Converts what is held; returns the frames made (none while the filter
// fills), -1 when the converter fails. Output is bounded by `frames`: the
// converter takes in only what it needs for that.
int RateConverter::convert(float* out, int frames)
{
    const int ch = FChannels;
    SRC_DATA data{};
    if (FRepeat > 1) {
        if (FRepeatedRead == FRepeatedFrames) {
            FRepeatedRead = FRepeatedFrames = 0;
            while (FRepeatedFrames < FMaxFrames && FInRead < FInFrames) {
                std::copy_n(FIn.begin() + ptrdiff_t(FInRead) * ch, ch,
                            FRepeated.begin() + ptrdiff_t(FRepeatedFrames) * ch);
                ++FRepeatedFrames;
                if (++FCopies == FRepeat) {
                    FCopies = 0;
                    ++FInRead;
                }
            }
        }
        data.data_in = FRepeated.data() + size_t(FRepeatedRead) * ch;
        data.input_frames = FRepeatedFrames - FRepeatedRead;
    } else {
        data.data_in = FIn.data() + size_t(FInRead) * ch;
        data.input_frames = FInFrames - FInRead;
    }
    data.data_out = ch == 2 ? out : FMono.data();
    data.output_frames = frames;
    data.src_ratio = double(OUTPUT_RATE) / (double(FRate) * FRepeat);
    if (src_process(FState.get(), &data) != 0)
        return -1;
    (FRepeat > 1 ? FRepeatedRead : FInRead) += int(data.input_frames_used);
    return giveOut(out, int(data.output_frames_gen));
}

// What the converter still holds of the frames it took: the last output
// frames, which its filter waited for more input to make.
int RateConverter::drain(float* out, int frames)
{
    SRC_DATA data{};
    data.data_in = FIn.data();
    data.input_frames = 0;
    data.data_out = FChannels == 2 ? out : FMono.data();
    data.output_frames = frames;
    data.end_of_input = 1;
    data.src_ratio = double(OUTPUT_RATE) / (double(FRate) * FRepeat);
    if (src_process(FState.get(), &data) != 0)
        return 0;
    return giveOut(out, int(data.output_frames_gen));
}

// Mono made by the converter, on both sides.
int RateConverter::giveOut(float* out, int frames)
{
    if (FChannels == 1) {
        for (int i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = FMono[size_t(i)];
    }
    return frames;
}

}  // namespace snd
