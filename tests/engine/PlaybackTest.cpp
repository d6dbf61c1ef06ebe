// Each local format from a real encoded file: it opens, reports its length,
// plays to its end and the end watch ends it.

#include "EngineFixture.h"

using testing_support::dataFile;

namespace {

struct FormatCase {
    const char* file;
    double lengthMs;  // what the decoder really yields
    double toleranceMs;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c)
{
    return os << c.file;
}

class Formats : public EngineTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, OpensReportsLengthAndPlaysToTheEnd)
{
    const FormatCase& c = GetParam();
    engine.Play(QString::fromUtf8(dataFile(c.file).c_str()));
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(engine.GetLength(), c.lengthMs, c.toleranceMs);

    const auto start = render(500);
    EXPECT_GT(peak(start, 0), 0.1) << "no sound from " << c.file;
    EXPECT_GT(peak(start, 1), 0.1);
    EXPECT_NEAR(engine.GetPosition(), 500, 15);

    const int endedAfter = renderUntilEnded();
    ASSERT_GT(endedAfter, 0) << c.file << " never ended";
    // The end watch stops the track 50 ms before its reported length.
    EXPECT_NEAR(500 + endedAfter, engine.GetLength() - 50, 30);
    EXPECT_EQ(engine.State, TAudioEngine::kStateEnded);
}

INSTANTIATE_TEST_SUITE_P(LocalFiles, Formats,
                         ::testing::Values(FormatCase{"tone.mp3", 2000.0, 20}, FormatCase{"tone-vbr.mp3", 2000.0, 20},
                                           FormatCase{"tone-noxing.mp3", 2037.55, 20},
                                           FormatCase{"tone-22k-mono.mp3", 2000.0, 20},
                                           FormatCase{"tone.mpga", 2000.0, 20}, FormatCase{"tone.mp2", 2011.43, 20},
                                           FormatCase{"tone.mp1", 2002.72, 20}, FormatCase{"tone.ogg", 2000.0, 20},
                                           FormatCase{"tone.wma", 1996.92, 20}, FormatCase{"tune.mod", 2560.0, 500},
                                           FormatCase{"tune.s3m", 2560.0, 500}, FormatCase{"tune.xm", 2560.0, 500},
                                           FormatCase{"tune.it", 2560.0, 500}, FormatCase{"tune.mtm", 2560.0, 500},
                                           FormatCase{"tune.umx", 2560.0, 500}));

struct WavCase {
    int bits;
    bool isFloat;
    int channels;
    int rate;
};

void PrintTo(const WavCase& c, std::ostream* os)
{
    *os << c.bits << "-bit " << (c.isFloat ? "float" : "integer") << ' ' << (c.channels == 1 ? "mono" : "stereo") << ' '
        << c.rate << " Hz";
}

class WavFormats : public EngineTest, public ::testing::WithParamInterface<WavCase> {};

// Every sample format gives the same tone at the same level and length.
TEST_P(WavFormats, DecodeToTheSameTone)
{
    const WavCase& c = GetParam();
    const std::string path =
        wav("w.wav", testing_support::sine(1000, 1.0, c.rate, c.channels, 0.5), c.rate, c.channels, c.bits, c.isFloat);
    engine.Play(QString::fromStdString(path));
    ASSERT_EQ(engine.State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(engine.GetLength(), 1000);
    const auto out = render(500);
    EXPECT_NEAR(amplitudeAt(out, 1000, 0), 0.5, 0.02);
    EXPECT_NEAR(amplitudeAt(out, 1000, 1), 0.5, 0.02);
    EXPECT_GT(renderUntilEnded(), 0);
}

INSTANTIATE_TEST_SUITE_P(SampleFormats, WavFormats,
                         ::testing::Values(WavCase{8, false, 2, 44100}, WavCase{16, false, 2, 44100},
                                           WavCase{24, false, 2, 44100}, WavCase{32, false, 2, 44100},
                                           WavCase{32, true, 2, 44100}, WavCase{16, false, 1, 44100},
                                           WavCase{16, false, 2, 48000}, WavCase{16, false, 1, 22050}));

// Bytes are the channel's own units: source rate x channels x 2.
TEST_F(EngineTest, ByteUnitsFollowTheSourceFormat)
{
    const uint32_t mono = lib.StreamCreateFile(dataFile("tone-22k-mono.mp3"), 0, 0, 0);
    ASSERT_NE(mono, 0u);
    EXPECT_EQ(lib.ChannelSeconds2Bytes(mono, 1.0f), 22050 * 2);
    EXPECT_EQ(lib.ChannelGetLength(mono), 44100 * 2);
    const uint32_t music = lib.MusicLoad(dataFile("tune.xm"), 0, 0, 0, 0);
    ASSERT_NE(music, 0u);
    EXPECT_EQ(lib.ChannelSeconds2Bytes(music, 1.0f), 44100 * 4);
    // Both file modes give a local file's size; a module has none.
    EXPECT_EQ(lib.StreamGetFilePosition(mono, snd::FILEPOS_DOWNLOAD), 8437);
    EXPECT_EQ(lib.StreamGetFilePosition(mono, snd::FILEPOS_END), 8437);
    EXPECT_LT(lib.StreamGetFilePosition(music, snd::FILEPOS_END), 0);
}

// Modules open only as music, so freeing them as a stream does nothing.
TEST_F(EngineTest, ModulesAreMusicNotStreams)
{
    EXPECT_EQ(lib.StreamCreateFile(dataFile("tune.mod"), 0, 0, 0), 0u);
    const uint32_t music = lib.MusicLoad(dataFile("tune.mod"), 0, 0, 0, 0);
    ASSERT_NE(music, 0u);
    EXPECT_FALSE(lib.StreamFree(music));
    EXPECT_TRUE(lib.MusicFree(music));
}

}  // namespace
