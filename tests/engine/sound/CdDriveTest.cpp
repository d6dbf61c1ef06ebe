// Discs read through the drive library from a cue/bin image the test makes:
// the table of contents with its CD-Text and a data track, tracks opened by
// number and read sample for sample through the paranoia reader, what is
// never opened as a drive or as an image's data, and a disc that goes away
// while it plays.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cdio/cdio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "CdImage.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/bytes/CdDrive.h"
#include "engine/sound/decode/CdSource.h"

using namespace snd;

namespace {

using testing_support::CdTrack;

constexpr int kSectorFrames = 588;

// Three audio tracks, the second without a performer of its own and the
// third without CD-Text, then a data track.
const std::vector<CdTrack> kDisc{
    {440.0, 0.25, 75, false, "Ann Example", "First Light"},
    {1000.0, 0.5, 120, false, "", "Second Wind"},
    {660.0, 0.3, 150},
    {0.0, 0.0, 90, true},
};

class CdDrive : public ::testing::Test {
protected:
    CdDrive() : cue(testing_support::writeCdImage(dir.path().string(), kDisc, {"The Examples", "Test Disc"})) {}

    testing_support::TempDir dir;
    const std::string cue;
};

TEST_F(CdDrive, ReadsTheTableWithItsCdTextAndDataTrack)
{
    CdDiscInfo disc;
    ASSERT_TRUE(readCdDisc(cue, disc));
    EXPECT_EQ(disc.drive, cue);
    EXPECT_EQ(disc.performer, "The Examples");
    EXPECT_EQ(disc.title, "Test Disc");
    ASSERT_EQ(disc.tracks.size(), kDisc.size());
    for (size_t i = 0; i < kDisc.size(); ++i) {
        const CdTrackInfo& t = disc.tracks[i];
        EXPECT_EQ(t.number, int(i + 1));
        EXPECT_EQ(t.audio, !kDisc[i].data) << "track " << t.number;
        EXPECT_EQ(t.sectors, kDisc[i].sectors) << "track " << t.number;
        EXPECT_EQ(t.performer, kDisc[i].performer) << "track " << t.number;
        EXPECT_EQ(t.title, kDisc[i].title) << "track " << t.number;
    }
}

class EachAudioTrack : public CdDrive, public ::testing::WithParamInterface<int> {};

// Through the reader's overlapped, verified reads every sample is the one
// on the disc, from the start and after a seek into the middle of a sector.
TEST_P(EachAudioTrack, ReadsEverySampleAsWritten)
{
    const int number = GetParam();
    const CdTrack& t = kDisc[size_t(number) - 1];
    auto source = CdSource::openTrack(cue, number);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->lengthFrames(), int64_t(t.sectors) * kSectorFrames);
    const auto frames = int(source->lengthFrames());
    for (const int from : {0, frames / 2 + 17}) {
        ASSERT_EQ(source->seek(from), from);
        std::vector<float> out(size_t(frames) * 2 + 64);
        int got = 0;
        while (const int n = source->read(out.data() + size_t(got) * 2, 1000))
            got += n;
        ASSERT_EQ(got, frames - from);
        int wrong = 0;
        for (int i = 0; i < got; ++i) {
            const float expected = float(testing_support::cdSample(t, from + i)) / 32768.0f;
            wrong += out[size_t(i) * 2] != expected || out[size_t(i) * 2 + 1] != expected;
        }
        EXPECT_EQ(wrong, 0) << "frames that differ from the disc, reading track " << number << " from " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Disc, EachAudioTrack, ::testing::Values(1, 2, 3));

TEST_F(CdDrive, OpensNoTrackThatIsNotAudio)
{
    for (const int number : {0, 4, 5, 99, -1})
        EXPECT_FALSE(CdSource::openTrack(cue, number)) << "track " << number;
}

// Only a block device or an image file is handed to the drive library: a
// pipe named like an image is never opened (it would block the reader),
// nor any other device or file.
TEST_F(CdDrive, OpensOnlyDrivesAndImageFiles)
{
    const std::string pipe = dir.file("pipe.cue");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder.cue"));
    for (const std::string& device : {pipe, dir.file("folder.cue"), dir.file("disc.bin"), dir.file("none.cue"),
                                      std::string("/dev/null"), std::string("/dev/zero"), std::string("/dev")}) {
        CdIo_t* cd = openCdDrive(device);
        EXPECT_EQ(cd, nullptr) << device;
        if (cd)
            cdio_destroy(cd);
        CdDiscInfo disc;
        EXPECT_FALSE(readCdDisc(device, disc)) << device;
        EXPECT_FALSE(CdSource::openTrack(device, 1)) << device;
    }
}

// An image whose sheet names data that is no regular file: a pipe no one
// writes to (the drive library would wait on it for ever), a folder, a
// device that never ends. The image is refused before the drive library
// opens any of it.
struct ImageDataCase {
    const char* name;
    // Makes the image in folder from the test's own disc.cue and disc.bin;
    // returns the path to open.
    std::function<std::string(const std::string& folder)> make;
};

void PrintTo(const ImageDataCase& c, std::ostream* os)
{
    *os << c.name;
}

void replaceBin(const std::string& folder, const std::function<void(const std::string&)>& put)
{
    std::filesystem::remove(folder + "/disc.bin");
    put(folder + "/disc.bin");
}

void makePipe(const std::string& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

std::string prependToCue(const std::string& folder, const std::string& lines)
{
    const std::string cue = folder + "/disc.cue";
    testing_support::writeFile(cue, lines + testing_support::readFile(cue));
    return cue;
}

const ImageDataCase kImageData[] = {
    {"BinAPipe",
     [](const std::string& f) {
         replaceBin(f, makePipe);
         return f + "/disc.cue";
     }},
    {"BinAFolder",
     [](const std::string& f) {
         replaceBin(f, [](const std::string& p) { std::filesystem::create_directory(p); });
         return f + "/disc.cue";
     }},
    {"BinALinkToAnEndlessDevice",
     [](const std::string& f) {
         replaceBin(f, [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); });
         return f + "/disc.cue";
     }},
    {"CdTextFileAPipe",
     [](const std::string& f) {
         makePipe(f + "/text.cdt");
         return prependToCue(f, "CDTEXTFILE \"text.cdt\"\n");
     }},
    // The drive library reads lines of up to 4095 bytes: the rest of a
    // longer one reads as a line of its own.
    {"CdTextFileAPipeInsideALongRemark",
     [](const std::string& f) {
         makePipe(f + "/text.cdt");
         return prependToCue(f, "REM " + std::string(4091, 'x') + "CDTEXTFILE \"text.cdt\"\n");
     }},
    {"SheetsFileAPipe",
     [](const std::string& f) {
         makePipe(f + "/other.bin");
         return prependToCue(f, "FILE \"" + f + "/other.bin\" BINARY\n");
     }},
    {"TocFileAPipe",
     [](const std::string& f) {
         makePipe(f + "/audio.raw");
         testing_support::writeFile(f + "/disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"" + f + "/audio.raw\" 0\n");
         return f + "/disc.toc";
     }},
    {"TocFileAFolder",
     [](const std::string& f) {
         std::filesystem::create_directory(f + "/audio");
         testing_support::writeFile(f + "/disc.toc", "CD_DA\nTRACK AUDIO\nDATAFILE \"" + f + "/audio\"\n");
         return f + "/disc.toc";
     }},
};

class ImageDataNotAFile : public CdDrive, public ::testing::WithParamInterface<ImageDataCase> {
protected:
    // Runs call on a thread of its own. Should it wait on a pipe of the
    // folder, the pipes are opened for writing and closed until it is over,
    // each time letting it go: false then.
    bool returnsWithoutWaiting(const std::function<void()>& call)
    {
        std::future<void> done = std::async(std::launch::async, call);
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return true;
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                if (!entry.is_fifo())
                    continue;
                const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        return false;
    }
};

TEST_P(ImageDataNotAFile, IsRefusedWithoutOpeningIt)
{
    const std::string image = GetParam().make(dir.path().string());
    bool read = true;
    bool opened = true;
    EXPECT_TRUE(returnsWithoutWaiting([&] {
        CdDiscInfo disc;
        read = readCdDisc(image, disc);
        opened = CdSource::openTrack(image, 1) != nullptr;
    })) << "the reader waited on a pipe";
    EXPECT_FALSE(read) << "the disc was read";
    EXPECT_FALSE(opened) << "a track opened";
}

INSTANTIATE_TEST_SUITE_P(Images, ImageDataNotAFile, ::testing::ValuesIn(kImageData),
                         [](const auto& info) { return std::string(info.param.name); });

// A data file reached through a link is still a file.
TEST_F(CdDrive, ReadsDataReachedThroughALink)
{
    std::filesystem::rename(dir.file("disc.bin"), dir.file("stored.bin"));
    std::filesystem::create_symlink(dir.file("stored.bin"), dir.file("disc.bin"));
    CdDiscInfo disc;
    ASSERT_TRUE(readCdDisc(cue, disc));
    EXPECT_EQ(disc.tracks.size(), kDisc.size());
    EXPECT_TRUE(CdSource::openTrack(cue, 1));
}

// A disc that goes away while a track plays (here its image loses its
// data) ends the track as a failed read: after what the reader holds (it
// reads well ahead, so a minute's track), long before its end.
TEST_F(CdDrive, DiscTakenOutWhilePlayingEndsTheTrack)
{
    const int seconds = 60;
    const std::string longCue = testing_support::writeCdImage(dir.path().string(), {{440.0, 0.5, 75 * seconds}});
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    const uint32_t h = lib.CD_StreamCreate(longCue, 1, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    auto* output = static_cast<ManualOutput*>(lib.output());
    EXPECT_NEAR(testing_support::amplitudeAt(output->render(22050), 440), 0.5, 0.005);
    std::filesystem::resize_file(dir.file("disc.bin"), 0);
    const auto start = std::chrono::steady_clock::now();
    int playedMs = 500;
    while (lib.ChannelIsActive(h) == Activity::Playing && playedMs < 2 * seconds * 1000) {
        output->render(441);
        playedMs += 10;
    }
    EXPECT_EQ(lib.ChannelIsActive(h), Activity::Stopped);
    EXPECT_LT(playedMs, seconds * 1000 * 3 / 4) << "ms played of the " << seconds << " s track";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the reader kept retrying";
}

TEST_F(CdDrive, TrackOfTheConfiguredDriveByNumber)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    lib.SetConfigString(CONFIG_CD_DEVICE, cue);
    const uint32_t h = lib.CD_StreamCreate("", 2, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelGetLength(h), 120 * kSectorFrames * 4);
    EXPECT_EQ(lib.CD_StreamCreate("", 4, 0), 0u) << "the data track opened";
    lib.SetConfigString(CONFIG_CD_DEVICE, dir.file("none.cue"));
    EXPECT_EQ(lib.CD_StreamCreate("", 2, 0), 0u);
}

}  // namespace
