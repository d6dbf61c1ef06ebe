#include "engine/sound/decode/MpegSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include <mpg123.h>

#include "engine/sound/decode/MpegEvidence.h"

namespace snd {

namespace {

constexpr int kMaxTags = 8;                     // ID3v2 tags one after another
constexpr int64_t kMaxZeroPadding = 64 * 1024;  // zeros a tagger left after its tag
constexpr int kChunk = 4096;                    // room for the samples of one frame
constexpr int64_t kDecoderDelay = 529;          // the layer 3 synthesis delay an Info tag leaves out
constexpr int kMinRate = 8000;
// Frames decoded before a seek target and dropped, to refill the bit
// reservoir: small VBR frames take their data from far back.
constexpr int kPreFrames = 16;
constexpr int kIndexStep = 16;  // frames between entries of the seek index
// The length scan of a local file stops here and estimates the rest, so
// that no file, however long, holds the opening thread for long.
constexpr auto kScanTime = std::chrono::milliseconds(60);

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What a Xing or Info frame says: the frame count, and from a LAME tag the
// encoder's delay and padding; -1 where it says nothing.
struct InfoTag {
    bool present = false;  // the first frame is such a frame, not audio
    int64_t frames = -1;
    int delay = -1;
    int padding = -1;
};

InfoTag readInfoTag(const uint8_t* frame, const MpegHeader& h)
{
    InfoTag tag;
    const int size = h.bytes;
    int at = infoTagOffset(frame, h);
    if (at < 0)
        return tag;
    tag.present = true;
    const uint32_t flags = bigEndian32(frame + at + 4);
    at += 8;
    if (flags & 1) {
        if (size - at < 4)
            return tag;
        tag.frames = bigEndian32(frame + at);
        at += 4;
    }
    at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (size - at < 24)
        return tag;
    const uint8_t* lame = frame + at;
    if (std::memcmp(lame, "LAME", 4) == 0 || std::memcmp(lame, "Lavf", 4) == 0 || std::memcmp(lame, "Lavc", 4) == 0) {
        const uint32_t v = uint32_t(lame[21]) << 16 | uint32_t(lame[22]) << 8 | lame[23];
        tag.delay = int(v >> 12);
        tag.padding = int(v & 0xFFF);
    }
    return tag;
}

// Reads the bytes from where they stand, no more than asked for: over the
// network each one is a wait.
class ProbeReader {
public:
    ProbeReader(ByteStream& bytes, int64_t at) : FBytes(bytes), FAt(at) {}

    bool ensure(size_t n)
    {
        while (FData.size() < n) {
            const size_t had = FData.size();
            FData.resize(n);
            const int got = FBytes.read(FData.data() + had, int(n - had));
            FData.resize(had + size_t(std::max(got, 0)));
            FFailed = FFailed || got < 0;
            if (got <= 0)
                return false;
        }
        return true;
    }
    // A read failed (the bytes stopped coming), as against a plain end.
    bool failed() const { return FFailed; }
    // Drops what was read and goes on at `to`; a download that does not
    // hold it yet is read up to it instead.
    bool moveTo(int64_t to)
    {
        const int64_t at = FAt + int64_t(FData.size());
        FData.clear();
        FAt = to;
        if (to == at || FBytes.seek(to, SEEK_SET) == to)
            return true;
        if (!FBytes.streamed() || to < at)
            return false;
        uint8_t scratch[4096];
        for (int64_t left = to - at; left > 0;) {
            const int got = FBytes.read(scratch, int(std::min<int64_t>(left, sizeof scratch)));
            if (got <= 0)
                return false;
            left -= got;
        }
        return true;
    }
    const uint8_t* data() const { return FData.data(); }
    size_t size() const { return FData.size(); }
    int64_t offset() const { return FAt; }

private:
    ByteStream& FBytes;
    int64_t FAt;
    std::vector<uint8_t> FData;  // the bytes from FAt on
    bool FFailed = false;
};

void initLibrary()
{
#if MPG123_API_VERSION < 46
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
#endif
}

}  // namespace

struct MpegSource::Layout {
    int64_t start = 0;  // offset of the first frame
    MpegHeader first;
    InfoTag info;
    bool whole = false;  // fewer than MpegFrames::kChain frames, and all there is
};

namespace {

// True when the frames from `begin` to `end` of what the probe read are
// followed by nothing but zeros and end tags, and are surely audio. Where
// the bytes do not say their size, only their very end counts: a live
// stream is never read ahead for it.
bool wholeShortRun(ProbeReader& probe, ByteStream& bytes, size_t begin, size_t end)
{
    size_t wanted = end + 1;
    if (bytes.size() >= 0) {
        const int64_t left = bytes.size() - probe.offset() - int64_t(end);
        if (left < 0 || left > MpegFrames::kMaxTail)
            return false;
        wanted = end + size_t(left);
    }
    probe.ensure(wanted);
    if (probe.failed() || probe.size() < end || (bytes.size() < 0 && probe.size() >= wanted))
        return false;
    return onlyEndTags(probe.data() + end, probe.size() - end)
           && shortRunIsAudio(probe.data() + begin, end - begin, nullptr, true);
}

// MPEG audio only when it starts right after any ID3v2 tags (and the zeros
// some taggers leave) with consecutive frames of one stream, each where the
// one before ends: kChain of them, or fewer that make the whole file. Anything
// less sure is left to FFmpeg.
std::optional<MpegSource::Layout> findAudio(ByteStream& bytes)
{
    if (bytes.seek(0, SEEK_SET) != 0)
        return std::nullopt;
    ProbeReader probe(bytes, 0);
    int tags = 0;
    for (;; ++tags) {
        if (!probe.ensure(10))
            return std::nullopt;
        const int64_t tag = id3v2Size(probe.data());
        if (tag == 0)
            break;
        if (tag < 0 || tags == kMaxTags || !probe.moveTo(probe.offset() + tag))
            return std::nullopt;
    }
    size_t at = 0;
    while (tags > 0 && at < size_t(kMaxZeroPadding)) {
        if (at == probe.size())
            probe.ensure(at + 256);  // fewer at the end of the bytes
        if (at == probe.size() || probe.data()[at] != 0)
            break;
        ++at;
    }

    MpegSource::Layout layout;
    layout.start = probe.offset() + int64_t(at);
    const size_t begin = at;
    int frames = 0;
    for (; frames < MpegFrames::kChain; ++frames) {
        if (!probe.ensure(at + 4))
            break;
        const auto h = MpegHeader::parse(probe.data() + at);
        if (!h || (frames > 0 && !h->sameStream(layout.first)))
            break;
        if (frames == 0)
            layout.first = *h;
        at += size_t(h->bytes);
    }
    if (frames < MpegFrames::kChain) {
        if (frames == 0 || !wholeShortRun(probe, bytes, begin, at))
            return std::nullopt;
        layout.whole = true;
    }
    layout.info = readInfoTag(probe.data() + (layout.start - probe.offset()), layout.first);
    if (bytes.seek(layout.start, SEEK_SET) != layout.start)
        return std::nullopt;
    return layout;
}

}  // namespace

void MpegSource::HandleFree::operator()(mpg123_handle_struct* handle) const
{
    mpg123_delete(handle);
}

MpegSource::MpegSource(ByteStream& bytes) : FFrames(std::make_unique<MpegFrames>(bytes)) {}

MpegSource::~MpegSource() = default;

std::unique_ptr<MpegSource> MpegSource::open(std::unique_ptr<ByteStream>& bytes)
{
    if (!bytes)
        return nullptr;
    std::unique_ptr<MpegSource> source;
    if (const auto layout = findAudio(*bytes)) {
        source.reset(new MpegSource(*bytes));
        if (!source->init(*bytes, *layout))
            source.reset();
    }
    if (!source) {
        bytes->seek(0, SEEK_SET);
        return nullptr;
    }
    source->FBytes = std::move(bytes);
    return source;
}

bool MpegSource::init(ByteStream& bytes, const Layout& layout)
{
    initLibrary();
    FHandle.reset(mpg123_new(nullptr, nullptr));
    mpg123_handle* mh = FHandle.get();
    if (!mh)
        return false;
    const bool streamed = bytes.streamed();
    const int64_t size = bytes.size();
    FSeekable = size >= 0;
    FFrameSamples = layout.first.samples;

    // Trimming is done here, by sample position, as FFmpeg does it; mpg123
    // gives every decoded sample. Nothing is printed, nothing resampled (the
    // channel converts the rate).
    // Whole frames are fed, so the decoder need not read ahead to trust
    // one, and the Info frame is ours to read.
    mpg123_param(mh, MPG123_VERBOSE, 0, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(mh) != MPG123_OK)
        return false;

    // The encoder's delay and padding, where a LAME tag records them.
    const InfoTag& info = layout.info;
    if (info.delay >= 0)
        FSkip = info.delay + kDecoderDelay;
    if (info.frames > 0 && info.padding >= 0) {
        const int64_t end = info.frames * layout.first.samples;
        if (end - info.padding + kDecoderDelay < end) {
            FPadFrom = end - info.padding + kDecoderDelay;
            FPadTo = end;
        }
    }

    // The Info frame holds no sound.
    const int64_t firstAudio = layout.start + (info.present ? layout.first.bytes : 0);
    FIndex.push_back({firstAudio, 0});
    if (!streamed && size >= 0) {
        scan(bytes, size, firstAudio, info.frames);
    } else if (size >= 0 && info.frames > 0) {
        // As FFmpeg reports it over the network: the tag's frames, delay
        // and padding included.
        FLength = info.frames * layout.first.samples;
    }
    if (FLength < 0 && size >= 0 && layout.first.bitrate > 0)
        FLength = (size - layout.start) * 8 * layout.first.rate / layout.first.bitrate;

    // A short file was read to its end already.
    if (!FFrames->start(firstAudio) || (streamed && !layout.whole && !FFrames->chainAhead()))
        return false;
    FRaw = 0;
    FDropUntil = FSkip;
    // Something that opens but never yields a sample is no audio file; nor
    // is a stream whose bytes stopped coming before the first ones decoded.
    return haveDecoded() && !FFrames->failed() && FRate == layout.first.rate;
}

// Walks every frame once, without decoding: the exact length, the seek
// index, and where the audio ends (what lies after it is never read again).
// A file too long to walk at once gets an estimated length; seeks walk on.
void MpegSource::scan(ByteStream& bytes, int64_t size, int64_t firstAudio, int64_t tagFrames)
{
    MpegFrames walk(bytes);
    if (!walk.start(firstAudio))
        return;
    const auto deadline = std::chrono::steady_clock::now() + kScanTime;
    MpegFrames::Frame frame;
    int64_t raw = 0;
    int64_t end = firstAudio;
    for (int64_t n = 0;; ++n) {
        if (n % 1024 == 1023 && std::chrono::steady_clock::now() > deadline) {
            // The Info tag's count, unless it is of the first of several
            // files joined; else as many samples a byte as so far.
            const double perByte = double(raw) / double(std::max<int64_t>(1, walk.position() - firstAudio));
            int64_t total = raw + int64_t(double(size - walk.position()) * perByte);
            if (tagFrames > n)
                total = tagFrames * FFrameSamples;
            FLength = framesBefore(total);
            return;
        }
        if (!walk.next(frame))
            break;
        if (n > 0 && n % kIndexStep == 0)
            FIndex.push_back({frame.offset, raw});
        raw += frame.header.samples;
        end = frame.offset + frame.header.bytes;
    }
    FIndexComplete = true;
    FFrames->setEnd(end);
    FLength = framesBefore(raw);
}

// Walks on from the last entry of the index until it reaches `raw` or the
// end of the audio; false when the bytes stopped coming.
bool MpegSource::extendIndex(int64_t raw)
{
    const IndexEntry last = FIndex.back();
    if (!FFrames->start(last.offset))
        return false;
    MpegFrames::Frame frame;
    int64_t at = last.raw;
    for (int64_t n = 0; at <= raw; ++n) {
        if (!FFrames->next(frame)) {
            FIndexComplete = !FFrames->failed();
            return FIndexComplete;
        }
        if (n > 0 && n % kIndexStep == 0)
            FIndex.push_back({frame.offset, at});
        at += frame.header.samples;
    }
    return true;
}

// Decoding starts afresh at an indexed frame.
bool MpegSource::restartAt(const IndexEntry& entry)
{
    if (!FFrames->start(entry.offset) || mpg123_open_feed(FHandle.get()) != MPG123_OK)
        return false;
    FRaw = entry.raw;
    FDecodedRead = FDecodedFrames = 0;
    FDecoderDone = false;
    return true;
}

// Reads the decoder's output format.
bool MpegSource::takeFormat()
{
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(FHandle.get(), &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
        || rate < kMinRate || rate > 48000 || channels < 1 || channels > 2)
        return false;
    if (FRate == 0) {
        FRate = int(rate);
        FChannels = channels;
    }
    if (rate == FDecodeRate && channels == FDecodeChannels)
        return true;
    FDecodeRate = int(rate);
    FDecodeChannels = channels;
    FDecoded.resize(size_t(kChunk) * 2);
    FDecodedRead = FDecodedFrames = 0;
    return true;
}

int64_t MpegSource::rawOf(int64_t frame) const
{
    int64_t raw = frame + FSkip;
    if (raw >= FPadFrom)
        raw += FPadTo - FPadFrom;
    return raw;
}

// Source frames kept from the raw samples before `raw`.
int64_t MpegSource::framesBefore(int64_t raw) const
{
    int64_t kept = std::max<int64_t>(0, raw - FSkip);
    if (raw > FPadFrom)
        kept -= std::min(raw, FPadTo) - FPadFrom;
    return std::max<int64_t>(0, kept);
}

// Keeps what is wanted of `frames` just decoded at FRaw: nothing before a
// seek target, nothing of the encoder's delay or padding.
bool MpegSource::keepDecoded(const float* samples, int frames)
{
    const int64_t start = FRaw;
    FRaw += frames;
    const int ch = FDecodeChannels;
    int kept = 0;
    const auto keep = [&](int64_t from, int64_t to) {
        from = std::max(from, start);
        to = std::min(to, FRaw);
        if (to <= from)
            return;
        const int n = int(to - from);
        std::memcpy(FDecoded.data() + size_t(kept) * ch, samples + size_t(from - start) * ch, sizeof(float) * n * ch);
        kept += n;
    };
    keep(FDropUntil, FPadFrom);
    keep(std::max(FDropUntil, FPadTo), INT64_MAX);
    FDecodedRead = 0;
    FDecodedFrames = kept;
    return kept > 0;
}

// Decodes frame by frame until some frames are kept; false at the end of
// the audio.
bool MpegSource::decodeMore()
{
    FDecodedRead = FDecodedFrames = 0;
    mpg123_handle* mh = FHandle.get();
    for (int empty = 0;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(mh, &number, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT) {
            if (!takeFormat())
                return false;
            continue;
        }
        if (rc == MPG123_OK && FDecodeChannels > 0) {
            const int frames = int(std::min<size_t>(bytes / (sizeof(float) * size_t(FDecodeChannels)), kChunk));
            if (frames > 0) {
                empty = 0;
                if (keepDecoded(reinterpret_cast<const float*>(audio), frames))
                    return true;
                continue;
            }
            // A decoder that keeps saying "fine" and gives nothing gets the
            // next frame.
            if (++empty < 4)
                continue;
        }
        // It wants more, or could not decode what it had: the next frame.
        empty = 0;
        MpegFrames::Frame frame;
        if (!FFrames->next(frame))
            return false;
        if (frame.afterBreak && mpg123_open_feed(mh) != MPG123_OK)
            return false;
        if (mpg123_feed(mh, frame.data, size_t(frame.header.bytes)) != MPG123_OK)
            return false;
    }
}

// Decodes the next frames unless some are still to be read; false at the
// end of the sound.
bool MpegSource::haveDecoded()
{
    if (FDecodedRead == FDecodedFrames && !FDecoderDone && !decodeMore())
        FDecoderDone = true;
    return FDecodedRead < FDecodedFrames;
}

int MpegSource::read(float* out, int frames)
{
    int done = 0;
    while (done < frames && haveDecoded()) {
        // Frames of another rate (a stream joined to this one) start the
        // next read.
        if (done > 0 && FDecodeRate != FReadRate)
            break;
        FReadRate = FDecodeRate;
        const int n = std::min(frames - done, FDecodedFrames - FDecodedRead);
        const float* from = FDecoded.data() + size_t(FDecodedRead) * FDecodeChannels;
        float* to = out + size_t(done) * 2;
        if (FDecodeChannels == 2) {
            std::memcpy(to, from, sizeof(float) * 2 * size_t(n));
        } else {
            // Mono at full level on both sides.
            for (int i = 0; i < n; ++i)
                to[2 * i] = to[2 * i + 1] = from[i];
        }
        FDecodedRead += n;
        done += n;
    }
    return done;
}

int64_t MpegSource::seek(int64_t frame)
{
    // A stream without a size (live radio) has no place to go to.
    if (!FSeekable)
        return -1;
    if (FLength >= 0)
        frame = std::min(frame, FLength);
    frame = std::max<int64_t>(0, frame);
    const int64_t raw = rawOf(frame);
    // Decoding starts on an indexed frame at least kPreFrames before the
    // target; what comes before the very sample is dropped. Beyond what a
    // download holds the walk reads on, silent, until the bytes come.
    const int64_t from = std::max<int64_t>(0, raw - int64_t(kPreFrames) * FFrameSamples);
    const int64_t resume = FFrames->position();
    if (!FIndexComplete && FIndex.back().raw <= from && !extendIndex(from)) {
        // Decoding goes on where it was.
        FFrames->start(resume);
        return -1;
    }
    auto it =
        std::upper_bound(FIndex.begin(), FIndex.end(), from, [](int64_t r, const IndexEntry& e) { return r < e.raw; });
    if (it != FIndex.begin())
        --it;
    if (!restartAt(*it))
        return -1;
    FDropUntil = std::max(raw, it->raw);
    return framesBefore(FDropUntil);
}

}  // namespace snd
