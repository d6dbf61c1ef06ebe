// Sound at other rates than the output's, converted once, in the channel,
// whatever decoded it: the same tone at 48 kHz and at 22.05 kHz (mono)
// comes out of MPEG audio, Ogg Vorbis and WAV at one pitch and at the level
// of the same format at 44.1 kHz, with its length kept to the frame,
// positions in the source's own units and seeks that land on the very
// sample. A stream whose rate changes part-way plays on at its pitch.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "OggTone.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;
using testing_support::amplitudeAt;
using testing_support::dataFile;

namespace {

constexpr double kToneHz = 1000;

struct RateCase {
    const char* label;
    const char* file;       // in tests/data; none: a WAV the test writes
    const char* reference;  // the same format at 44.1 kHz stereo
    int rate;
    int channels;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c)
{
    return os << c.label;
}

// Output frames [from, to) of interleaved stereo.
std::vector<float> part(const std::vector<float>& stereo, size_t from, size_t to)
{
    return {stereo.begin() + ptrdiff_t(2 * from), stereo.begin() + ptrdiff_t(2 * std::min(to, stereo.size() / 2))};
}

// The frequency near the tone's whose amplitude is highest, to 0.05 Hz: a
// second of sound tells 1000 Hz from 1000.1 Hz.
double toneFrequency(const std::vector<float>& stereo, int channel)
{
    double best = 0, bestHz = 0;
    for (double hz = kToneHz - 5; hz <= kToneHz + 5; hz += 0.05) {
        const double a = amplitudeAt(stereo, hz, channel);
        if (a > best) {
            best = a;
            bestHz = hz;
        }
    }
    return bestHz;
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

class RateConversion : public ::testing::TestWithParam<RateCase> {
protected:
    RateConversion() : lib(manualOutputFactory()) { lib.Init(-1, OUTPUT_RATE, 0, nullptr); }

    std::vector<float> render(int frames) { return static_cast<ManualOutput*>(lib.output())->render(frames); }

    std::string path(const char* file, int rate, int channels)
    {
        if (file)
            return dataFile(file);
        const std::string wav = dir.file("tone-" + std::to_string(rate) + ".wav");
        testing_support::writeWav(wav, testing_support::sine(kToneHz, 2.0, rate, channels, 0.5), rate, channels);
        return wav;
    }

    // Everything the file plays, to its end.
    std::vector<float> playToEnd(uint32_t h)
    {
        std::vector<float> all;
        EXPECT_TRUE(lib.ChannelPlay(h, false));
        for (int i = 0; i < 200 && lib.ChannelIsActive(h) == Activity::Playing; ++i) {
            const auto block = render(4096);
            all.insert(all.end(), block.begin(), block.end());
        }
        EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped) << "never ended";
        return all;
    }

    testing_support::TempDir dir;
    SoundLibrary lib;
};

// A second from the middle of the tone: its pitch, and its level on both
// sides against the same format at 44.1 kHz; every frame of its length, as
// many as the converted rate makes, and no more.
TEST_P(RateConversion, GivesTheToneAtItsPitchLevelAndLength)
{
    const RateCase& c = GetParam();
    const uint32_t h = lib.StreamCreateFile(path(c.file, c.rate, c.channels), 0, 0, SAMPLE_FX);
    const uint32_t reference = lib.StreamCreateFile(path(c.reference, OUTPUT_RATE, 2), 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_NE(reference, 0u);
    const int64_t length = lib.ChannelGetLength(h) / (2 * c.channels);
    EXPECT_EQ(length, 2 * c.rate);

    const auto heard = playToEnd(h);
    const auto expected = playToEnd(reference);
    const auto middle = part(heard, OUTPUT_RATE / 2, OUTPUT_RATE * 3 / 2);
    const auto middleExpected = part(expected, OUTPUT_RATE / 2, OUTPUT_RATE * 3 / 2);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(toneFrequency(middle, channel), kToneHz, 0.1) << "channel " << channel;
        EXPECT_NEAR(dB(amplitudeAt(middle, kToneHz, channel) / amplitudeAt(middleExpected, kToneHz, channel)), 0.0, 0.1)
            << "dB against the 44.1 kHz file, channel " << channel;
    }

    size_t frames = heard.size() / 2;
    while (frames > 0 && heard[2 * frames - 2] == 0 && heard[2 * frames - 1] == 0)
        --frames;
    EXPECT_EQ(int64_t(frames), (length * OUTPUT_RATE + c.rate - 1) / c.rate) << "output frames";
}

// Positions count source frames, and a seek gives what playing from the
// start gives there: after the converter's first few milliseconds, which
// start without the sound before the target, the very samples.
TEST_P(RateConversion, SeeksAndPositionsInTheSourcesOwnFrames)
{
    const RateCase& c = GetParam();
    const uint32_t h = lib.StreamCreateFile(path(c.file, c.rate, c.channels), 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    const uint32_t align = 2 * uint32_t(c.channels);
    const auto whole = playToEnd(h);

    ASSERT_TRUE(lib.ChannelSetPosition(h, uint64_t(c.rate) * align));  // 1 s
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto after = render(OUTPUT_RATE / 4);
    EXPECT_EQ(lib.ChannelGetPosition(h), int64_t(c.rate) * 5 / 4 * align);
    const auto fromStart = part(whole, OUTPUT_RATE, OUTPUT_RATE + OUTPUT_RATE / 4);
    ASSERT_EQ(after.size(), fromStart.size());
    double worst = 0;
    for (size_t i = 2 * (OUTPUT_RATE / 100); i < after.size(); ++i)
        worst = std::max(worst, double(std::fabs(after[i] - fromStart[i])));
    EXPECT_LT(worst, 2e-3) << "after a seek to 1 s";
}

INSTANTIATE_TEST_SUITE_P(Formats, RateConversion,
                         ::testing::Values(RateCase{"mp3_48k", "tone-48k.mp3", "tone.mp3", 48000, 2},
                                           RateCase{"ogg_48k", "tone-48k.ogg", "tone.ogg", 48000, 2},
                                           RateCase{"wav_48k", nullptr, nullptr, 48000, 2},
                                           RateCase{"mp3_22k_mono", "tone-22k-mono.mp3", "tone.mp3", 22050, 1},
                                           RateCase{"ogg_22k_mono", "tone-22k-mono.ogg", "tone.ogg", 22050, 1},
                                           RateCase{"wav_22k_mono", nullptr, nullptr, 22050, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

// MPEG audio at 22.05 kHz mono, then at 44.1 kHz stereo, in one file.
std::string joinedMpeg(const testing_support::TempDir&)
{
    return testing_support::readFile(dataFile("tone-22k-mono.mp3")) + testing_support::readFile(dataFile("tone.mp3"));
}

// A chained Ogg stream whose second part is at 48 kHz after one at 22.05 kHz.
std::string chainedOgg(const testing_support::TempDir& dir)
{
    const std::string first = dir.file("first.ogg"), second = dir.file("second.ogg");
    if (!writeOggTone(first, 2.0, {{"TITLE", "One"}}, 22050) || !writeOggTone(second, 2.0, {{"TITLE", "Two"}}, 48000))
        return {};
    return testing_support::readFile(first) + testing_support::readFile(second);
}

struct ChangeCase {
    const char* label;
    std::string (*bytes)(const testing_support::TempDir& dir);
    double level;  // of the tone, as the encoder left it
};

std::ostream& operator<<(std::ostream& os, const ChangeCase& c)
{
    return os << c.label;
}

class RateChange : public ::testing::TestWithParam<ChangeCase> {};

// The converter drains the first part and takes the second at its rate:
// both play at the tone's pitch and level.
TEST_P(RateChange, EachPartPlaysAtItsPitch)
{
    testing_support::TempDir dir;
    const std::string bytes = GetParam().bytes(dir);
    ASSERT_FALSE(bytes.empty());
    testing_support::writeFile(dir.file("joined"), bytes);
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, OUTPUT_RATE, 0, nullptr);
    const uint32_t h = lib.StreamCreateFile(dir.file("joined"), 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    std::vector<float> heard;
    for (int i = 0; i < 200 && lib.ChannelIsActive(h) == Activity::Playing; ++i) {
        const auto block = static_cast<ManualOutput*>(lib.output())->render(4096);
        heard.insert(heard.end(), block.begin(), block.end());
    }
    ASSERT_GE(heard.size() / 2, size_t(4 * OUTPUT_RATE)) << "a part is missing";
    for (const double from : {0.5, 2.5}) {
        const auto tone = part(heard, size_t(from * OUTPUT_RATE), size_t((from + 1) * OUTPUT_RATE));
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_NEAR(toneFrequency(tone, channel), kToneHz, 0.1) << "from " << from << " s";
            EXPECT_NEAR(amplitudeAt(tone, kToneHz, channel), GetParam().level, 0.03) << "from " << from << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RateChange,
                         ::testing::Values(ChangeCase{"mpeg_22k_mono_then_44k", joinedMpeg, 0.47},
                                           ChangeCase{"ogg_22k_then_48k", chainedOgg, 0.5}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
