// ReplayGain values read from files the encoders' own tools tagged, in
// every kind of tag a player meets, and the nonsense that must not move
// the volume.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "TaggedFiles.h"
#include "TestFiles.h"
#include "tags/ReplayGainTags.h"

namespace {

using testing_support::Metadata;
using testing_support::TempDir;
using tags::ReplayGainTags;

// Shows an empty field as "none" in a failure message, so that it can be told from a gain of 0.
// The PrintTo below relies on it for its four fields.
std::ostream& operator<<(std::ostream& os, const std::optional<double>& v)
{
    return v ? os << *v : os << "none";
}

}  // namespace

namespace tags {
// GoogleTest finds PrintTo through the namespace of its argument, so this one has to stand in
// tags; elsewhere a failed comparison would print raw bytes.
void PrintTo(const ReplayGainTags& t, std::ostream* os)
{
    *os << "{track " << t.trackGainDb << " dB peak " << t.trackPeak << ", album " << t.albumGainDb << " dB peak "
        << t.albumPeak << "}";
}
}  // namespace tags

namespace {

// Writes an MP4 freeform atom as taggers do, through TagLib: ffmpeg writes
// only the QuickTime keys.
bool addMp4Freeform(const std::string& path, const char* name, const char* value)
{
    // Opens the file anew on each call, so a second item is added to what the first call saved.
    TagLib::MP4::File file(path.c_str());
    if (!file.isValid())
        return false;
    // The name goes in with its case unchanged, which lets the cases below try both lower and
    // upper case.
    file.tag()->setItem(TagLib::String("----:com.apple.iTunes:") + name, TagLib::StringList(value));
    return file.save();
}

// An APE tag at the end of an MP3, as some taggers leave one.
bool addApeItem(const std::string& path, const char* key, const char* value)
{
    TagLib::MPEG::File file(path.c_str());
    if (!file.isValid())
        return false;
    // true creates the tag when the file has none; a later call finds the one already saved and
    // adds to it.
    file.APETag(true)->addValue(key, value);
    // Writes the APE tag alone. StripNone leaves an ID3v2 tag from ffmpeg in place, which the test
    // with both tags in one file depends on, and DoNotDuplicate keeps TagLib from copying values
    // between the ID3 versions.
    return file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

// One file to make and what must be read from it. The extension in file chooses ffmpeg's output
// format. make is a plain function pointer, so the lambdas given for it cannot capture anything.
struct SourceCase {
    const char* name;
    const char* file;
    bool (*make)(const std::string& path);
    ReplayGainTags expected;
};

// Without this GoogleTest would describe the parameter by its bytes, pointers included.
void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

// At namespace scope so that the lambdas below can use it without a capture. The leading plus of
// the album gain has to be understood as well.
const Metadata kTrackAndAlbum{{"REPLAYGAIN_TRACK_GAIN", "-8.00 dB"},
                              {"REPLAYGAIN_TRACK_PEAK", "0.501"},
                              {"REPLAYGAIN_ALBUM_GAIN", "+2.50 dB"},
                              {"REPLAYGAIN_ALBUM_PEAK", "0.9"}};
// The fields run track gain, track peak, album gain, album peak; the shorter lists below leave a
// field out with {}.
const ReplayGainTags kTrackAndAlbumRead{-8.0, 0.501, 2.5, 0.9};

// GoogleTest builds a new fixture for each parameter, so cases that share the name a.mp3 still
// write to folders of their own.
class TagSources : public ::testing::TestWithParam<SourceCase> {
protected:
    TempDir dir;
};

// Makes the case's file with a real tagging tool or TagLib, then compares all four fields at once,
// so a value that turns up where none was written fails the test too.
TEST_P(TagSources, EachIsReadAsTaggedThere)
{
    const std::string path = dir.file(GetParam().file);
    // Stops here when a tool is missing or fails; otherwise that would look like tags read
    // wrongly.
    ASSERT_TRUE(GetParam().make(path)) << "could not make " << path;
    EXPECT_EQ(tags::ReadReplayGainTags(path), GetParam().expected);
}

// The last argument names each test after its case, as in
// Files/TagSources.EachIsReadAsTaggedThere/OpusR128. GoogleTest therefore needs the names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, TagSources,
    ::testing::Values(
        SourceCase{"Id3v2TxxxByFfmpeg", "a.mp3",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, kTrackAndAlbum); },
                   kTrackAndAlbumRead},
        SourceCase{"Id3v2TxxxByLame", "a.mp3",
                   [](const std::string& p) {
                       // The peak's name is in lower case and the gain's in upper case, and both
                       // must be found. No album frame is written, so the album fields stay empty.
                       return testing_support::writeLameTone(
                           p, {"TXXX=REPLAYGAIN_TRACK_GAIN=-8.00 dB", "TXXX=replaygain_track_peak=0.501"});
                   },
                   ReplayGainTags{-8.0, 0.501, {}, {}}},
        SourceCase{"VorbisComment", "a.ogg",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, kTrackAndAlbum); },
                   kTrackAndAlbumRead},
        SourceCase{"FlacCommentInLowerCase", "a.flac",
                   [](const std::string& p) {
                       // Names in lower and mixed case must match the same fields as upper case.
                       // The peaks are not written and so not expected.
                       return testing_support::writeTaggedTone(
                           p, {{"replaygain_track_gain", "-8.00 dB"}, {"Replaygain_Album_Gain", "+2.50 dB"}});
                   },
                   ReplayGainTags{-8.0, {}, 2.5, {}}},
        // -2048 is -8 dB against -23 LUFS: -3 dB against ReplayGain's -18.
        SourceCase{"OpusR128", "a.opus",
                   [](const std::string& p) {
                       // The album gain takes the same path as the track gain: 512 / 256 = 2 dB,
                       // plus 5 dB between the reference levels, is 7 dB.
                       return testing_support::writeTaggedTone(p, {{"R128_TRACK_GAIN", "-2048"}, {"R128_ALBUM_GAIN", "512"}});
                   },
                   ReplayGainTags{-3.0, {}, 7.0, {}}},
        SourceCase{"OpusR128BeforeReplayGainTags", "a.opus",
                   [](const std::string& p) {
                       // With both tags in one Opus file the R128 one wins: the answer is -8 + 5 =
                       // -3 dB, not the -1 dB of the ReplayGain tag.
                       return testing_support::writeTaggedTone(
                           p, {{"REPLAYGAIN_TRACK_GAIN", "-1.00 dB"}, {"R128_TRACK_GAIN", "-2048"}});
                   },
                   ReplayGainTags{-3.0, {}, {}, {}}},
        SourceCase{"OpusWithReplayGainTagsOnly", "a.opus",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, kTrackAndAlbum); },
                   kTrackAndAlbumRead},
        // R128 gains mean something in Opus alone.
        SourceCase{"R128OutsideOpusIgnored", "a.flac",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, {{"R128_TRACK_GAIN", "-2048"}}); },
                   ReplayGainTags{}},
        SourceCase{"Mp4Freeform", "a.m4a",
                   [](const std::string& p) {
                       // ffmpeg makes the file without gains first, as TagLib can only edit a file
                       // that exists; && stops at the first step that fails. The two names differ
                       // in case on purpose of the comparison: both have to be read.
                       return testing_support::writeTaggedTone(p, {}) &&
                              addMp4Freeform(p, "replaygain_track_gain", "-8.00 dB") &&
                              addMp4Freeform(p, "REPLAYGAIN_ALBUM_PEAK", "0.9");
                   },
                   ReplayGainTags{-8.0, {}, {}, 0.9}},
        SourceCase{"ApeInWavPack", "a.wv",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, kTrackAndAlbum); },
                   kTrackAndAlbumRead},
        SourceCase{"ApeAtTheEndOfAnMp3", "a.mp3",
                   [](const std::string& p) {
                       // No gain is passed to ffmpeg, so the value can come only from the APE tag.
                       return testing_support::writeTaggedTone(p, {}) &&
                              addApeItem(p, "Replaygain_Track_Gain", "-8.00 dB");
                   },
                   ReplayGainTags{-8.0, {}, {}, {}}},
        SourceCase{"AsfAttributeInWma", "a.wma",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, kTrackAndAlbum); },
                   kTrackAndAlbumRead},
        // FLAC named .mp3: read for what it holds.
        SourceCase{"ExtensionThatLies", "a.mp3",
                   [](const std::string& p) {
                       // ffmpeg picks the format from the extension, so the file has to be made as
                       // .flac and renamed afterwards.
                       const std::string flac = p + ".flac";
                       // rename returns nothing and throws on failure; the comma turns its success
                       // into true for the &&.
                       return testing_support::writeTaggedTone(flac, kTrackAndAlbum) &&
                              (std::filesystem::rename(flac, p), true);
                   },
                   kTrackAndAlbumRead},
        SourceCase{"Untagged", "a.flac",
                   [](const std::string& p) { return testing_support::writeTaggedTone(p, {{"TITLE", "x"}}); },
                   ReplayGainTags{}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every tag of an MP3 carries the fields, some of them absurd: each field
// is the first sane value found, whatever else the file says.
TEST(ReplayGainTags, EveryTagAtOnceGivesTheFirstSaneValue)
{
    TempDir dir;
    const std::string path = dir.file("every.mp3");
    // These go into the ID3v2 tag: one sane value, the peak, between two absurd gains. The album
    // peak is left to the APE tag.
    ASSERT_TRUE(testing_support::writeTaggedTone(
        path, {{"REPLAYGAIN_TRACK_GAIN", "nan dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}, {"REPLAYGAIN_ALBUM_GAIN", "-1000 dB"}}));
    // The APE items repeat the names with other values, so the result shows which tag each field
    // came from.
    ASSERT_TRUE(addApeItem(path, "REPLAYGAIN_TRACK_GAIN", "-6.5 dB"));
    ASSERT_TRUE(addApeItem(path, "REPLAYGAIN_TRACK_PEAK", "0.7"));
    ASSERT_TRUE(addApeItem(path, "REPLAYGAIN_ALBUM_GAIN", "inf"));
    ASSERT_TRUE(addApeItem(path, "REPLAYGAIN_ALBUM_PEAK", "-3"));
    // Track gain: nan is refused, so the APE tag's -6.5 is taken. Track peak: 0.5 is sane and
    // comes first, so 0.7 is passed over. Album gain: -1000 and inf are both refused. Album peak:
    // -3 is negative. The last two stay empty.
    EXPECT_EQ(tags::ReadReplayGainTags(path), (ReplayGainTags{-6.5, 0.5, {}, {}}));
}

// Sends bad values through real files rather than straight to the text functions, so that the
// reader is shown to drop them as well.
TEST(ReplayGainTags, AbsurdValuesAreNotTaken)
{
    TempDir dir;
    for (const char* gain : {"nan", "NaN dB", "inf dB", "-1000 dB", "+1000 dB", "1e400", "", "loud", "-8 dB louder"}) {
        const std::string path = dir.file("absurd.flac");
        // The same text serves as both gains and as the peak, and it is valid as neither. ffmpeg's
        // -y lets each round overwrite the file of the round before.
        ASSERT_TRUE(testing_support::writeTaggedTone(
            path, {{"REPLAYGAIN_TRACK_GAIN", gain}, {"REPLAYGAIN_ALBUM_GAIN", gain}, {"REPLAYGAIN_TRACK_PEAK", gain}},
            {.seconds = 0.2}));
        EXPECT_EQ(tags::ReadReplayGainTags(path), ReplayGainTags{}) << gain;
    }
    const std::string opus = dir.file("absurd.opus");
    // -32768/256 + 5 is -123 dB: not a gain anyone meant.
    ASSERT_TRUE(testing_support::writeTaggedTone(opus, {{"R128_TRACK_GAIN", "-32768"}, {"R128_ALBUM_GAIN", "99999"}}));
    // -32768 still fits a signed 16-bit number, so it has to be refused for its size in dB; 99999
    // does not fit at all.
    EXPECT_EQ(tags::ReadReplayGainTags(opus), ReplayGainTags{});
}

// What is no sound file, or no longer one, reads as untagged.
TEST(ReplayGainTags, WhatCannotBeReadIsUntagged)
{
    // Each case must give an empty result and not throw, since an exception would fail the test.
    TempDir dir;
    EXPECT_EQ(tags::ReadReplayGainTags(dir.file("missing.mp3")), ReplayGainTags{});
    // A folder exists but is no file to read.
    EXPECT_EQ(tags::ReadReplayGainTags(dir.path().string()), ReplayGainTags{});
    testing_support::writeFile(dir.file("empty.flac"), "");
    EXPECT_EQ(tags::ReadReplayGainTags(dir.file("empty.flac")), ReplayGainTags{});
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    testing_support::writeFile(dir.file("noise.mp3"), testing_support::randomBytes(100000, 7));
    EXPECT_EQ(tags::ReadReplayGainTags(dir.file("noise.mp3")), ReplayGainTags{});
    // An ID3v2 header that claims 256 MB, then a few bytes.
    std::string lying = std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + "TXXX" + std::string(200, '\x7f');
    // Each of the four size bytes carries seven bits, 2^28 - 1 in all, while the file has 10 + 4 +
    // 200 = 214 bytes. A reader that believed the size would run far past the end.
    testing_support::writeFile(dir.file("lying.mp3"), lying);
    EXPECT_EQ(tags::ReadReplayGainTags(dir.file("lying.mp3")), ReplayGainTags{});
}

// A cover of some megabytes ahead of the gain in an ID3v2 tag: the tag is
// read whole, the gain after the picture too.
TEST(ReplayGainTags, GainAfterALargePictureIsRead)
{
    TempDir dir;
    const std::string path = dir.file("cover.mp3");
    ASSERT_TRUE(testing_support::writeTaggedTone(path, {}));
    {
        // The block ends the life of this TagLib file, and so closes it, before the reader opens
        // the same path.
        TagLib::MPEG::File file(path.c_str());
        // Not deleted here: addFrame hands the frame over to the tag, which frees it.
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setMimeType("image/jpeg");
        // 6 << 20 is 6291456 bytes. They are no real JPEG, as just their length matters here.
        picture->setPicture(TagLib::ByteVector(6u << 20, 'p'));
        // The picture is added before the gain so that the gain lies behind it; the other order
        // would not test a long read.
        file.ID3v2Tag(true)->addFrame(picture);
        file.ID3v2Tag()->addFrame(
            new TagLib::ID3v2::UserTextIdentificationFrame("REPLAYGAIN_TRACK_GAIN", {"-8.00 dB"}));
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    EXPECT_EQ(tags::ReadReplayGainTags(path), (ReplayGainTags{-8.0, {}, {}, {}}));
}

// One choice of playback gain: the tags, whether album mode is on, the preamp, whether the peak
// limits the result, and the dB that must come out. No file is involved, so the tags are given
// directly.
struct GainCase {
    const char* name;
    ReplayGainTags tags;
    bool album;
    double preampDb;
    bool clipGuard;
    double expectedDb;
};

void PrintTo(const GainCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds nothing itself; it exists to carry the parameter.
class PlaybackGain : public ::testing::TestWithParam<GainCase> {};

// The gain of the chosen mode, or the other one when it is missing, plus the preamp: -8 + 3 = -5.
// With the guard on, a known peak caps the sum. A peak of 0.5 allows 6.02 dB, so a track gain of 4
// stands, while a preamp of 15 comes down to 6.02. With no peak at all the guard has nothing to go
// by and 15 stays.
TEST_P(PlaybackGain, FollowsModePreampAndPeak)
{
    const GainCase& c = GetParam();
    // The caps come out of a logarithm, so the comparison leaves room for rounding.
    EXPECT_NEAR(tags::PlaybackGainDb(c.tags, c.album, c.preampDb, c.clipGuard), c.expectedDb, 1e-9);
}

// 20 log10(1 / 0.9) = 0.915 dB: the most a peak of 0.9 allows.
INSTANTIATE_TEST_SUITE_P(
    Choices, PlaybackGain,
    ::testing::Values(GainCase{"TrackModeTrackGain", {-8.0, {}, 2.0, {}}, false, 0, true, -8.0},
                      GainCase{"AlbumModeAlbumGain", {-8.0, {}, 2.0, {}}, true, 0, true, 2.0},
                      GainCase{"TrackModeFallsBackOnAlbum", {{}, {}, 2.0, {}}, false, 0, true, 2.0},
                      GainCase{"AlbumModeFallsBackOnTrack", {-8.0, {}, {}, {}}, true, 0, true, -8.0},
                      GainCase{"UntaggedPlaysAtThePreamp", {}, false, 6, true, 6.0},
                      GainCase{"PreampAdds", {-8.0, {}, {}, {}}, false, 3, true, -5.0},
                      GainCase{"ClipGuardHoldsPeakToFullScale", {10.0, 0.9, {}, {}}, false, 0, true,
                               -20.0 * std::log10(0.9)},
                      GainCase{"ClipGuardOffLetsItClip", {10.0, 0.9, {}, {}}, false, 0, false, 10.0},
                      GainCase{"ClipGuardHoldsThePreampToo", {}, false, 15, true, 15.0},
                      GainCase{"ClipGuardHoldsThePreampByAPeak", {{}, 0.5, {}, {}}, false, 15, true,
                               -20.0 * std::log10(0.5)},
                      GainCase{"ClipGuardLeavesQuietGainAlone", {-8.0, 0.9, {}, {}}, false, 0, true, -8.0},
                      GainCase{"AlbumModeUsesTheAlbumPeak", {4.0, 0.5, 4.0, 0.9}, true, 0, true,
                               -20.0 * std::log10(0.9)},
                      GainCase{"TrackModeUsesTheTrackPeak", {4.0, 0.5, 4.0, 0.9}, false, 0, true, 4.0},
                      GainCase{"MissingPeakTakesTheOther", {4.0, {}, 4.0, 0.9}, false, 0, true,
                               -20.0 * std::log10(0.9)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
