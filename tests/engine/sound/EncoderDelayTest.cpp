// Lossy encoders put silence of their own before the sound (the encoder's
// delay, Opus's pre-skip, AAC's priming) and pad its end to a whole frame.
// Decoded, a file gives exactly the frames it was made from, aligned with
// them, so a track cut from a longer one meets the next at the exact sample.
// The files are made here by the real encoders from a sine of our own.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Encoders.h"
#include "TestFiles.h"
#include "engine/sound/bytes/FileStream.h"
#include "engine/sound/decode/Decoders.h"

namespace {

using testing_support::TempDir;

struct DelayCase {
    const char* name;
    int rate;
    int64_t frames;  // of the source, and what decoding must give
    // How the file is made: lame's arguments, or ffmpeg's codec arguments.
    bool lame;
    std::vector<std::string> args;
    double error;  // the codec's own, as RMS against the source
    // Frames the encoder itself counts beyond the source (FFmpeg's AAC
    // encoder writes an edit list a few frames long).
    int slack = 0;
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.name;
}

// A sweep from 300 Hz up, so that the sound lines up with itself at one
// shift only.
std::vector<float> sweepFrames(int rate, int64_t frames)
{
    std::vector<float> out;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const float v = float(0.5 * std::sin(2.0 * M_PI * (300.0 * t + 600.0 * t * t)));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// Everything the decoder gives, stereo at its own rate.
std::vector<float> decodeAll(const std::string& path, int& rate, int64_t& length)
{
    std::vector<float> out;
    auto source = snd::openDecoder(snd::FileStream::open(path), snd::Formats::Any);
    if (!source)
        return out;
    rate = source->sampleRate();
    length = source->lengthFrames();
    std::vector<float> chunk(4096 * 2);
    for (int got; (got = source->read(chunk.data(), 4096)) > 0;)
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * 2);
    return out;
}

// The shift of b against a (within ±limit frames) with the least residual.
int bestShift(const std::vector<float>& a, const std::vector<float>& b, int limit)
{
    int best = 0;
    double least = INFINITY;
    const long frames = long(std::min(a.size(), b.size()) / 2);
    for (int shift = -limit; shift <= limit; ++shift) {
        double sum = 0;
        for (long i = limit; i < frames - limit; ++i) {
            const double d = a[size_t(i) * 2] - b[size_t(i + shift) * 2];
            sum += d * d;
        }
        if (sum < least) {
            least = sum;
            best = shift;
        }
    }
    return best;
}

class EncoderDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(EncoderDelay, IsRemovedAtBothEnds)
{
    const DelayCase& c = GetParam();
    TempDir dir;
    const std::string wav = dir.file("source.wav");
    const auto source = sweepFrames(c.rate, c.frames);
    testing_support::writeWav(wav, source, c.rate, 2, 16);
    const std::string coded = dir.file(c.name);
    const bool made =
        c.lame ? testing_support::lameEncode(wav, coded, c.args) : testing_support::ffmpegEncode(wav, coded, c.args);
    if (!made)
        GTEST_SKIP() << "the encoder for " << c.name << " is missing";

    int rate = 0;
    int64_t length = -1;
    const auto decoded = decodeAll(coded, rate, length);
    ASSERT_EQ(rate, c.rate);
    EXPECT_GE(int64_t(decoded.size() / 2), c.frames) << "frames decoded, not those encoded";
    EXPECT_LE(int64_t(decoded.size() / 2), c.frames + c.slack) << "frames decoded, not those encoded";
    EXPECT_EQ(length, int64_t(decoded.size() / 2)) << "the reported length";
    ASSERT_GT(decoded.size(), size_t(4000));
    EXPECT_EQ(bestShift(source, decoded, 2000), 0) << "the sound is shifted against its source";
    // Within the codec's own error, also at both ends.
    double sum = 0;
    const size_t n = std::min(source.size(), decoded.size());
    for (size_t i = 0; i < n; ++i)
        sum += double(source[i] - decoded[i]) * double(source[i] - decoded[i]);
    EXPECT_LT(std::sqrt(sum / double(n)), c.error) << "RMS against the source";
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, EncoderDelay,
    ::testing::Values(DelayCase{"lame.mp3", 44100, 44137, true, {"-b", "192"}, 0.03},
                      DelayCase{"lame-vbr.mp3", 44100, 44211, true, {"-V", "2"}, 0.03},
                      DelayCase{"lame-48k.mp3", 48000, 48111, true, {"-b", "160"}, 0.03},
                      DelayCase{"opus.ogg", 48000, 48111, false, {"-c:a", "libopus", "-b:a", "128k"}, 0.02},
                      DelayCase{"vorbis.ogg", 44100, 44137, false, {"-c:a", "libvorbis", "-q:a", "6"}, 0.01},
                      DelayCase{"aac.m4a", 44100, 44137, false, {"-c:a", "aac", "-b:a", "192k"}, 0.02, 8}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

}  // namespace
