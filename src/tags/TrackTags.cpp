/*
 * Turns one local file into a TrackTags. ReadTrackTags opens the stream, has its format told from
 * the bytes, marks where pictures lie and only then lets readFile build the TagLib class for that
 * format. The read helpers share one Gathered. Those for ID3v1 and for generic tags fill only what
 * is still empty, so the order of the calls in readFile decides which tag wins. Text declared as
 * Latin-1 waits as raw bytes until every tag has been read; then the three fields are decoded in
 * one call, cut and trimmed.
 */
#include "TrackTags.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/itfile.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/s3mfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>
#include <taglib/xmfile.h>

#include <memory>
#include <mutex>
#include <vector>

#include "CoverImage.h"
#include "LegacyText.h"
#include "TagFile.h"
#include "TagFormat.h"

namespace tags {

namespace {

using TagLib::ByteVector;
using TagLib::String;

// TagLib says what it thinks of every odd file on stderr; bad input is
// expected here, and what a file holds is told by what is read.
class QuietDebugListener : public TagLib::DebugListener {
public:
    void printMessage(const String&) override {}
};

// TagLib has one debug listener for the whole process and keeps only a pointer to it. So the
// listener is static, which lets it outlive every parse, and call_once keeps threads that read at
// the same time from setting it twice.
void silenceTagLib()
{
    static std::once_flag once;
    static QuietDebugListener listener;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

// Frame::Header is only named by Frame and its friends.
struct FrameAccess : TagLib::ID3v2::Frame {
    using Header = TagLib::ID3v2::Frame::Header;
};

// TagLib makes an object of every frame of an ID3v2 tag, and a megabyte of
// empty frames is some seventy megabytes of them. Past kMaxFrames the frame
// is given a size reaching past any tag, which ends the tag's parse.
class FrameCap : public TagLib::ID3v2::FrameFactory {
public:
    static constexpr int kMaxFrames = 4096;

protected:
    // TagLib calls this for a frame's header before it builds the frame. The first 4096 frames go
    // on to the normal handling. An ID3v2 tag stores its size in 28 bits, so 0x0FFFFFFF is the
    // largest body there can be, and a frame of that size behind its own header must end beyond
    // it. The parser, stepping on by the frame's size, then finds itself past the tag and stops.
    bool updateFrame(FrameAccess::Header* header) const override
    {
        if (++FCount > kMaxFrames) {
            header->setFrameSize(0x0FFFFFFF);
            return false;
        }
        return FrameFactory::updateFrame(header);
    }

private:
    // Mutable because TagLib declares updateFrame const. The count is never reset, so a FrameCap
    // serves one read only.
    mutable int FCount = 0;
};

// At most max bytes, cut before a UTF-8 character that would not fit.
std::string cut(std::string text, size_t max = kMaxFieldBytes)
{
    if (text.size() <= max)
        return text;
    // The byte at the cut is the first one dropped. If it is a continuation byte (10xxxxxx), a
    // character straddles the cut, and the loop steps back to its lead byte, which then goes too.
    // With max 1024 and a three-byte character at 1022 to 1024, at moves from 1024 to 1022 and
    // 1022 bytes remain. The test for zero ends the walk on text made only of continuation bytes.
    size_t at = max;
    while (at > 0 && ((unsigned char)text[at] & 0xC0) == 0x80)
        --at;
    text.resize(at);
    return text;
}

// A string's text as UTF-8, cut; TagLib's own decoding (UTF-16 with or
// without a byte order mark, UTF-8) stands.
std::string utf8(const String& s)
{
    // Bounded before converting: a field may be megabytes.
    const String shortened = s.size() > kMaxFieldBytes ? s.substr(0, kMaxFieldBytes) : s;
    // Each character gives at least one byte of UTF-8, so the first 1024 characters hold
    // everything that the cut to 1024 bytes could keep.
    return cut(shortened.to8Bit(true));
}

// The bytes of text that TagLib decoded as Latin-1: each character is one.
std::string latin1Bytes(const String& s)
{
    // The encoding is not known yet, so only the number of bytes is bounded here. Decoding may
    // make the text longer, which is why ReadTrackTags cuts it again.
    const String shortened = s.size() > kMaxFieldBytes ? s.substr(0, kMaxFieldBytes) : s;
    return shortened.to8Bit(false);
}

// Reads the leading digits and ignores what follows, so "3/12" gives 3. Text without a leading
// number, such as "A4", gives 0, which stands for none.
int trackOfText(const std::string& text)
{
    // "3", "03", "3/12".
    int n = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // The bound on n is tested before each step, so n is at most 99999 * 10 + 9 = 999999 and
    // cannot overflow, however many digits there are. For "123456" the loop ends with n at 123456,
    // and the return line turns that into 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000; ++i)
        n = n * 10 + (text[i] - '0');
    return n < 100000 ? n : 0;
}

// Fields that may be legacy 8-bit text, kept as bytes until the whole tag
// is seen, then told together.
struct LegacyFields {
    std::string title, artist, album;
    bool any() const { return !title.empty() || !artist.empty() || !album.empty(); }
};

struct Gathered {
    TrackTags tags;
    LegacyFields legacy;  // stands where tags has no text of its own
};

// Takes the first usable picture and leaves later ones alone, so callers offer pictures in order
// of preference. One that is empty, too large or of an unknown kind changes nothing, and the next
// tag's picture still has its chance.
void takeCover(TrackTags& tags, const ByteVector& data)
{
    if (!tags.cover.empty() || data.isEmpty() || data.size() > kMaxCoverBytes)
        return;
    const std::string_view bytes(data.data(), data.size());
    // The type comes from the image's own bytes; the type that a tag declares for its picture is
    // not looked at.
    const ImageKind kind = ImageKindOf(bytes);
    if (!kind.mimeType)
        return;
    tags.cover.assign(bytes);
    tags.coverMimeType = kind.mimeType;
}

// A text frame's first value: as decoded when it says UTF-16 or UTF-8, as
// bytes to be told when it says Latin-1.
void id3v2Text(const TagLib::ID3v2::Tag& tag, const char* id, std::string& text, std::string& legacy)
{
    const TagLib::ID3v2::FrameList& frames = tag.frameListMap()[id];
    if (frames.isEmpty())
        return;
    // The frame's id does not settle its class: TagLib keeps a frame it cannot parse, an encrypted
    // one for instance, as an unknown frame, and such a frame is passed over.
    const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
    if (!frame)
        return;
    const TagLib::StringList values = frame->fieldList();
    if (values.isEmpty())
        return;
    // Fills exactly one of the two outputs. Software that wrote text in a local code page commonly
    // declared it as Latin-1, so that declaration is not taken at its word.
    if (frame->textEncoding() == String::Latin1)
        legacy = latin1Bytes(values.front());
    else
        text = utf8(values.front());
}

void readId3v2(Gathered& g, const TagLib::ID3v2::Tag* tag, CoverWanted cover)
{
    if (!tag)
        return;
    id3v2Text(*tag, "TIT2", g.tags.title, g.legacy.title);
    id3v2Text(*tag, "TPE1", g.tags.artist, g.legacy.artist);
    // The second artist frame counts only when the first gave neither text nor legacy bytes.
    // Testing just one of the two would let it displace an artist stored as Latin-1.
    if (g.tags.artist.empty() && g.legacy.artist.empty())
        id3v2Text(*tag, "TPE2", g.tags.artist, g.legacy.artist);
    id3v2Text(*tag, "TALB", g.tags.album, g.legacy.album);
    // Digits are the same bytes in ASCII, Latin-1 and UTF-8, so the track number needs no legacy
    // decoding, and whichever of the two strings was filled is parsed at once.
    std::string track, trackLegacy;
    id3v2Text(*tag, "TRCK", track, trackLegacy);
    g.tags.trackNumber = trackOfText(track.empty() ? trackLegacy : track);
    if (cover == CoverWanted::No)
        return;
    const TagLib::ID3v2::FrameList& pictures = tag->frameListMap()["APIC"];
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (const TagLib::ID3v2::Frame* frame : pictures) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture)
            continue;
        // The first picture stands until a front cover turns up, and the first front cover then
        // stays. From the types back, front, front the second is chosen. Only the chosen picture
        // is offered to takeCover; if it is refused there, no other picture of this tag is tried.
        if (!chosen || (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover
                        && chosen->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover))
            chosen = picture;
    }
    if (chosen)
        takeCover(g.tags, chosen->picture());
}

// ID3v1 fields fill only what ID3v2 left empty; they are always 8-bit.
void readId3v1(Gathered& g, const TagLib::ID3v1::Tag* tag)
{
    if (!tag)
        return;
    const auto fill = [](const std::string& text, std::string& legacy, const String& value) {
        // Bytes already taken from ID3v2 count as present too. ID3v1 holds at most 30 bytes of
        // each of these fields, so it would often replace a full title with a clipped one.
        if (text.empty() && legacy.empty())
            legacy = latin1Bytes(value);
    };
    fill(g.tags.title, g.legacy.title, tag->title());
    fill(g.tags.artist, g.legacy.artist, tag->artist());
    fill(g.tags.album, g.legacy.album, tag->album());
    if (g.tags.trackNumber == 0)
        g.tags.trackNumber = int(tag->track());
}

// Any other tag, in UTF-8 or UTF-16 by its format: fills what is empty.
void readGeneric(Gathered& g, const TagLib::Tag* tag)
{
    if (!tag)
        return;
    const auto fill = [](std::string& text, const std::string& legacy, const String& value) {
        // Legacy bytes block the fill as well: a Latin-1 title from ID3v2 is kept even if an APE
        // tag behind it has a title in UTF-8.
        if (text.empty() && legacy.empty())
            text = utf8(value);
    };
    fill(g.tags.title, g.legacy.title, tag->title());
    fill(g.tags.artist, g.legacy.artist, tag->artist());
    fill(g.tags.album, g.legacy.album, tag->album());
    // track() is unsigned, so the bound keeps the conversion to int in range. It is the same limit
    // that trackOfText sets.
    if (g.tags.trackNumber == 0 && tag->track() < 100000)
        g.tags.trackNumber = int(tag->track());
}

// A template, so that it takes both the list of a Vorbis comment and that of a FLAC file. It
// chooses as readId3v2 does: the first front cover, else the first picture.
template <class PictureList>
void takeFlacPicture(TrackTags& tags, const PictureList& pictures)
{
    const TagLib::FLAC::Picture* chosen = nullptr;
    for (const TagLib::FLAC::Picture* picture : pictures) {
        if (!chosen || (picture->type() == TagLib::FLAC::Picture::FrontCover
                        && chosen->type() != TagLib::FLAC::Picture::FrontCover))
            chosen = picture;
    }
    if (chosen)
        takeCover(tags, chosen->data());
}

void readXiph(Gathered& g, TagLib::Ogg::XiphComment* comment, CoverWanted cover)
{
    readGeneric(g, comment);
    if (comment && cover == CoverWanted::Yes)
        takeFlacPicture(g.tags, comment->pictureList());
}

void readApe(Gathered& g, const TagLib::APE::Tag* tag, CoverWanted cover)
{
    readGeneric(g, tag);
    if (!tag || cover == CoverWanted::No)
        return;
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    // TagLib stores APE keys in upper case, so this one spelling finds the item however the file
    // wrote it.
    const auto item = items.find("COVER ART (FRONT)");
    if (item == items.end())
        return;
    // A file name, a zero byte, the image.
    const ByteVector data = item->second.binaryData();
    // The first zero byte ends the name. With "a.jpg" in front it is at 5 and the image starts at
    // 6. Data without a zero byte gives no cover.
    const int zero = data.find('\0');
    if (zero >= 0)
        takeCover(g.tags, data.mid(unsigned(zero) + 1));
}

void readMp4(Gathered& g, TagLib::MP4::File& file, CoverWanted cover)
{
    readGeneric(g, file.tag());
    if (!file.tag() || cover == CoverWanted::No || !file.tag()->contains("covr"))
        return;
    const TagLib::MP4::CoverArtList art = file.tag()->item("covr").toCoverArtList();
    // MP4 artwork has no front or back marking, so the first image is the one taken.
    if (!art.isEmpty())
        takeCover(g.tags, art.front().data());
}

void readAsf(Gathered& g, TagLib::ASF::File& file, CoverWanted cover)
{
    readGeneric(g, file.tag());
    if (!file.tag() || cover == CoverWanted::No)
        return;
    const TagLib::ASF::AttributeListMap& attributes = file.tag()->attributeListMap();
    const auto pictures = attributes.find("WM/Picture");
    if (pictures == attributes.end() || pictures->second.isEmpty())
        return;
    takeCover(g.tags, pictures->second.front().toPicture().picture());
}

void readLength(Gathered& g, const TagLib::File& file)
{
    const TagLib::AudioProperties* properties = file.audioProperties();
    // A length of zero or less is not stored, so lengthMs keeps its 0 for not known.
    if (properties && properties->lengthInMilliseconds() > 0)
        g.tags.lengthMs = properties->lengthInMilliseconds();
}

void readFile(Gathered& g, TagFile& stream, TagFormat format, CoverWanted cover)
{
    using Style = TagLib::AudioProperties::ReadStyle;
    constexpr Style style = TagLib::AudioProperties::Average;
    // Declared ahead of the TagLib file objects that point to it, so it is destroyed after them.
    // Being local, it starts its count at zero for each read.
    FrameCap frames;
    switch (format) {
    case TagFormat::Mpeg: {
        TagLib::MPEG::File file(&stream, &frames, true, style);
        if (!file.isValid())
            return;
        // From the richest tag to the poorest: APE fills the gaps of ID3v2, and ID3v1 those of
        // both. A tag that the file lacks comes as null, which each helper accepts.
        readId3v2(g, file.ID3v2Tag(), cover);
        readApe(g, file.APETag(), cover);
        readId3v1(g, file.ID3v1Tag());
        readLength(g, file);
        return;
    }
    case TagFormat::Flac: {
        TagLib::FLAC::File file(&stream, &frames, true, style);
        if (!file.isValid())
            return;
        // Only the text is taken here. The cover comes from the ID3v2 tag if that has a usable
        // one, else from the file's own picture blocks.
        readXiph(g, file.xiphComment(), CoverWanted::No);
        readId3v2(g, file.ID3v2Tag(), cover);
        readId3v1(g, file.ID3v1Tag());
        if (cover == CoverWanted::Yes)
            takeFlacPicture(g.tags, file.pictureList());
        readLength(g, file);
        return;
    }
    case TagFormat::OggVorbis: {
        TagLib::Ogg::Vorbis::File file(&stream, true, style);
        if (file.isValid()) {
            readXiph(g, file.tag(), cover);
            readLength(g, file);
        }
        return;
    }
    case TagFormat::OggOpus: {
        TagLib::Ogg::Opus::File file(&stream, true, style);
        if (file.isValid()) {
            readXiph(g, file.tag(), cover);
            readLength(g, file);
        }
        return;
    }
    case TagFormat::OggFlac: {
        TagLib::Ogg::FLAC::File file(&stream, true, style);
        if (file.isValid()) {
            readXiph(g, file.tag(), cover);
            readLength(g, file);
        }
        return;
    }
    case TagFormat::Mp4: {
        TagLib::MP4::File file(&stream, true, style);
        if (file.isValid()) {
            readMp4(g, file, cover);
            readLength(g, file);
        }
        return;
    }
    case TagFormat::Ape: {
        TagLib::APE::File file(&stream, true, style);
        if (file.isValid()) {
            readApe(g, file.APETag(), cover);
            readId3v1(g, file.ID3v1Tag());
            readLength(g, file);
        }
        return;
    }
    case TagFormat::WavPack: {
        TagLib::WavPack::File file(&stream, true, style);
        if (file.isValid()) {
            readApe(g, file.APETag(), cover);
            readId3v1(g, file.ID3v1Tag());
            readLength(g, file);
        }
        return;
    }
    case TagFormat::Musepack: {
        TagLib::MPC::File file(&stream, true, style);
        if (file.isValid()) {
            readApe(g, file.APETag(), cover);
            readId3v1(g, file.ID3v1Tag());
            readLength(g, file);
        }
        return;
    }
    case TagFormat::Wav: {
        TagLib::RIFF::WAV::File file(&stream, true, style);
        if (file.isValid()) {
            // TagLib gives a tag object here even when the file has no ID3v2 tag, so its presence
            // is asked for separately. The INFO chunk then fills what is still empty.
            readId3v2(g, file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr, cover);
            readGeneric(g, file.InfoTag());
            readLength(g, file);
        }
        return;
    }
    case TagFormat::Aiff: {
        TagLib::RIFF::AIFF::File file(&stream, true, style);
        if (file.isValid()) {
            readId3v2(g, file.hasID3v2Tag() ? file.tag() : nullptr, cover);
            readLength(g, file);
        }
        return;
    }
    case TagFormat::Asf: {
        TagLib::ASF::File file(&stream, true, style);
        if (file.isValid()) {
            readAsf(g, file, cover);
            readLength(g, file);
        }
        return;
    }
    // Modules: the song name; their length is the engine's to tell.
    case TagFormat::Mod: {
        TagLib::Mod::File file(&stream, false);
        if (file.isValid())
            readGeneric(g, file.tag());
        return;
    }
    case TagFormat::S3m: {
        TagLib::S3M::File file(&stream, false);
        if (file.isValid())
            readGeneric(g, file.tag());
        return;
    }
    case TagFormat::It: {
        TagLib::IT::File file(&stream, false);
        if (file.isValid())
            readGeneric(g, file.tag());
        return;
    }
    case TagFormat::Xm: {
        TagLib::XM::File file(&stream, false);
        if (file.isValid())
            readGeneric(g, file.tag());
        return;
    }
    // ReadTrackTags returns before it gets here with None. The case stands in place of a default,
    // so a compiler that checks enum switches can point out a new format without a case.
    case TagFormat::None:
        return;
    }
}

// Blanks and zero bytes around a field are padding, not text.
std::string trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\r' || c == '\n'; };
    size_t end = text.size();
    // Runs from the end first, then from the front up to that end, so a field of nothing but
    // padding comes out empty.
    while (end > 0 && blank(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && blank(text[begin]))
        ++begin;
    return text.substr(begin, end - begin);
}

}  // namespace

TrackTags ReadTrackTags(const std::string& path, CoverWanted cover)
{
    silenceTagLib();
    Gathered g;
    try {
        TagFile stream(path);
        const TagFormat format = SniffFormat(stream);
        if (format == TagFormat::None)
            return {};
        // Must come before readFile: TagLib parses the whole tag as soon as its file object is
        // made, and TagFile has to know the picture regions by then.
        MarkPictureRegions(stream, format);
        readFile(g, stream, format, cover);
    } catch (...) {
        // TagLib on a broken file (std::bad_alloc, ...): nothing is known.
        return {};
    }
    if (g.legacy.any()) {
        // The results are matched to the fields by position, so both lists must keep the order
        // title, artist, album. All three go in together, because a short title alone says little
        // about its encoding. A field that already has proper text keeps it.
        const std::vector<std::string> decoded =
            DecodeLegacyText({g.legacy.title, g.legacy.artist, g.legacy.album});
        if (g.tags.title.empty())
            g.tags.title = cut(decoded[0]);
        if (g.tags.artist.empty())
            g.tags.artist = cut(decoded[1]);
        if (g.tags.album.empty())
            g.tags.album = cut(decoded[2]);
    }
    // Trimming comes last and only shortens, so the limit set by cut still holds.
    g.tags.title = trimmed(std::move(g.tags.title));
    g.tags.artist = trimmed(std::move(g.tags.artist));
    g.tags.album = trimmed(std::move(g.tags.album));
    if (g.tags.trackNumber < 0)
        g.tags.trackNumber = 0;
    return g.tags;
}

std::string ArtistDashTitle(const TrackTags& tags)
{
    if (tags.artist.empty() || tags.title.empty())
        return {};
    return tags.artist + " - " + tags.title;
}

}  // namespace tags
