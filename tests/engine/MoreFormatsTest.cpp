// The formats beyond the described ones, each from a file encoded here from
// a tone of its own frequency with a gap of silence: the engine opens it,
// reports its length, plays the tone (levels, spectrum and equaliser as for
// any track), seeks to the sample where the codec allows, and the end
// watch ends it. Bytes that lie about their format neither crash nor hang.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "EncodedFiles.h"
#include "EngineFixture.h"

namespace {

using testing_support::EncodedFormat;

constexpr double kSeconds = 3.0;
constexpr double kAmplitude = 0.5;
constexpr int kGapFrom = 88200;  // 2.000 s
constexpr int kGapTo = 99225;    // 2.250 s

// The tone with its gap, stereo at 44.1 kHz, as the WAV file holds it.
std::vector<float> toneWithGap(double hz)
{
    std::vector<float> s = testing_support::sine(hz, kSeconds, EngineTest::kRate, 2, kAmplitude);
    std::fill(s.begin() + kGapFrom * 2, s.begin() + kGapTo * 2, 0.0f);
    // 16-bit, as the file keeps it.
    for (float& v : s)
        v = float(std::lround(double(v) * 32767.0)) / 32768.0f;
    return s;
}

// The strongest frequency of channel 0 between 100 Hz and 4 kHz, to 5 Hz.
double dominantFrequency(const std::vector<float>& s)
{
    double best = 0;
    double bestAmplitude = -1;
    for (double hz = 100; hz <= 4000; hz += 5) {
        const double a = testing_support::amplitudeAt(s, hz);
        if (a > bestAmplitude) {
            bestAmplitude = a;
            best = hz;
        }
    }
    return best;
}

// First frame from which 2 ms of channel 0 stay below the threshold; -1.
long firstQuiet(const std::vector<float>& s, double threshold = 0.05)
{
    constexpr size_t kRun = 88;
    size_t quiet = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        quiet = std::fabs(s[i]) < threshold ? quiet + 1 : 0;
        if (quiet == kRun)
            return long(i / 2 - kRun + 1);
    }
    return -1;
}

struct FormatCase {
    const char* name;  // one of EncodedFormats
    double hz;
    bool lossless;     // decodes to the very samples put in
    double lengthMs;   // what the engine reports
    double toleranceMs;
    double seekToleranceMs;  // where the gap is heard after a seek
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

const EncodedFormat& formatNamed(const char* name)
{
    for (const EncodedFormat& f : testing_support::EncodedFormats()) {
        if (std::string(f.name) == name)
            return f;
    }
    throw std::runtime_error(name);
}

class MoreFormats : public EngineTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    void SetUp() override
    {
        const FormatCase& c = GetParam();
        const EncodedFormat& format = formatNamed(c.name);
        source = toneWithGap(c.hz);
        const std::string input = wav("source.wav", source);
        path = dir.file(std::string("tone.") + format.extension);
        std::string error;
        ASSERT_TRUE(testing_support::encodeWav(input, path, format, &error))
            << error << " (scripts/setup installs the encoders)";
    }

    std::vector<float> source;
    std::string path;
};

TEST_P(MoreFormats, PlayTheirToneSeekAndEndAsAnyTrack)
{
    const FormatCase& c = GetParam();
    engine.Play(QString::fromStdString(path));
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(engine.GetLength(), c.lengthMs, c.toleranceMs);

    // Heard: the tone at its level on both sides, in the meters and the spectrum.
    const std::vector<float> start = render(300);
    EXPECT_NEAR(dominantFrequency(start), c.hz, 5.0);
    const std::vector<float> settled(start.begin() + 4410 * 2, start.end());
    EXPECT_NEAR(amplitudeAt(settled, c.hz, 0), kAmplitude, 0.03);
    EXPECT_NEAR(amplitudeAt(settled, c.hz, 1), kAmplitude, 0.03);
    int right = 0, left = 0;
    engine.GetLevel(right, left);
    EXPECT_NEAR(left, kAmplitude * 32768, 1200);
    EXPECT_NEAR(right, kAmplitude * 32768, 1200);
    float fft[TAudioEngine::kFftSize];
    engine.GetFFTData(fft);
    const long bin = std::max_element(fft, fft + TAudioEngine::kFftSize) - fft;
    EXPECT_NEAR(double(bin), c.hz * 1024.0 / kRate, 1.0);

    // The equaliser acts on it: every band 12 dB down.
    std::array<int, TAudioEngine::kBandCount> cut{};
    cut.fill(-12);
    engine.SetEqualizer(cut);
    render(100);
    EXPECT_LT(amplitudeAt(render(200), c.hz), kAmplitude / 3) << "the equaliser is not heard";
    engine.SetEqualizer({});
    render(100);

    // A seek lands where asked: the gap at 2.000 s is heard 500 ms after
    // a seek to 1.500 s, and a lossless file gives the source's samples.
    engine.SetPosition(1500);
    EXPECT_NEAR(engine.GetPosition(), 1500, 1);
    const std::vector<float> after = render(700);
    const long gap = firstQuiet(after);
    EXPECT_NEAR(double(gap) * 1000.0 / kRate, 500.0, c.seekToleranceMs);
    if (c.lossless) {
        const size_t from = size_t(1500) * kRate / 1000;
        double worst = 0;
        for (size_t i = 0; i < 2 * 4410; ++i)
            worst = std::max(worst, double(std::fabs(after[i] - source[from * 2 + i])));
        EXPECT_LT(worst, 1e-4) << "the samples after the seek are not the source's";
    }

    // The end watch ends it 50 ms before its length.
    engine.SetPosition(2500);
    const int endedAfter = renderUntilEnded();
    ASSERT_GT(endedAfter, 0) << "never ended";
    EXPECT_NEAR(2500 + endedAfter, engine.GetLength() - 50, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Encoded, MoreFormats,
    ::testing::Values(FormatCase{"Flac", 330, true, 3000, 0, 0.1}, FormatCase{"Opus", 440, false, 3000, 1, 3},
                      FormatCase{"VorbisInOga", 550, false, 3000, 0, 3},
                      FormatCase{"AacInM4a", 660, false, 3000, 0, 3}, FormatCase{"AacInMp4", 770, false, 3000, 0, 3},
                      FormatCase{"AacBare", 880, false, 3040, 30, 30},
                      FormatCase{"AlacInM4a", 990, true, 3000, 0, 0.1}, FormatCase{"WavPack", 1100, true, 3000, 0, 0.1},
                      FormatCase{"Musepack", 1210, false, 3000, 0, 3}, FormatCase{"Aiff", 1320, true, 3000, 0, 0.1},
                      FormatCase{"AiffAsAif", 1430, true, 3000, 0, 0.1},
                      FormatCase{"AiffAsAifc", 1540, true, 3000, 0, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Bytes under a name of the further formats that lie about what they are:
// what decodes plays to its end, what does not opens nothing, and neither
// hangs the engine.
struct LyingCase {
    const char* name;
    const char* file;
    std::function<std::string(const std::string& flacTone, const std::string& mpcTone)> bytes;
    bool plays;
};

void PrintTo(const LyingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The Musepack file with its header's sample count (three bytes of its
// stream header, from offset 12) set to these.
std::string withSampleCount(std::string mpc, uint8_t a, uint8_t b, uint8_t c)
{
    if (mpc.size() > 15 && mpc.compare(0, 6, "MPCK" "SH") == 0) {
        mpc[12] = char(a);
        mpc[13] = char(b);
        mpc[14] = char(c);
    }
    return mpc;
}

class LyingFiles : public EngineTest, public ::testing::WithParamInterface<LyingCase> {};

TEST_P(LyingFiles, NeitherCrashNorHang)
{
    const std::string input = wav("source.wav", toneWithGap(700));
    const std::string flac = dir.file("tone.flac");
    const std::string mpc = dir.file("tone.mpc");
    std::string error;
    ASSERT_TRUE(testing_support::encodeWav(input, flac, formatNamed("Flac"), &error)) << error;
    ASSERT_TRUE(testing_support::encodeWav(input, mpc, formatNamed("Musepack"), &error)) << error;
    const std::string path = dir.file(GetParam().file);
    testing_support::writeFile(path, GetParam().bytes(testing_support::readFile(flac), testing_support::readFile(mpc)));

    const auto opened = std::chrono::steady_clock::now();
    engine.Play(QString::fromStdString(path));
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(2)) << "the open held the window";
    if (!GetParam().plays) {
        EXPECT_EQ(engine.State, TAudioEngine::kStateStopped);
        EXPECT_LT(peak(render(200), 0), 1e-6);
        return;
    }
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_GT(peak(render(300), 0), 0.3);
    EXPECT_GT(renderUntilEnded(60000), 0) << "never ended";
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, LyingFiles,
    ::testing::Values(
        LyingCase{"Mp3NamedFlac", "song.flac",
                  [](const std::string&, const std::string&) {
                      return testing_support::readFile(testing_support::dataFile("tone.mp3"));
                  },
                  true},
        LyingCase{"RandomBytesNamedFlac", "noise.flac",
                  [](const std::string&, const std::string&) { return testing_support::randomBytes(200000, 29); },
                  false},
        LyingCase{"ZerosNamedOpus", "zeros.opus",
                  [](const std::string&, const std::string&) { return std::string(65536, '\0'); }, false},
        LyingCase{"FlacNamedM4a", "song.m4a", [](const std::string& flac, const std::string&) { return flac; },
                  true},
        LyingCase{"FlacCutInHalf", "half.flac",
                  [](const std::string& flac, const std::string&) { return flac.substr(0, flac.size() / 2); }, true},
        LyingCase{"FlacHeaderOnly", "head.flac",
                  [](const std::string& flac, const std::string&) { return flac.substr(0, 100); }, false},
        // It ends when its sound does.
        LyingCase{"MusepackClaimingMinutes", "long.mpc",
                  [](const std::string&, const std::string& mpc) { return withSampleCount(mpc, 0xff, 0xff, 0x7f); },
                  true},
        LyingCase{"MusepackClaimingNoSamples", "none.mpc",
                  [](const std::string&, const std::string& mpc) { return withSampleCount(mpc, 0x80, 0x80, 0x00); },
                  false},
        // The number never ends: every byte says another follows.
        LyingCase{"MusepackCountWithoutEnd", "endless.mpc",
                  [](const std::string&, const std::string& mpc) { return withSampleCount(mpc, 0xff, 0xff, 0xff); },
                  false},
        LyingCase{"MusepackHeaderSizeLies", "lies.mpc",
                  [](const std::string&, const std::string& mpc) {
                      std::string bytes = mpc;
                      bytes[6] = char(0x7f);  // the stream header's size, past the packets after it
                      return bytes;
                  },
                  false},
        LyingCase{"MusepackHeaderAlone", "bare.mpc",
                  [](const std::string&, const std::string& mpc) { return mpc.substr(0, 20); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
