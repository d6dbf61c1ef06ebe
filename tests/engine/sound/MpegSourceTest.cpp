// MPEG audio decoded without FFmpeg: which bytes the decoder takes and which
// it leaves for FFmpeg, exact lengths with the encoder's delay and padding
// cut, other rates converted, and seeks that land on the very sample.

#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/FileStream.h"
#include "engine/sound/MpegSource.h"

using namespace snd;
using testing_support::amplitudeAt;
using testing_support::dataFile;
using testing_support::readFile;

namespace {

std::vector<float> readToEnd(Source& source)
{
    std::vector<float> all, block(2 * 4096);
    while (const int n = source.read(block.data(), 4096))
        all.insert(all.end(), block.begin(), block.begin() + 2 * n);
    return all;
}

std::unique_ptr<MpegSource> openFile(const std::string& path)
{
    std::unique_ptr<ByteStream> bytes = FileStream::open(path);
    return bytes ? MpegSource::open(bytes) : nullptr;
}

// An ID3v2.3 tag with a body of `size` bytes, as a large picture makes one.
std::string id3Tag(size_t size)
{
    std::string tag = "ID3\x03";
    tag += '\0';
    tag += '\0';
    for (int shift : {21, 14, 7, 0})
        tag += char((size >> shift) & 0x7F);
    return tag + std::string(size, 'P');
}

std::string le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string bigTagsAndZerosFirst(std::string mp3)
{
    return id3Tag(2 << 20) + id3Tag(100) + std::string(1000, '\0') + mp3;
}

std::string onlyATag(std::string)
{
    return id3Tag(5000);
}

// MPEG audio in a WAVE file (format 0x55): FFmpeg's to open.
std::string inRiffWave(std::string mp3)
{
    const std::string fmt = std::string("\x55\0\x02\0", 4) + le32(44100) + le32(16000) + std::string("\x01\0\0\0", 4);
    const std::string body = "WAVEfmt " + le32(uint32_t(fmt.size())) + fmt + "data" + le32(uint32_t(mp3.size())) + mp3;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

struct OpenCase {
    const char* label;
    const char* file;                    // in tests/data
    std::string (*change)(std::string);  // of its bytes, or none
    int rate;                            // 0: left for another decoder
    int channels;
    int64_t length;                      // source frames
};

std::ostream& operator<<(std::ostream& os, const OpenCase& c)
{
    return os << c.label;
}

class Opening : public ::testing::TestWithParam<OpenCase> {
protected:
    testing_support::TempDir dir;
};

// Taken: the exact length, and every frame of it decoded. Left: the bytes
// stay with the caller, at their start, for FFmpeg.
TEST_P(Opening, TakesMpegAudioAndLeavesTheRestRewound)
{
    const OpenCase& c = GetParam();
    std::string path = dataFile(c.file);
    if (c.change) {
        path = dir.file("case");
        testing_support::writeFile(path, c.change(readFile(dataFile(c.file))));
    }
    std::unique_ptr<ByteStream> bytes = FileStream::open(path);
    ASSERT_TRUE(bytes);
    auto source = MpegSource::open(bytes);
    if (c.rate == 0) {
        EXPECT_FALSE(source) << "taken";
        ASSERT_TRUE(bytes) << "not handed back";
        EXPECT_EQ(bytes->seek(0, SEEK_CUR), 0);
        return;
    }
    ASSERT_TRUE(source) << "left";
    EXPECT_FALSE(bytes);
    EXPECT_EQ(source->sampleRate(), c.rate);
    EXPECT_EQ(source->channels(), c.channels);
    EXPECT_EQ(source->lengthFrames(), c.length);
    EXPECT_EQ(int64_t(readToEnd(*source).size() / 2), c.length * 44100 / c.rate);
}

INSTANTIATE_TEST_SUITE_P(Files, Opening, ::testing::Values(
    OpenCase{"LAME tag", "tone.mp3", nullptr, 44100, 2, 88200},
    OpenCase{"VBR with a Xing tag", "tone-vbr.mp3", nullptr, 44100, 2, 88200},
    OpenCase{"no tag: every frame", "tone-noxing.mp3", nullptr, 44100, 2, 89856},
    OpenCase{"MPEG-2 mono", "tone-22k-mono.mp3", nullptr, 22050, 1, 44100},
    OpenCase{"after an ID3v2 tag", "tone.mpga", nullptr, 44100, 2, 88200},
    OpenCase{"layer II", "tone.mp2", nullptr, 44100, 2, 88704},
    OpenCase{"layer I", "tone.mp1", nullptr, 44100, 2, 88320},
    OpenCase{"cut in half: the cut frame too", "half.mp3", nullptr, 44100, 2, 43823},
    OpenCase{"after a 2 MB tag, another and zeros", "tone.mp3", bigTagsAndZerosFirst, 44100, 2, 88200},
    OpenCase{"random bytes", "random.mp3", nullptr, 0, 0, 0},
    OpenCase{"empty", "empty.mp3", nullptr, 0, 0, 0},
    OpenCase{"no whole audio frame", "truncated.mp3", nullptr, 0, 0, 0},
    OpenCase{"only an ID3 tag", "tone.mp3", onlyATag, 0, 0, 0},
    OpenCase{"MPEG audio in RIFF/WAVE", "tone.mp3", inRiffWave, 0, 0, 0},
    OpenCase{"Ogg Vorbis", "tone.ogg", nullptr, 0, 0, 0},
    OpenCase{"ASF", "tone.wma", nullptr, 0, 0, 0},
    OpenCase{"ProTracker module", "tune.mod", nullptr, 0, 0, 0},
    OpenCase{"FastTracker module", "tune.xm", nullptr, 0, 0, 0},
    OpenCase{"text", "not-audio.ogg", nullptr, 0, 0, 0}));

// The encoder's delay is cut to the sample: the tone starts where the
// encoder's input did (one sample off leaves 0.05 of difference).
TEST(MpegSource, TrimmedToneStartsInPhase)
{
    for (const char* file : {"tone.mp3", "tone-vbr.mp3", "tone-22k-mono.mp3"}) {
        auto source = openFile(dataFile(file));
        ASSERT_TRUE(source) << file;
        const auto out = readToEnd(*source);
        ASSERT_GE(out.size(), 2u * 4410) << file;
        double error = 0;
        for (int i = 0; i < 4410; ++i) {
            const double d = out[2 * size_t(i)] - 0.5 * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
            error += d * d;
        }
        EXPECT_LT(std::sqrt(error / 4410), 0.03) << file;
    }
}

// 22050 Hz comes out at 44100 Hz with its pitch and length kept, and mono
// at full level on both sides.
TEST(MpegSource, MonoAtHalfTheRateKeepsPitchLengthAndLevel)
{
    auto source = openFile(dataFile("tone-22k-mono.mp3"));
    ASSERT_TRUE(source);
    const auto out = readToEnd(*source);
    EXPECT_EQ(out.size() / 2, 88200u);
    EXPECT_NEAR(amplitudeAt(out, 1000, 0), 0.5, 0.05);
    EXPECT_NEAR(amplitudeAt(out, 1000, 1), 0.5, 0.05);
    EXPECT_LT(amplitudeAt(out, 500, 0), 0.01) << "played at half speed";
    EXPECT_LT(amplitudeAt(out, 2000, 0), 0.01) << "played at double speed";
}

class Seeking : public ::testing::TestWithParam<const char*> {};

// A seek gives the very samples decoding from the start gives there, also
// in small VBR frames whose data lies several frames back.
TEST_P(Seeking, LandsOnTheSampleDecodingFromTheStartGives)
{
    auto source = openFile(dataFile(GetParam()));
    ASSERT_TRUE(source);
    const auto whole = readToEnd(*source);
    for (const int64_t target : {1, 1151, 20000, 44100, 66150}) {
        ASSERT_EQ(source->seek(target), target);
        std::vector<float> out(2 * 2048);
        ASSERT_EQ(source->read(out.data(), 2048), 2048) << target;
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, double(std::fabs(out[i] - whole[2 * size_t(target) + i])));
        EXPECT_LT(worst, 1e-6) << "after a seek to " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Seeking, ::testing::Values("tone-vbr.mp3", "markers.mp3", "tone.mp2", "tone.mp1"));

// Garbage in the middle of a file is passed over: no more than the frame
// it cut is lost, and the tone after it plays.
TEST(MpegSource, GarbageInTheMiddleIsPassedOver)
{
    std::string bytes = readFile(dataFile("tone.mp3"));
    std::mt19937 random(20240611);
    std::string garbage(4000, '\0');
    for (char& c : garbage)
        c = char(random());
    bytes.insert(bytes.size() / 2, garbage);
    testing_support::TempDir dir;
    testing_support::writeFile(dir.file("damaged.mp3"), bytes);

    auto source = openFile(dir.file("damaged.mp3"));
    ASSERT_TRUE(source);
    const auto out = readToEnd(*source);
    EXPECT_GE(out.size() / 2, 88200u - 1152u);
    // Half a second well after the garbage, and before the encoder's tail.
    ASSERT_GT(out.size(), 2u * 26460);
    const std::vector<float> after(out.end() - 2 * 26460, out.end() - 2 * 4410);
    EXPECT_NEAR(amplitudeAt(after, 1000), 0.5, 0.05) << "the tone after the garbage is not heard";
}

}  // namespace
