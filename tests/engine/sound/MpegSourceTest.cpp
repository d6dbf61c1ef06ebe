// MPEG audio decoded without FFmpeg: which bytes the decoder takes and which
// it leaves for FFmpeg, exact lengths with the encoder's delay and padding
// cut, at the stream's own rate, and seeks that land on the very sample. Files
// of fewer than four frames are taken whole, and near misses of them, or
// random bytes that happen to look like them, are not.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/bytes/FileStream.h"
#include "engine/sound/decode/MpegEvidence.h"
#include "engine/sound/decode/MpegSource.h"

using namespace snd;
using testing_support::amplitudeAt;
using testing_support::dataFile;
using testing_support::readFile;

namespace {

using testing_support::randomBytes;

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

// The offsets of the frames of a file without tags, one after another.
std::vector<size_t> frameOffsets(const std::string& bytes)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= bytes.size();) {
        const auto h = MpegHeader::parse(reinterpret_cast<const uint8_t*>(bytes.data() + i));
        if (!h || i + size_t(h->bytes) > bytes.size())
            break;
        at.push_back(i);
        i += size_t(h->bytes);
    }
    return at;
}

// An APEv2 tag (header, an item, footer), then an ID3v1 tag, as taggers
// leave them at the end of a file.
std::string endTagged(std::string mp)
{
    const std::string item = le32(5) + le32(0) + std::string("Title\0Blip!", 11);
    const auto frame = [&](uint32_t flags) {
        return "APETAGEX" + le32(2000) + le32(uint32_t(item.size() + 32)) + le32(1) + le32(flags)
               + std::string(8, '\0');
    };
    std::string id3v1 = "TAGBlip!";
    id3v1.resize(128, ' ');
    return mp + frame(0xA0000000u) + item + frame(0x80000000u) + id3v1;
}

// The first frame of the 44.1 kHz layer II file after a 48 kHz one.
std::string thenAnotherRate(std::string mp)
{
    const std::string other = readFile(dataFile("tone.mp2"));
    return mp + other.substr(0, frameOffsets(other).at(1));
}

// The first audio frame of an MPEG-1 layer III file, by itself.
std::string loneLayer3Frame(std::string mp3)
{
    const auto at = frameOffsets(mp3);
    return mp3.substr(at.at(1), at.at(2) - at.at(1));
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
    int64_t length;  // source frames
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
    EXPECT_EQ(int64_t(readToEnd(*source).size() / 2), c.length);
    EXPECT_EQ(source->readRate(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Opening,
    ::testing::Values(
        OpenCase{"LAME tag", "tone.mp3", nullptr, 44100, 2, 88200},
        OpenCase{"VBR with a Xing tag", "tone-vbr.mp3", nullptr, 44100, 2, 88200},
        OpenCase{"no tag: every frame", "tone-noxing.mp3", nullptr, 44100, 2, 89856},
        OpenCase{"MPEG-2 mono", "tone-22k-mono.mp3", nullptr, 22050, 1, 44100},
        OpenCase{"after an ID3v2 tag", "tone.mpga", nullptr, 44100, 2, 88200},
        OpenCase{"layer II", "tone.mp2", nullptr, 44100, 2, 88704},
        OpenCase{"layer I", "tone.mp1", nullptr, 44100, 2, 88320},
        OpenCase{"cut in half: the cut frame too", "half.mp3", nullptr, 44100, 2, 43823},
        OpenCase{"after a 2 MB tag, another and zeros", "tone.mp3", bigTagsAndZerosFirst, 44100, 2, 88200},
        OpenCase{"one layer II frame", "one-frame.mp2", nullptr, 48000, 2, 1152},
        OpenCase{"two layer III frames after an Info frame", "two-frames.mp3", nullptr, 44100, 2, 1152},
        OpenCase{"one frame after an ID3v2 tag", "one-frame.mp2", [](std::string mp) { return id3Tag(100) + mp; },
                 48000, 2, 1152},
        OpenCase{"one frame, APE and ID3v1 tags", "one-frame.mp2", endTagged, 48000, 2, 1152},
        OpenCase{"one frame and zeros", "one-frame.mp2", [](std::string mp) { return mp + std::string(3000, '\0'); },
                 48000, 2, 1152},
        // Near misses of a short file.
        OpenCase{"one frame, then random bytes", "one-frame.mp2",
                 [](std::string mp) { return mp + randomBytes(300, 1); }, 0, 0, 0},
        OpenCase{"one frame, then a byte", "one-frame.mp2", [](std::string mp) { return mp + "\x01"; }, 0, 0, 0},
        OpenCase{"one frame cut short", "one-frame.mp2", [](std::string mp) { return mp.substr(0, mp.size() - 1); }, 0,
                 0, 0},
        OpenCase{"a second header, its frame past the end", "one-frame.mp2",
                 [](std::string mp) { return mp + mp.substr(0, 300); }, 0, 0, 0},
        OpenCase{"a second frame of another rate", "one-frame.mp2", thenAnotherRate, 0, 0, 0},
        OpenCase{"one frame after other bytes", "one-frame.mp2",
                 [](std::string mp) { return std::string(100, 'x') + mp; }, 0, 0, 0},
        OpenCase{"a header, then random bytes to its end", "one-frame.mp2",
                 [](std::string mp) { return mp.substr(0, 4) + randomBytes(mp.size() - 4, 2); }, 0, 0, 0},
        OpenCase{"one layer III frame: no surer than chance", "two-frames.mp3", loneLayer3Frame, 0, 0, 0},
        OpenCase{"random bytes", "random.mp3", nullptr, 0, 0, 0}, OpenCase{"empty", "empty.mp3", nullptr, 0, 0, 0},
        OpenCase{"no whole audio frame", "truncated.mp3", nullptr, 0, 0, 0},
        OpenCase{"only an ID3 tag", "tone.mp3", onlyATag, 0, 0, 0},
        OpenCase{"MPEG audio in RIFF/WAVE", "tone.mp3", inRiffWave, 0, 0, 0},
        OpenCase{"Ogg Vorbis", "tone.ogg", nullptr, 0, 0, 0}, OpenCase{"ASF", "tone.wma", nullptr, 0, 0, 0},
        OpenCase{"ProTracker module", "tune.mod", nullptr, 0, 0, 0},
        OpenCase{"FastTracker module", "tune.xm", nullptr, 0, 0, 0},
        OpenCase{"text", "not-audio.ogg", nullptr, 0, 0, 0}));

// The encoder's delay is cut to the sample: the tone starts where the
// encoder's input did (one sample off leaves 0.05 of difference), and mono
// is at full level on both sides.
TEST(MpegSource, TrimmedToneStartsInPhase)
{
    for (const char* file : {"tone.mp3", "tone-vbr.mp3", "tone-22k-mono.mp3"}) {
        auto source = openFile(dataFile(file));
        ASSERT_TRUE(source) << file;
        const auto out = readToEnd(*source);
        const int rate = source->sampleRate();
        const int frames = rate / 10;
        ASSERT_GE(out.size(), 2u * size_t(frames)) << file;
        double error = 0;
        for (int i = 0; i < frames; ++i) {
            const double tone = 0.5 * std::sin(2 * M_PI * 1000.0 * i / rate);
            for (const int side : {0, 1}) {
                const double d = out[2 * size_t(i) + size_t(side)] - tone;
                error += d * d;
            }
        }
        EXPECT_LT(std::sqrt(error / (2 * frames)), 0.03) << file;
    }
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

struct TailCase {
    const char* file;
    bool kept;
};

std::ostream& operator<<(std::ostream& os, const TailCase& c)
{
    return os << c.file;
}

class LastFramesAfterGarbage : public ::testing::TestWithParam<TailCase> {};

// Random bytes just before the last two frames: those frames end the file,
// and are kept where their contents make them as sure as four frames in a
// row (layer I and II codes do); layer III frames, which random bytes pass for
// now and then, are not heard. The same file without them, or without the
// garbage, says what the length must be.
TEST_P(LastFramesAfterGarbage, AreKeptOnlyWhenSure)
{
    const TailCase& c = GetParam();
    const std::string file = readFile(dataFile(c.file));
    const auto frames = frameOffsets(file);
    ASSERT_GT(frames.size(), 4u);
    const size_t cut = frames[frames.size() - 2];
    testing_support::TempDir dir;
    testing_support::writeFile(dir.file("damaged"), file.substr(0, cut) + randomBytes(4000, 3) + file.substr(cut));
    testing_support::writeFile(dir.file("reference"), c.kept ? file : file.substr(0, cut));

    auto damaged = openFile(dir.file("damaged"));
    auto reference = openFile(dir.file("reference"));
    ASSERT_TRUE(damaged && reference);
    EXPECT_EQ(damaged->lengthFrames(), reference->lengthFrames());
    EXPECT_EQ(readToEnd(*damaged).size(), readToEnd(*reference).size());
}

INSTANTIATE_TEST_SUITE_P(Files, LastFramesAfterGarbage,
                         ::testing::Values(TailCase{"tone.mp2", true}, TailCase{"tone.mp1", true},
                                           TailCase{"tone.mp3", false}));

// What encoders write passes every check of a frame's contents: each frame
// of these files, alone at the end of the bytes after damage, is sure.
TEST(ShortRun, EveryEncodedLayerIAndIIFrameIsSureAlone)
{
    for (const char* name : {"tone.mp2", "tone.mp1", "one-frame.mp2"}) {
        const std::string file = readFile(dataFile(name));
        const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
        for (const size_t at : frameOffsets(file)) {
            const auto h = MpegHeader::parse(bytes + at);
            EXPECT_TRUE(shortRunIsAudio(bytes + at, size_t(h->bytes), &*h, false)) << name << " at " << at;
        }
    }
}

// Random bytes given valid headers, one or two frames of one stream that
// end just where the bytes do: never taken for audio. The headers' own
// chance is left out here, so what their contents must pass is 2^-29 or
// rarer; checks counted without being made would let some through.
TEST(ShortRun, RandomFramesThatEndWithTheBytesAreNotAudio)
{
    std::mt19937 random(11);
    int tried = 0;
    int taken = 0;
    while (tried < 50000) {
        const uint8_t head[4] = {0xFF, uint8_t(0xE0 | random()), uint8_t(random()), uint8_t(random())};
        const auto h = MpegHeader::parse(head);
        if (!h)
            continue;
        const int frames = 1 + tried++ % 2;
        std::string run;
        for (int i = 0; i < frames; ++i)
            run += std::string(reinterpret_cast<const char*>(head), 4) + randomBytes(size_t(h->bytes) - 4, random());
        const auto* p = reinterpret_cast<const uint8_t*>(run.data());
        taken += shortRunIsAudio(p, run.size(), nullptr, true) ? 1 : 0;
        taken += shortRunIsAudio(p, run.size(), &*h, false) ? 1 : 0;
    }
    EXPECT_EQ(taken, 0);
}

struct ShortCase {
    const char* file;
    int rate;
    double seconds;
};

std::ostream& operator<<(std::ostream& os, const ShortCase& c)
{
    return os << c.file;
}

class ShortFile : public ::testing::TestWithParam<ShortCase> {};

// Through the library's calls: the length of one or two frames, in bytes
// and seconds, and the tone in what plays, to its end.
TEST_P(ShortFile, OpensWithItsLengthAndPlaysTheTone)
{
    const ShortCase& c = GetParam();
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    const uint32_t h = lib.StreamCreateFile(dataFile(c.file), 0, 0, SAMPLE_FX);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), 1152 * 4);
    EXPECT_NEAR(lib.ChannelBytes2Seconds(h, lib.ChannelGetLength(h)), c.seconds, 1e-5);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    const auto heard = static_cast<ManualOutput*>(lib.output())->render(4096);
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    const size_t played = (1152 * 44100 + size_t(c.rate) - 1) / size_t(c.rate);
    // Its second half: layer II's filterbank delays the tone by 481 samples.
    const std::vector<float> tone(heard.begin() + ptrdiff_t(played), heard.begin() + 2 * ptrdiff_t(played));
    EXPECT_NEAR(amplitudeAt(tone, 1000, 0), 0.5, 0.05);
    EXPECT_NEAR(amplitudeAt(tone, 1000, 1), 0.5, 0.05);
    EXPECT_TRUE(std::all_of(heard.begin() + 2 * ptrdiff_t(played), heard.end(), [](float v) { return v == 0; }))
        << "heard after its end";
}

INSTANTIATE_TEST_SUITE_P(Files, ShortFile,
                         ::testing::Values(ShortCase{"one-frame.mp2", 48000, 0.024},
                                           ShortCase{"two-frames.mp3", 44100, 1152 / 44100.0}));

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
