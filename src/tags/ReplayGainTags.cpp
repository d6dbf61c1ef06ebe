/*
 * Gathers the loudness values of a sound file and works out a playback gain from them.
 * ReadReplayGainTags opens a TagFile, sniffs its format, marks the regions that may be read in
 * large blocks, and only then lets the matching TagLib class parse it. gatherFile feeds the tags
 * found to one Gathered object, which keeps the first valid value of a field, so the order of the
 * gather calls is the order of precedence. PlaybackGainDb touches no file and works on the
 * gathered values alone.
 */
#include "tags/ReplayGainTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "tags/GainText.h"
#include "tags/TagFile.h"
#include "tags/TagFormat.h"

namespace tags {

namespace {

// The values index both kKeys and FValues, so a change of order here needs the same change in
// kKeys. kFields is the count and must stay last.
enum Field { TrackGain, TrackPeak, AlbumGain, AlbumPeak, R128Track, R128Album, kFields };

constexpr std::array<std::string_view, kFields> kKeys{
    "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
    "REPLAYGAIN_ALBUM_PEAK", "R128_TRACK_GAIN",       "R128_ALBUM_GAIN",
};
// Longer than any number a tagger writes: not read at all.
constexpr unsigned kLongestValue = 64;
// R128 gains are against -23 LUFS, ReplayGain's against -18.
constexpr double kR128ToReplayGainDb = 5.0;
// Applied to R128 gains after they are shifted to the ReplayGain reference; GainDbOfText keeps the
// same limit for the others.
constexpr double kMostGainDb = 64.0;

// Changes ASCII letters only and does not depend on the locale, which is enough because the known
// keys are plain ASCII.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upper(x) == upper(y);
           });
}

// The first valid value of each field, tag after tag in the order read.
class Gathered {
public:
    explicit Gathered(bool opus) : FOpus(opus) {}

    void take(const TagLib::String& key, const TagLib::String& value)
    {
        // kKeys[0] is as long as the longest known key, 21 characters, so a longer one cannot
        // match and is refused before the cost of converting it. A longer key added to the table
        // must be measured here too.
        if (key.size() > kKeys[0].size() || value.size() > kLongestValue)
            return;
        const std::string name = key.to8Bit(true);
        // The explicit string_view picks the overload below, since a std::string would convert to
        // a TagLib::String as well.
        take(std::string_view(name), value);
    }
    void take(std::string_view key, const TagLib::String& value)
    {
        const auto at = std::find_if(kKeys.begin(), kKeys.end(), [&](std::string_view k) { return sameLetters(k, key); });
        if (at == kKeys.end() || value.size() > kLongestValue)
            return;
        const auto field = size_t(at - kKeys.begin());
        // R128 gains belong to Opus; elsewhere they are no one's.
        if (FValues[field] || (!FOpus && (field == R128Track || field == R128Album)))
            return;
        const std::string text = value.to8Bit(true);
        switch (Field(field)) {
        case TrackGain:
        case AlbumGain:
            // Text that does not parse leaves the field empty, so a later value or a later tag can
            // still fill it.
            FValues[field] = GainDbOfText(text);
            break;
        case TrackPeak:
        case AlbumPeak:
            FValues[field] = PeakOfText(text);
            break;
        case R128Track:
        case R128Album:
            // The limit holds after the shift: "15104" is 59 dB, becomes 64 and is kept, while
            // "15360" is 60 dB, becomes 65 and is dropped.
            if (const auto db = R128GainDbOfText(text); db && std::fabs(*db + kR128ToReplayGainDb) <= kMostGainDb)
                FValues[field] = *db + kR128ToReplayGainDb;
            break;
        case kFields:
            break;
        }
    }

    ReplayGainTags result() const
    {
        // An Opus file's own gains come before any REPLAYGAIN_* it carries.
        return {FValues[R128Track] ? FValues[R128Track] : FValues[TrackGain], FValues[TrackPeak],
                FValues[R128Album] ? FValues[R128Album] : FValues[AlbumGain], FValues[AlbumPeak]};
    }

private:
    const bool FOpus;
    std::array<std::optional<double>, kFields> FValues{};
};

void gatherId3v2(const TagLib::ID3v2::Tag* tag, Gathered& out)
{
    if (!tag)
        return;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
        // The list holds pointers to the base class, so the cast finds the frames that TagLib
        // parsed as user text and skips others.
        const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!text)
            continue;
        // The first field is the description itself.
        const TagLib::StringList fields = text->fieldList();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it != fields.begin())
                out.take(text->description(), *it);
    }
}

// A key may carry several values. They are offered in their stored order, and the first valid one
// stays.
void gatherXiph(const TagLib::Ogg::XiphComment* tag, Gathered& out)
{
    if (!tag)
        return;
    for (const auto& [key, values] : tag->fieldListMap())
        for (const TagLib::String& value : values)
            out.take(key, value);
}

void gatherApe(const TagLib::APE::Tag* tag, Gathered& out)
{
    if (!tag)
        return;
    for (const auto& [key, item] : tag->itemListMap()) {
        // Binary items and locators hold no number as text.
        if (item.type() != TagLib::APE::Item::Text)
            continue;
        for (const TagLib::String& value : item.values())
            out.take(key, value);
    }
}

// Freeform atoms are "----:<mean>:<name>"; iTunes's mean is the usual one,
// but the name is what says the field.
void gatherMp4(const TagLib::MP4::Tag* tag, Gathered& out)
{
    if (!tag)
        return;
    for (const auto& [key, item] : tag->itemMap()) {
        if (!key.startsWith("----:"))
            continue;
        // The prefix just checked contains a colon, so rfind finds one. From
        // "----:x:replaygain_track_gain" the part after the last colon remains, and its lower case
        // is dealt with in sameLetters.
        const int colon = key.rfind(":");
        const TagLib::String name = key.substr(unsigned(colon) + 1);
        for (const TagLib::String& value : item.toStringList())
            out.take(name, value);
    }
}

void gatherAsf(const TagLib::ASF::Tag* tag, Gathered& out)
{
    if (!tag)
        return;
    // Attributes of other types, such as numbers or raw bytes, are passed over; only Unicode text
    // goes on to the parsers.
    for (const auto& [key, attributes] : tag->attributeListMap())
        for (const TagLib::ASF::Attribute& attribute : attributes)
            if (attribute.type() == TagLib::ASF::Attribute::UnicodeType)
                out.take(key, attribute.toString());
}

// Picks the tags to read by the concrete TagLib class. Where a file can carry two kinds, the first
// one gathered wins field by field: an MPEG file with a track gain in both its ID3v2 and APE tags
// gives the ID3v2 one, yet a peak found only in the APE tag is still used. A class not listed
// gives an empty result.
ReplayGainTags gatherFile(TagLib::File* file)
{
    using namespace TagLib;
    Gathered out(dynamic_cast<Ogg::Opus::File*>(file) != nullptr);
    if (auto* mpeg = dynamic_cast<MPEG::File*>(file)) {
        gatherId3v2(mpeg->ID3v2Tag(), out);
        gatherApe(mpeg->APETag(), out);
    } else if (auto* flac = dynamic_cast<FLAC::File*>(file)) {
        gatherXiph(flac->xiphComment(), out);
        gatherId3v2(flac->ID3v2Tag(), out);
    } else if (auto* ogg = dynamic_cast<Ogg::File*>(file)) {
        // Vorbis, Opus and FLAC in Ogg all keep a Xiph comment.
        gatherXiph(dynamic_cast<Ogg::XiphComment*>(ogg->tag()), out);
    } else if (auto* mp4 = dynamic_cast<MP4::File*>(file)) {
        gatherMp4(mp4->tag(), out);
    } else if (auto* ape = dynamic_cast<APE::File*>(file)) {
        gatherApe(ape->APETag(), out);
    } else if (auto* wavpack = dynamic_cast<WavPack::File*>(file)) {
        gatherApe(wavpack->APETag(), out);
    } else if (auto* mpc = dynamic_cast<MPC::File*>(file)) {
        gatherApe(mpc->APETag(), out);
    } else if (auto* wav = dynamic_cast<RIFF::WAV::File*>(file)) {
        // Without an ID3v2 tag a null goes in, which gatherId3v2 takes as nothing to do.
        gatherId3v2(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, out);
    } else if (auto* aiff = dynamic_cast<RIFF::AIFF::File*>(file)) {
        gatherId3v2(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, out);
    } else if (auto* asf = dynamic_cast<ASF::File*>(file)) {
        gatherAsf(asf->tag(), out);
    }
    return out.result();
}

// TagLib's reader of the format the bytes hold (whatever the extension
// says), reading tags only; none for what carries no loudness tags.
std::unique_ptr<TagLib::File> openAs(TagFormat format, TagFile& stream)
{
    using namespace TagLib;
    // The false that ends the constructor calls below tells TagLib not to work out audio
    // properties, which would cost further reads from the bounded stream.
    ID3v2::FrameFactory* frames = ID3v2::FrameFactory::instance();
    switch (format) {
    case TagFormat::Mpeg:
        return std::make_unique<MPEG::File>(&stream, frames, false);
    case TagFormat::Flac:
        return std::make_unique<FLAC::File>(&stream, frames, false);
    case TagFormat::OggVorbis:
        return std::make_unique<Ogg::Vorbis::File>(&stream, false);
    case TagFormat::OggOpus:
        return std::make_unique<Ogg::Opus::File>(&stream, false);
    case TagFormat::OggFlac:
        return std::make_unique<Ogg::FLAC::File>(&stream, false);
    case TagFormat::Mp4:
        return std::make_unique<MP4::File>(&stream, false);
    case TagFormat::Ape:
        return std::make_unique<APE::File>(&stream, false);
    case TagFormat::WavPack:
        return std::make_unique<WavPack::File>(&stream, false);
    case TagFormat::Musepack:
        return std::make_unique<MPC::File>(&stream, false);
    case TagFormat::Wav:
        return std::make_unique<RIFF::WAV::File>(&stream, false);
    case TagFormat::Aiff:
        return std::make_unique<RIFF::AIFF::File>(&stream, false);
    case TagFormat::Asf:
        return std::make_unique<ASF::File>(&stream, false);
    default:
        return nullptr;  // modules, and what is no sound file
    }
}

}  // namespace

// Through the same bounded reader as the titles: a tag that claims any
// size costs at most what TagFile lets TagLib read.
ReplayGainTags ReadReplayGainTags(const std::string& path)
{
    try {
        TagFile stream(path);
        if (!stream.isOpen())
            return {};
        // Sniffing and marking come before the reader is made, because TagLib parses within its
        // constructor and the larger limits must be in place by then.
        const TagFormat format = SniffFormat(stream);
        // An ID3v2 tag that holds a picture is read whole, frames after it too.
        MarkPictureRegions(stream, format);
        stream.seek(0);
        // TagLib does not take ownership of a stream passed in. The reader is declared after the
        // stream, so it is destroyed first and never outlives what it points to.
        const std::unique_ptr<TagLib::File> file = openAs(format, stream);
        return file && file->isValid() ? gatherFile(file.get()) : ReplayGainTags{};
    } catch (const std::exception&) {
        return {};  // out of memory on sizes that lie
    }
}

double PlaybackGainDb(const ReplayGainTags& tags, bool album, double preampDb, bool clipGuard)
{
    // Which gain is used decides which peak goes with it.
    const bool albumScope = album ? (tags.albumGainDb || !tags.trackGainDb) : (!tags.trackGainDb && tags.albumGainDb);
    // When neither gain is known, the scope follows the album flag, and all it still decides is
    // which peak is preferred.
    const std::optional<double> gain = albumScope ? tags.albumGainDb : tags.trackGainDb;
    // A scope without a peak of its own borrows the other one's, so the clip guard can still work.
    const std::optional<double> peak =
        albumScope ? (tags.albumPeak ? tags.albumPeak : tags.trackPeak) : (tags.trackPeak ? tags.trackPeak : tags.albumPeak);
    // A missing gain counts as 0 dB, which leaves the preamp alone.
    double db = preampDb + gain.value_or(0.0);
    // The gain that brings a peak to full scale is -20 log10(peak): a peak of 0.5 allows about
    // +6.02 dB, a peak of 2 at most about -6.02 dB. The limit covers gain and preamp together. The
    // peak must be above 0 for the logarithm, which PeakOfText sees to for values read from tags.
    if (clipGuard && peak)
        db = std::min(db, -20.0 * std::log10(*peak));
    return db;
}

}  // namespace tags
