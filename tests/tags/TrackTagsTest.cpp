// Tags of real files, as the tools people tag with write them, and files
// whose tags lie.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "TestFiles.h"
#include "tags/LegacyText.h"
#include "tags/TrackTags.h"

namespace {

using testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;
using tags::ReadTrackTags;
using tags::TrackTags;

// "夜に駆ける" in CP932 and in UTF-8.
const std::string kSjisTitle = "\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9";
const std::string kTitle = "\xE5\xA4\x9C\xE3\x81\xAB\xE9\xA7\x86\xE3\x81\x91\xE3\x82\x8B";

// Throws the command's output away and expects exit status 0. ASSERT_EQ returns from this function
// alone, so after a failure the caller still goes on to its next command.
void run(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// With -nostdin and -y ffmpeg has nothing to wait for: it reads no keys and overwrites without
// asking.
std::string ffmpeg(const std::string& args)
{
    return "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
}

// An ID3v1 block: title, artist and album as raw bytes, track n.
std::string id3v1(const std::string& title, const std::string& artist, const std::string& album, int track)
{
    std::string tag = "TAG";
    // Each field fills exactly 30 bytes, cut or padded with zeros, so "Alb" gets 27 of them. The
    // min keeps the unsigned subtraction from wrapping when a field is longer.
    for (const std::string* field : {&title, &artist, &album})
        tag += field->substr(0, 30) + std::string(30 - std::min<size_t>(30, field->size()), '\0');
    // The zero before the track number marks the ID3v1.1 layout, and 255 means no genre. The block
    // comes to 3 + 90 + 4 + 28 + 3 = 128 bytes, the fixed size of ID3v1.
    tag += "2001" + std::string(28, '\0') + '\0' + char(track) + char(255);
    return tag;
}

// One folder of tagged files for the whole suite: ffmpeg takes a while.
class TrackTagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to come first, since file() goes through dir. The tone and the picture are made next
        // because later commands read them.
        dir = std::make_unique<TempDir>();
        const std::string wav = file("tone.wav");
        // Two seconds, which the format test checks as 2000 ms.
        run(ffmpeg("-f lavfi -i sine=f=440:d=2 " + wav));
        run(ffmpeg("-f lavfi -i color=c=red:s=32x32:d=1 -frames:v 1 " + file("cover.png")));
        const std::string meta =
            " -metadata title=\"" + kTitle + "\" -metadata artist=Ärzte -metadata album=Alb -metadata track=3/9 ";
        // The ID3v1 block is turned off, so the fields can only come from the ID3v2 tag.
        run(ffmpeg("-i " + wav + meta + "-id3v2_version 3 -write_id3v1 0 " + file("v23.mp3")));
        run(ffmpeg("-i " + wav + meta + "-id3v2_version 4 " + file("v24.mp3")));
        run("lame --quiet --id3v2-only --id3v2-utf16 --tt '" + kTitle + "' --ta Ärzte --tl Alb --tn 3/9 " + wav + " "
            + file("utf16.mp3"));
        run(ffmpeg("-i " + wav + meta + file("tone.ogg")));
        run(ffmpeg("-i " + wav + meta + file("tone.flac")));
        run(ffmpeg("-i " + wav + meta + "-c:a libopus " + file("tone.opus")));
        run(ffmpeg("-i " + wav + meta + "-c:a aac " + file("tone.m4a")));
        run(ffmpeg("-i " + wav + meta + "-c:a wavpack " + file("tone.wv")));
        // ID3v1 alone, as old Japanese taggers wrote it, and as European ones did.
        const std::string plain = file("plain.mp3");
        // Written without a tag of either kind, so whatever a test puts before or after these
        // bytes is the only tag in the file.
        run(ffmpeg("-i " + wav + " -id3v2_version 0 -write_id3v1 0 " + plain));
        // ID3v1 is looked for in the last 128 bytes of a file, hence the block goes after the
        // audio.
        writeFile(file("sjis.mp3"), readFile(plain) + id3v1(kSjisTitle, "\x83\x8A\x83\x93", "Alb", 5));
        writeFile(file("latin1.mp3"), readFile(plain) + id3v1("Caf\xE9 del Mar", "Bj\xF6rk", "Alb", 2));
        // The picture stream is copied, not encoded again, so that the cover test can compare it
        // with cover.png byte for byte.
        for (const char* ext : {"mp3", "flac", "m4a"}) {
            run(ffmpeg("-i " + wav + " -i " + file("cover.png") + " -map 0 -map 1 -c:v copy "
                       + "-disposition:v attached_pic -metadata title=T -metadata artist=A "
                       + (std::string(ext) == "m4a" ? "-c:a aac " : "") + file(std::string("cover.") + ext)));
        }
    }
    static void TearDownTestSuite() { dir.reset(); }
    static std::string file(const std::string& name) { return dir->file(name); }

    // Static because the suite's set-up is. The tests share the folder and add files of their own
    // to it, so a new test needs file names that no other uses.
    static std::unique_ptr<TempDir> dir;
};

std::unique_ptr<TempDir> TrackTagsTest::dir;

struct FormatCase {
    const char* file;
    const char* title;  // null: kTitle
    const char* artist;
    const char* album;
    int track;
};

// Every row but the two built with id3v1() carries the same metadata, so the formats are held to
// one answer. "3/9" has to come out as track 3, without the total.
TEST_F(TrackTagsTest, EachFormatGivesItsFields)
{
    const FormatCase cases[] = {
        {"v23.mp3", nullptr, "Ärzte", "Alb", 3},  // UTF-16 frames
        {"v24.mp3", nullptr, "Ärzte", "Alb", 3},
        {"utf16.mp3", nullptr, "Ärzte", "Alb", 3},
        {"sjis.mp3", nullptr, "リン", "Alb", 5},
        {"latin1.mp3", "Café del Mar", "Björk", "Alb", 2},
        {"tone.ogg", nullptr, "Ärzte", "Alb", 3},
        {"tone.flac", nullptr, "Ärzte", "Alb", 3},
        {"tone.opus", nullptr, "Ärzte", "Alb", 3},
        {"tone.m4a", nullptr, "Ärzte", "Alb", 3},
        {"tone.wv", nullptr, "Ärzte", "Alb", 3},  // APE
    };
    for (const FormatCase& c : cases) {
        const TrackTags t = ReadTrackTags(file(c.file));
        // The null check must stay in front: making a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(t.title, c.title ? c.title : kTitle) << c.file;
        EXPECT_EQ(t.artist, c.artist) << c.file;
        EXPECT_EQ(t.album, c.album) << c.file;
        EXPECT_EQ(t.trackNumber, c.track) << c.file;
        // Encoders fill up whole frames, about 26 ms each for MP3 at 44.1 kHz, so the length is
        // allowed to be a little off.
        EXPECT_NEAR(double(t.lengthMs), 2000.0, 80.0) << c.file;
        EXPECT_TRUE(t.cover.empty()) << c.file;
    }
}

TEST_F(TrackTagsTest, ModulesGiveTheirSongNames)
{
    // The expected title is built from the extension: "s3m" gives "Quavix S3M tune", as toupper
    // leaves the digit alone.
    for (const char* name : {"mod", "s3m", "it", "xm"}) {
        const TrackTags t = ReadTrackTags(testing_support::dataFile(std::string("tune.") + name));
        std::string upper = name;
        for (char& ch : upper)
            ch = char(std::toupper(ch));
        EXPECT_EQ(t.title, "Quavix " + upper + " tune") << name;
    }
}

TEST_F(TrackTagsTest, CoversOnlyWhenAskedAndAsTheirBytesSay)
{
    const std::string png = readFile(file("cover.png"));
    for (const char* name : {"cover.mp3", "cover.flac", "cover.m4a"}) {
        // The same file is read twice: by default the cover stays empty although the file has one.
        EXPECT_TRUE(ReadTrackTags(file(name)).cover.empty()) << name;
        const TrackTags t = ReadTrackTags(file(name), tags::CoverWanted::Yes);
        EXPECT_EQ(t.cover, png) << name;
        EXPECT_EQ(t.coverMimeType, "image/png") << name;
        EXPECT_EQ(t.title, "T") << name;
        EXPECT_EQ(t.artist, "A") << name;
    }
}

TEST_F(TrackTagsTest, AnExtensionThatLiesIsNotBelieved)
{
    // FLAC data under an MP3 name: the artist is found only if the content decides the format.
    const std::string lying = file("really-flac.mp3");
    writeFile(lying, readFile(file("tone.flac")));
    EXPECT_EQ(ReadTrackTags(lying).artist, "Ärzte");
}

TEST_F(TrackTagsTest, WhatIsNoFileGivesNothingAndNeverWaits)
{
    EXPECT_EQ(ReadTrackTags(file("missing.mp3")), TrackTags());
    EXPECT_EQ(ReadTrackTags(dir->path().string()), TrackTags());
    const std::string fifo = file("fifo.mp3");
    // Asserted, because without the FIFO the next check would pass just like the one for a missing
    // file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadTrackTags(fifo), TrackTags());  // no writer: opening would wait for ever
    writeFile(file("noise.mp3"), testing_support::randomBytes(100000, 7));
    // Only the title is checked, so a length made out of the noise would not fail here.
    EXPECT_TRUE(ReadTrackTags(file("noise.mp3")).title.empty());
}

// ID3v2 tags built by hand: sizes that lie, a huge picture, a million frames.
std::string syncsafe(uint32_t n)
{
    // Seven bits go into each byte and the top bit stays clear: 300 becomes 0, 0, 2, 44, as 2 *
    // 128 + 44. Bits above the 28th are lost, so 0x0FFFFFFF is the largest size this can write.
    return {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
}
std::string frame(const std::string& id, const std::string& body)
{
    // In ID3v2.3 a frame's size is a plain big-endian number, unlike the tag's own size, which is
    // syncsafe. Two flag bytes follow it.
    const uint32_t n = uint32_t(body.size());
    return id + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + std::string(2, '\0') + body;
}
// Zero for claimed means the true size, so this helper can't build a tag with frames that claims
// to be empty.
std::string tag23(const std::string& frames, uint32_t claimed = 0)
{
    return "ID3\x03" + std::string(2, '\0') + syncsafe(claimed ? claimed : uint32_t(frames.size())) + frames;
}

TEST_F(TrackTagsTest, AbsurdTagsCostLittleAndKeepTheTitle)
{
    const std::string audio = readFile(file("plain.mp3"));
    // The leading zero byte says that the text is Latin-1.
    const std::string title = frame("TIT2", std::string(1, '\0') + "Title");
    // The length 13 is spelled out because the literal holds zero bytes: encoding, MIME type with
    // its end, picture type 3 for the front cover, and an empty description. 100 MiB of filler
    // follow the PNG signature.
    const std::string hugePicture =
        frame("APIC", std::string("\0image/png\0\x03\0", 13) + "\x89PNG\r\n\x1A\n" + std::string(100u << 20, 'x'));
    std::string empties;
    empties.reserve(11000000);
    for (int i = 0; i < 1000000; ++i)
        empties += frame("TXXX", std::string("\0a", 2));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The third tag claims 268,435,455 bytes, far more than the file holds. The last one opens
    // with a title whose UTF-16 has half a surrogate pair followed by a plain T, then has a good
    // title.
    const Case cases[] = {
        {"picture.mp3", tag23(title + hugePicture) + audio},
        {"frames.mp3", tag23(title + empties) + audio},
        {"claims.mp3", tag23(title, 0x0FFFFFFF) + audio},
        {"broken-utf16.mp3", tag23(frame("TIT2", std::string("\x01\xFF\xFE\x00\xD8T\0", 7)) + title) + audio},
    };
    for (const Case& c : cases) {
        writeFile(file(c.name), c.bytes);
        const TrackTags t = ReadTrackTags(file(c.name), tags::CoverWanted::Yes);
        EXPECT_LE(t.cover.size(), tags::kMaxCoverBytes) << c.name;
        EXPECT_LE(t.title.size(), tags::kMaxFieldBytes) << c.name;
        EXPECT_TRUE(tags::IsUtf8(t.title)) << c.name;
        // Which of its two titles wins is left open for this file; it must only be short enough
        // and valid UTF-8.
        if (std::string(c.name) != "broken-utf16.mp3") {
            EXPECT_EQ(t.title, "Title") << c.name;
        }
        // Removed at once, since the picture file alone takes over 100 MB.
        std::remove(file(c.name).c_str());
    }
}

TEST(LegacyText, TellsTheEncodingOfTheWholeTag)
{
    using tags::DecodeLegacyText;
    // The ASCII field gives no hint of the encoding, so the other field has to settle it.
    EXPECT_EQ(DecodeLegacyText({kSjisTitle, "YOASOBI"}), (std::vector<std::string>{kTitle, "YOASOBI"}));
    // In CP932 the byte E9 opens a two-byte character, but here it ends the field, so that reading
    // fails.
    EXPECT_EQ(DecodeLegacyText({"Caf\xE9", "na\xEFve"}), (std::vector<std::string>{"Café", "naïve"}));
    // Windows-1251 bytes, where CF is П and F0 is р.
    EXPECT_EQ(DecodeLegacyText({"\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"}), (std::vector<std::string>{"Привет мир"}));
    EXPECT_EQ(DecodeLegacyText({kTitle}), (std::vector<std::string>{kTitle}));  // UTF-8 stays
    // These two bytes are control codes in Latin-1 and printable only in Windows-1252.
    EXPECT_EQ(DecodeLegacyText({"\x80\x99"}), (std::vector<std::string>{"€™"}));
}

}  // namespace
