#pragma once
// The read-outs of what was played: the magnitude spectrum of the most recent
// 1024 frames and the peak level of a stretch of frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace snd {

class Spectrum {
public:
    static constexpr int kFrames = 1024;
    static constexpr int kBins = kFrames / 2 + 1;

    // Sets up the transform and every buffer; compute allocates nothing.
    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // Any thread, one at a time per object: from kFrames interleaved stereo
    // frames, mixed to mono under a Hann window, writes |X[k]| / 512 for
    // k = 0..512, so a full-scale sine centred on a bin reads 0.5 there.
    void compute(const float* stereoFrames, float out[kBins]);

    // Peak of each side over the frames, 0..32768 (full scale): left in the
    // low 16 bits, right in the high 16 bits.
    static uint32_t peakLevel(const float* stereoFrames, int frames);

private:
    struct Transform;  // the real FFT's plan and its output
    std::unique_ptr<Transform> FTransform;
    std::vector<float> FWindow;
    std::vector<float> FMono;
};

}  // namespace snd
