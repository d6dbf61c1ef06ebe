#include "engine/sound/MpegSource.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include <mpg123.h>
#include <samplerate.h>
#include <sys/types.h>

#include "engine/sound/Effect.h"

namespace snd {

// mpg123's plain names take off_t; its header on this platform says they
// are the large-file ones, and positions must not be cut to 32 bits.
static_assert(sizeof(off_t) == sizeof(int64_t), "mpg123 positions need a 64-bit off_t");

namespace {

constexpr int kProbeFrames = 4;              // consecutive headers that make it MPEG audio
constexpr int kMaxTags = 8;                  // ID3v2 tags one after another
constexpr int64_t kMaxZeroPadding = 64 * 1024; // zeros a tagger left after its tag
constexpr int kReadBuffer = 64 * 1024;
constexpr int kEndZeros = 2048;              // more than the largest frame
constexpr int kChunk = 4096;                 // frames asked of the decoder at a time
constexpr int64_t kDecoderDelay = 529;       // the layer 3 synthesis delay an Info tag leaves out
constexpr int kMinRate = 8000;
constexpr int kPreFrames = 16;

struct FrameHeader {
    int version = 0;   // 1: MPEG-1, 2: MPEG-2, 3: MPEG-2.5
    int layer = 0;
    int rate = 0;
    int bitrate = 0;   // bit/s
    int channels = 0;
    int bytes = 0;     // the whole frame, header included
    int samples = 0;

    bool sameStream(const FrameHeader& o) const
    {
        return version == o.version && layer == o.layer && rate == o.rate && channels == o.channels;
    }
};

// Free-format and reserved values are refused: such rare files are left to
// FFmpeg rather than guessed at.
std::optional<FrameHeader> parseHeader(const uint8_t* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
        || (p[3] & 3) == 2)
        return std::nullopt;
    static constexpr short kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    h.layer = 4 - layerBits;
    h.rate = kRates[rateIndex] >> (h.version - 1);
    const bool lsf = h.version != 1;
    h.bitrate = kBitrates[lsf][h.layer - 1][bitrateIndex] * 1000;
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    const int padding = (p[2] >> 1) & 1;
    if (h.layer == 1) {
        h.bytes = (12 * h.bitrate / h.rate + padding) * 4;
        h.samples = 384;
    } else if (h.layer == 2) {
        h.bytes = 144 * h.bitrate / h.rate + padding;
        h.samples = 1152;
    } else {
        h.bytes = (lsf ? 72 : 144) * h.bitrate / h.rate + padding;
        h.samples = lsf ? 576 : 1152;
    }
    return h;
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What a Xing or Info frame says: the frame count, and from a LAME tag the
// encoder's delay and padding; -1 where it says nothing.
struct InfoTag {
    int64_t frames = -1;
    int delay = -1;
    int padding = -1;
};

InfoTag readInfoTag(const uint8_t* frame, const FrameHeader& h)
{
    InfoTag tag;
    if (h.layer != 3)
        return tag;
    const int size = h.bytes;
    const auto isTag = [&](int at) {
        return size - at >= 8 && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
    };
    // After the side information, and its CRC if the header says there is one.
    int at = 4 + (h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17));
    if (!(frame[1] & 1) && !isTag(at))
        at += 2;
    if (!isTag(at))
        return tag;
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

// Bytes of an ID3v2 tag starting here: 0 when there is none, -1 when the
// header is broken.
int64_t id3v2Size(const uint8_t* p)
{
    if (std::memcmp(p, "ID3", 3) != 0)
        return 0;
    if (p[3] == 0xFF || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return -1;
    const int64_t body = int64_t(p[6]) << 21 | int64_t(p[7]) << 14 | int64_t(p[8]) << 7 | p[9];
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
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
            if (got <= 0)
                return false;
        }
        return true;
    }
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
    FrameHeader first;
    InfoTag info;
};

namespace {

// MPEG audio only when it starts right after any ID3v2 tags (and the zeros
// some taggers leave) with consecutive frames of one stream, each where the
// one before ends. Anything less sure is left to FFmpeg.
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
    for (int i = 0; i < kProbeFrames; ++i) {
        if (!probe.ensure(at + 4))
            return std::nullopt;
        const auto h = parseHeader(probe.data() + at);
        if (!h || (i > 0 && !h->sameStream(layout.first)))
            return std::nullopt;
        if (i == 0)
            layout.first = *h;
        at += size_t(h->bytes);
    }
    layout.info = readInfoTag(probe.data() + (layout.start - probe.offset()), layout.first);
    if (bytes.seek(layout.start, SEEK_SET) != layout.start)
        return std::nullopt;
    return layout;
}

}  // namespace

// The decoder asks for a frame's header and body apart: a buffer spares a
// call into the bytes for each. Offsets start at the first frame, so the
// decoder never sees a tag before it.
struct MpegSource::Reader {
    Reader(ByteStream& b, int64_t s) : bytes(b), start(s), seekable(b.size() >= 0), buffer(kReadBuffer) {}

    ByteStream& bytes;
    const int64_t start;
    const bool seekable;          // live streams have nowhere to seek to
    std::vector<uint8_t> buffer;  // bytes [bufferAt, bufferAt + filled); the bytes stand at its end
    int64_t bufferAt = 0;
    int filled = 0;
    int64_t pos = 0;              // within the buffer or at its end
    bool ended = false;           // the zeros after the end were given
    bool failed = false;          // a read failed: the bytes stopped coming

    int read(uint8_t* out, int size)
    {
        if (pos == bufferAt + filled) {
            if (ended)
                return 0;
            int got = bytes.read(buffer.data(), int(buffer.size()));
            failed = failed || got < 0;
            if (got <= 0) {
                // A last frame cut short is made whole with zeros, so that
                // it plays as FFmpeg plays it; mpg123 would drop it.
                got = kEndZeros;
                std::fill_n(buffer.begin(), got, uint8_t(0));
                ended = true;
            }
            bufferAt = pos;
            filled = got;
        }
        const int n = int(std::min<int64_t>(size, bufferAt + filled - pos));
        std::memcpy(out, buffer.data() + (pos - bufferAt), size_t(n));
        pos += n;
        return n;
    }

    int64_t seek(int64_t offset, int whence)
    {
        if (!seekable)
            return -1;
        int64_t target;
        if (whence == SEEK_SET)
            target = offset;
        else if (whence == SEEK_CUR)
            target = pos + offset;
        else if (whence == SEEK_END)
            target = bytes.size() - start + offset;
        else
            return -1;
        if (target < 0)
            return -1;
        if (target >= bufferAt && target <= bufferAt + filled) {
            pos = target;
            return pos;
        }
        if (bytes.seek(start + target, SEEK_SET) == start + target) {
            bufferAt = pos = target;
            filled = 0;
            ended = false;
            return pos;
        }
        // A download not yet there: forward, it is read up to the target.
        if (!bytes.streamed() || target < bufferAt)
            return -1;
        while (bufferAt + filled < target) {
            pos = bufferAt + filled;
            const int got = bytes.read(buffer.data(), int(buffer.size()));
            if (got <= 0)
                return -1;
            bufferAt = pos;
            filled = got;
        }
        pos = target;
        return pos;
    }
};

namespace {

mpg123_ssize_t readCallback(void* handle, void* out, size_t size)
{
    return static_cast<MpegSource::Reader*>(handle)->read(static_cast<uint8_t*>(out),
                                                          int(std::min<size_t>(size, INT_MAX)));
}

off_t seekCallback(void* handle, off_t offset, int whence)
{
    return off_t(static_cast<MpegSource::Reader*>(handle)->seek(int64_t(offset), whence));
}

}  // namespace

void MpegSource::HandleFree::operator()(mpg123_handle_struct* handle) const
{
    mpg123_delete(handle);
}

void MpegSource::ResamplerFree::operator()(SRC_STATE_tag* state) const
{
    src_delete(state);
}

MpegSource::MpegSource(ByteStream& bytes, const Layout& layout)
    : FReader(std::make_unique<Reader>(bytes, layout.start))
{
}

MpegSource::~MpegSource() = default;

std::unique_ptr<MpegSource> MpegSource::open(std::unique_ptr<ByteStream>& bytes)
{
    if (!bytes)
        return nullptr;
    std::unique_ptr<MpegSource> source;
    if (const auto layout = findAudio(*bytes)) {
        source.reset(new MpegSource(*bytes, *layout));
        if (!source->init(*layout))
            source.reset();
    }
    if (!source) {
        bytes->seek(0, SEEK_SET);
        return nullptr;
    }
    source->FBytes = std::move(bytes);
    return source;
}

bool MpegSource::init(const Layout& layout)
{
    initLibrary();
    FHandle.reset(mpg123_new(nullptr, nullptr));
    mpg123_handle* mh = FHandle.get();
    if (!mh)
        return false;
    ByteStream& bytes = FReader->bytes;
    const bool streamed = bytes.streamed();
    const int64_t size = bytes.size();

    // Trimming is done here, by sample position, as FFmpeg does it; mpg123
    // gives every decoded sample. Nothing is printed, nothing resampled.
    mpg123_param(mh, MPG123_VERBOSE, 0, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0);
    long flags = MPG123_QUIET | MPG123_SKIP_ID3V2;
    // Over the network the end is not looked at (it would wait for the whole
    // download); a download of known size can still seek.
    if (streamed)
        flags |= MPG123_NO_PEEK_END | (size >= 0 ? MPG123_FORCE_SEEKABLE : MPG123_SEEKBUFFER);
    mpg123_param(mh, MPG123_ADD_FLAGS, flags, 0);
    // Garbage of any length in the middle is passed over; by default a
    // kilobyte of it would end the sound.
    mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0);
    // Frames decoded before a seek target and dropped, to refill the bit
    // reservoir. mpg123's 4 leave small VBR frames silent after a seek
    // (their data reaches far back); 16 cost well under a millisecond.
    mpg123_param(mh, MPG123_PREFRAMES, kPreFrames, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle(mh, readCallback, seekCallback, nullptr) != MPG123_OK
        || mpg123_open_handle(mh, FReader.get()) != MPG123_OK)
        return false;
    if (streamed && size >= 0)
        mpg123_set_filesize(mh, off_t(size - layout.start));
    if (!takeFormat() || FDecodeRate != layout.first.rate)
        return false;
    FRate = FDecodeRate;
    FChannels = FDecodeChannels;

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

    if (!streamed) {
        // Every frame counted once, on the bytes as they are: the exact
        // length, and an index for seeks.
        if (mpg123_scan(mh) == MPG123_OK) {
            const off_t raw = mpg123_length(mh);
            if (raw >= 0)
                FLength = framesBefore(raw);
        }
    } else if (size >= 0 && info.frames > 0) {
        // As FFmpeg reports it over the network: the tag's frames, delay
        // and padding included.
        FLength = info.frames * layout.first.samples;
    }
    if (FLength < 0 && size >= 0 && layout.first.bitrate > 0)
        FLength = (size - layout.start) * 8 * FRate / layout.first.bitrate;

    FRaw = 0;
    FDropUntil = FSkip;
    // Something that opens but never yields a sample is no audio file; nor
    // is a stream whose bytes stopped coming before the first ones decoded.
    return produce() && !FReader->failed;
}

// Reads the decoder's output format, and sets the converter for it.
bool MpegSource::takeFormat()
{
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(FHandle.get(), &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
        || rate < kMinRate || rate > 48000 || channels < 1 || channels > 2)
        return false;
    if (rate == FDecodeRate && channels == FDecodeChannels)
        return true;
    FDecodeRate = int(rate);
    FDecodeChannels = channels;
    FDecoded.resize(size_t(kChunk) * 2);
    FDecodedRead = FDecodedFrames = 0;
    FResampler.reset();
    // At the output rate nothing is converted: the common case costs no CPU.
    if (FDecodeRate == OUTPUT_RATE)
        return true;
    int error = 0;
    FResampler.reset(src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error));
    FConverted.resize(size_t(kChunk * (OUTPUT_RATE / kMinRate + 1) + 64) * 2);
    return FResampler != nullptr;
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
bool MpegSource::keepDecoded(int frames)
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
        const size_t at = size_t(from - start);
        if (at != size_t(kept))
            std::memmove(FDecoded.data() + size_t(kept) * ch, FDecoded.data() + at * ch, sizeof(float) * n * ch);
        kept += n;
    };
    keep(FDropUntil, FPadFrom);
    keep(std::max(FDropUntil, FPadTo), INT64_MAX);
    FDecodedRead = 0;
    FDecodedFrames = kept;
    return kept > 0;
}

// Decodes until some frames are kept; false at the end of the stream.
bool MpegSource::decodeMore()
{
    FDecodedRead = FDecodedFrames = 0;
    // A decoder that keeps saying "fine" and gives nothing must not hold
    // the thread for ever.
    for (int empty = 0; empty < 64;) {
        if (FFormatChanged) {
            FFormatChanged = false;
            if (!takeFormat())
                return false;
        }
        size_t bytes = 0;
        const int rc = mpg123_read(FHandle.get(), FDecoded.data(), sizeof(float) * kChunk * size_t(FDecodeChannels),
                                   &bytes);
        // What came with a new format is still in the old one.
        FFormatChanged = rc == MPG123_NEW_FORMAT;
        const int frames = int(bytes / (sizeof(float) * size_t(FDecodeChannels)));
        if (frames > 0) {
            if (keepDecoded(frames))
                return true;
            continue;
        }
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
            return false;  // the end, or bytes that stopped coming
        ++empty;
    }
    return false;
}

// Makes the next frames at OUTPUT_RATE ready; false at the end of the sound.
bool MpegSource::produce()
{
    FReadyRead = FReadyFrames = 0;
    for (;;) {
        if (FDecodedRead == FDecodedFrames && !FDecoderDone && !decodeMore())
            FDecoderDone = true;
        if (!FResampler) {
            if (FDecodedRead == FDecodedFrames)
                return false;
            FReady = FDecoded.data() + size_t(FDecodedRead) * FDecodeChannels;
            FReadyFrames = FDecodedFrames - FDecodedRead;
            FReadyChannels = FDecodeChannels;
            FDecodedRead = FDecodedFrames;
            return true;
        }
        SRC_DATA data{};
        data.data_in = FDecoded.data() + size_t(FDecodedRead) * FDecodeChannels;
        data.input_frames = FDecodedFrames - FDecodedRead;
        data.data_out = FConverted.data();
        data.output_frames = long(FConverted.size()) / FDecodeChannels;
        // At the end the converter gives up what it still holds.
        data.end_of_input = FDecoderDone ? 1 : 0;
        data.src_ratio = double(OUTPUT_RATE) / FDecodeRate;
        if (src_process(FResampler.get(), &data) != 0)
            return false;
        FDecodedRead += int(data.input_frames_used);
        if (data.output_frames_gen > 0) {
            FReady = FConverted.data();
            FReadyFrames = int(data.output_frames_gen);
            FReadyChannels = FDecodeChannels;
            return true;
        }
        if (FDecoderDone && FDecodedRead == FDecodedFrames)
            return false;
    }
}

int MpegSource::read(float* out, int frames)
{
    int done = 0;
    while (done < frames) {
        if (FReadyRead == FReadyFrames && !produce())
            break;
        const int n = std::min(frames - done, FReadyFrames - FReadyRead);
        const float* from = FReady + size_t(FReadyRead) * FReadyChannels;
        float* to = out + size_t(done) * 2;
        if (FReadyChannels == 2) {
            std::memcpy(to, from, sizeof(float) * 2 * size_t(n));
        } else {
            // Mono at full level on both sides.
            for (int i = 0; i < n; ++i)
                to[2 * i] = to[2 * i + 1] = from[i];
        }
        FReadyRead += n;
        done += n;
    }
    return done;
}

int64_t MpegSource::seek(int64_t frame)
{
    // A stream without a size (live radio) has no place to go to.
    if (!FReader->seekable)
        return -1;
    if (FLength >= 0)
        frame = std::min(frame, FLength);
    frame = std::max<int64_t>(0, frame);
    const int64_t raw = rawOf(frame);
    // mpg123 goes to the frame through its index, decodes a few frames
    // before it and drops them, and starts at the very sample. Beyond what
    // a download holds it reads on, silent, until the bytes come.
    const off_t at = mpg123_seek(FHandle.get(), off_t(raw), SEEK_SET);
    if (at < 0) {
        // Decoding goes on where it was.
        mpg123_seek(FHandle.get(), off_t(FRaw), SEEK_SET);
        return -1;
    }
    FRaw = at;
    FDropUntil = std::max<int64_t>(raw, at);
    FDecodedRead = FDecodedFrames = 0;
    FReadyRead = FReadyFrames = 0;
    FDecoderDone = false;
    if (FResampler)
        src_reset(FResampler.get());
    return framesBefore(FDropUntil);
}

}  // namespace snd
