#include "engine/sound/MpegFrames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

namespace snd {

namespace {

// The largest frame (layer II at 160 kbit/s and 8 kHz) is 2881 bytes: a
// chain of them, and the header after it, or a short run and the tail after
// it, fit in this.
constexpr size_t kBuffer = 64 * 1024;

int bitrateOf(const MpegHeader& h, int index)
{
    static constexpr short kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    return kBitrates[h.version != 1][h.layer - 1][index] * 1000;
}

int frameBytes(const MpegHeader& h, int bitrate, int padding)
{
    if (h.layer == 1)
        return (12 * bitrate / h.rate + padding) * 4;
    return (h.layer == 3 && h.version != 1 ? 72 : 144) * bitrate / h.rate + padding;
}

uint32_t littleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What a check adds to the evidence that bytes are audio: the bits of
// surprise of random bytes passing it, which they do with probability p.
double bitsOf(double p)
{
    return -std::log2(p);
}

// Random bytes hold a frame header (sync, and no reserved or free-format
// field) with probability 2^-11 * (3/4)^4 * 14/16; one that goes on the
// stream of `like` (same version, layer, rate and mono or not) with
// 2^-11 * (1/4)^3 * 14/16 * 3/4 * (1/4 for mono, else 3/4).
const double kHeaderBits = 11 + bitsOf(0.75 * 0.75 * 0.75 * 0.75 * 14 / 16);

double sameStreamBits(const MpegHeader& like)
{
    return 11 + bitsOf(1.0 / 64 * 14 / 16 * 0.75 * (like.channels == 1 ? 0.25 : 0.75));
}

// A header's bitrate and padding giving just the bytes that are left.
double endBits(const MpegHeader& h)
{
    int fits = 0;
    for (int index = 1; index < 15; ++index)
        for (int padding = 0; padding < 2; ++padding)
            fits += frameBytes(h, bitrateOf(h, index), padding) == h.bytes ? 1 : 0;
    return bitsOf(fits / 28.0);
}

// Four headers in a row: about 2^-67 by chance. A short run may end in a
// few ways (after one, two or three frames, with an Info frame or without,
// before tags or zeros): its checks must be rarer still by that much.
constexpr double kShortRunBits = 72;

class BitReader {
public:
    BitReader(const uint8_t* p, size_t bytes) : FData(p), FBits(bytes * 8) {}
    // n bits (16 at most), or -1 past the end.
    int get(int n)
    {
        if (FAt + size_t(n) > FBits)
            return -1;
        int v = 0;
        for (int i = 0; i < n; ++i, ++FAt)
            v = v << 1 | ((FData[FAt >> 3] >> (7 - (FAt & 7))) & 1);
        return v;
    }

private:
    const uint8_t* FData;
    size_t FBits;
    size_t FAt = 0;
};

// The evidence of the codes of samples quantised to `levels` steps: none
// that no encoder writes (an all-ones code, a group beyond levels^3).
bool samplesBits(BitReader& in, int levels, double& bits)
{
    if (levels == 3 || levels == 5 || levels == 9) {
        const int n = levels == 3 ? 5 : levels == 5 ? 7 : 10;
        const int group = in.get(n);
        if (group < 0 || group >= levels * levels * levels)
            return false;
        bits += bitsOf(double(levels * levels * levels) / (1 << n));
        return true;
    }
    const int n = std::bit_width(unsigned(levels));
    for (int i = 0; i < 3; ++i) {
        const int code = in.get(n);
        if (code < 0 || code == levels)
            return false;
        bits += bitsOf(1 - 1.0 / (1 << n));
    }
    return true;
}

bool scalefactorBits(BitReader& in, double& bits)
{
    const int scalefactor = in.get(6);
    bits += bitsOf(63.0 / 64);
    return scalefactor >= 0 && scalefactor != 63;
}

// Subbands whose allocation both channels share.
int jointBound(const uint8_t* frame, int limit)
{
    return (frame[3] >> 6) == 1 ? std::min(limit, 4 + 4 * ((frame[3] >> 4) & 3)) : limit;
}

// Layer I: allocation 15, scalefactor 63 and all-ones samples are never
// written; the frame must hold what its allocation says.
double layer1Bits(BitReader& in, const uint8_t* frame, int channels)
{
    const int bound = jointBound(frame, 32);
    int levels[2][32] = {};
    double bits = 0;
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
            const int code = in.get(4);
            if (code < 0 || code == 15)
                return -1;
            bits += bitsOf(15.0 / 16);
            levels[ch][sb] = code ? (2 << code) - 1 : 0;
        }
        if (sb >= bound)
            levels[1][sb] = levels[0][sb];
    }
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (levels[ch][sb] && !scalefactorBits(in, bits))
                return -1;
    for (int s = 0; s < 12; ++s)
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                const int n = std::bit_width(unsigned(levels[ch][sb]));
                if (n == 0)
                    continue;
                const int code = in.get(n);
                if (code < 0 || code == levels[ch][sb])
                    return -1;
                bits += bitsOf(1 - 1.0 / (1 << n));
            }
    return bits;
}

// Layer II: as layer I, with the allocation tables of its bitrates and
// rates, groups of three small codes, and scalefactors shared over parts.
double layer2Bits(BitReader& in, const uint8_t* frame, const MpegHeader& h)
{
    // Steps of quantisation by allocation code, for each kind of subband.
    static constexpr uint16_t k4a[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
    static constexpr uint16_t k4b[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
    static constexpr uint16_t k3a[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
    static constexpr uint16_t k2a[4] = {0, 3, 5, 65535};
    static constexpr uint16_t k4c[16] = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
    static constexpr uint16_t k3c[8] = {0, 3, 5, 9, 15, 31, 63, 127};
    static constexpr uint16_t k4l[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
    static constexpr uint16_t k2l[4] = {0, 3, 5, 9};
    // The table a bitrate and rate use: subbands up to where each kind ends.
    struct Part {
        int until;
        int codeBits;
        const uint16_t* steps;
    };
    static constexpr Part kHigh27[] = {{3, 4, k4a}, {11, 4, k4b}, {23, 3, k3a}, {27, 2, k2a}};
    static constexpr Part kHigh30[] = {{3, 4, k4a}, {11, 4, k4b}, {23, 3, k3a}, {30, 2, k2a}};
    static constexpr Part kLow8[] = {{2, 4, k4c}, {8, 3, k3c}};
    static constexpr Part kLow12[] = {{2, 4, k4c}, {12, 3, k3c}};
    static constexpr Part kHalfRate[] = {{4, 4, k4l}, {11, 3, k3c}, {30, 2, k2l}};
    const int perChannel = h.bitrate / 1000 / h.channels;
    std::span<const Part> table = kHalfRate;
    if (h.version == 1) {
        if ((h.rate == 48000 && perChannel >= 56) || (perChannel >= 56 && perChannel <= 80))
            table = kHigh27;
        else if (h.rate != 48000 && perChannel >= 96)
            table = kHigh30;
        else if (h.rate != 32000 && perChannel <= 48)
            table = kLow8;
        else
            table = kLow12;
    }
    const int limit = table.back().until;
    const int bound = h.channels == 2 ? jointBound(frame, limit) : limit;
    int levels[2][32] = {};
    auto part = table.begin();
    for (int sb = 0; sb < limit; ++sb) {
        if (sb == part->until)
            ++part;
        for (int ch = 0; ch < (sb < bound ? h.channels : 1); ++ch) {
            const int code = in.get(part->codeBits);
            if (code < 0)
                return -1;
            levels[ch][sb] = part->steps[code];
        }
        if (sb >= bound)
            levels[1][sb] = levels[0][sb];
    }
    int scalefactors[2][32] = {};
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (levels[ch][sb]) {
                const int select = in.get(2);
                if (select < 0)
                    return -1;
                scalefactors[ch][sb] = select == 0 ? 3 : select == 2 ? 1 : 2;
            }
    double bits = 0;
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            for (int i = 0; i < scalefactors[ch][sb]; ++i)
                if (!scalefactorBits(in, bits))
                    return -1;
    for (int s = 0; s < 12; ++s)
        for (int sb = 0; sb < limit; ++sb)
            for (int ch = 0; ch < (sb < bound ? h.channels : 1); ++ch)
                if (levels[ch][sb] && !samplesBits(in, levels[ch][sb], bits))
                    return -1;
    return bits;
}

// Layer III, its side information only: the first frame of a file has no
// bit reservoir before it, no granule holds more bits than the frame has
// room for or more than 576 values, and a switched window has a block type.
double layer3Bits(BitReader& in, const MpegHeader& h, int mainBytes, bool fileStart)
{
    const bool lsf = h.version != 1;
    double bits = 0;
    const int reservoir = in.get(lsf ? 8 : 9);
    if (fileStart) {
        if (reservoir != 0)
            return -1;
        bits += lsf ? 8 : 9;
    }
    in.get(lsf ? h.channels : (h.channels == 1 ? 5 : 3));
    if (!lsf)
        in.get(4 * h.channels);
    const int room = (reservoir + mainBytes) * 8;
    int used = 0;
    for (int gr = 0; gr < (lsf ? 1 : 2); ++gr)
        for (int ch = 0; ch < h.channels; ++ch) {
            const int length = in.get(12);
            bits += bitsOf(std::min(1.0, (room - used + 1) / 4096.0));
            used += length;
            if (length < 0 || used > room)
                return -1;
            const int values = in.get(9);
            if (values < 0 || values > 288)
                return -1;
            bits += bitsOf(289.0 / 512);
            in.get(8);
            in.get(lsf ? 9 : 4);
            if (in.get(1) == 1) {
                if (in.get(2) == 0)
                    return -1;
                bits += bitsOf(0.75);
                in.get(11);
                in.get(9);
            } else {
                in.get(15);
                in.get(7);
            }
            if (in.get(lsf ? 2 : 3) < 0)
                return -1;
        }
    return bits;
}

// The evidence in a frame past its header; -1 when it holds what no encoder
// writes or does not fit.
double contentBits(const uint8_t* frame, const MpegHeader& h, bool fileStart)
{
    const int crc = (frame[1] & 1) ? 0 : 2;
    const int side = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    if (h.layer == 3) {
        if (h.bytes < 4 + crc + side)
            return -1;
        BitReader in(frame + 4 + crc, size_t(side));
        return layer3Bits(in, h, h.bytes - 4 - crc - side, fileStart);
    }
    if (h.bytes < 4 + crc)
        return -1;
    BitReader in(frame + 4 + crc, size_t(h.bytes - 4 - crc));
    return h.layer == 1 ? layer1Bits(in, frame, h.channels) : layer2Bits(in, frame, h);
}

}  // namespace

std::optional<MpegHeader> MpegHeader::parse(const uint8_t* p)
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
    static constexpr int kRates[3] = {44100, 48000, 32000};
    MpegHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    h.layer = 4 - layerBits;
    h.rate = kRates[rateIndex] >> (h.version - 1);
    h.bitrate = bitrateOf(h, bitrateIndex);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.bytes = frameBytes(h, h.bitrate, (p[2] >> 1) & 1);
    h.samples = h.layer == 1 ? 384 : h.layer == 2 || h.version == 1 ? 1152 : 576;
    return h;
}

int64_t id3v2Size(const uint8_t* p)
{
    if (std::memcmp(p, "ID3", 3) != 0)
        return 0;
    if (p[3] == 0xFF || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return -1;
    const int64_t body = int64_t(p[6]) << 21 | int64_t(p[7]) << 14 | int64_t(p[8]) << 7 | p[9];
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

int infoTagOffset(const uint8_t* frame, const MpegHeader& h)
{
    if (h.layer != 3)
        return -1;
    const auto isTag = [&](int at) {
        return h.bytes - at >= 8 && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
    };
    // After the side information, and its CRC if the header says there is one.
    const int at = 4 + (h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17));
    if (isTag(at))
        return at;
    return !(frame[1] & 1) && isTag(at + 2) ? at + 2 : -1;
}

bool onlyEndTags(const uint8_t* p, size_t n)
{
    if (n >= 128 && std::memcmp(p + n - 128, "TAG", 3) == 0)
        n -= 128;
    if (n >= 32 && std::memcmp(p + n - 32, "APETAGEX", 8) == 0) {
        // Its size counts the items and this footer; a header may come first.
        const uint64_t size = littleEndian32(p + n - 20);
        const uint64_t whole = size + ((littleEndian32(p + n - 12) & 0x80000000u) ? 32 : 0);
        if (size < 32 || whole > n)
            return false;
        n -= size_t(whole);
    }
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Every check is one that random bytes pass with a known probability, given
// what was read before it, and the bits of those add up: random bytes pass
// checks worth B bits, whatever the values read between them, no more often
// than 2^-B.
bool shortRunIsAudio(const uint8_t* run, size_t bytes, const MpegHeader* before, bool fileStart)
{
    double bits = 0;
    std::optional<MpegHeader> first;
    for (size_t at = 0; at < bytes;) {
        if (bytes - at < 4)
            return false;
        const auto h = MpegHeader::parse(run + at);
        const MpegHeader* like = first ? &*first : before;
        if (!h || size_t(h->bytes) > bytes - at || (like && !h->sameStream(*like)))
            return false;
        bits += like ? sameStreamBits(*like) : kHeaderBits;
        const double content = contentBits(run + at, *h, fileStart && at == 0);
        if (content < 0)
            return false;
        bits += content;
        // An Info frame: one of two words in one of two places, 2^-30.
        if (!first && fileStart && infoTagOffset(run, *h) >= 0)
            bits += 30;
        if (!first)
            first = h;
        at += size_t(h->bytes);
        if (at == bytes)
            bits += endBits(*h);
    }
    return first && bits >= kShortRunBits;
}

MpegFrames::MpegFrames(ByteStream& bytes) : FBytes(bytes), FBuffer(kBuffer) {}

bool MpegFrames::start(int64_t offset)
{
    if (FBytes.seek(offset, SEEK_SET) != offset) {
        // A download that does not hold it yet is read up to it.
        const int64_t at = FBytes.seek(0, SEEK_CUR);
        if (!FBytes.streamed() || at < 0 || offset < at)
            return false;
        for (int64_t left = offset - at; left > 0;) {
            const int got = FBytes.read(FBuffer.data(), int(std::min<int64_t>(left, int64_t(FBuffer.size()))));
            if (got <= 0) {
                // The bytes stopped coming: nothing more can be read.
                FBufferAt = at;
                FFill = FPos = 0;
                FEof = FFailed = true;
                return false;
            }
            left -= got;
        }
    }
    FBufferAt = offset;
    FFill = FPos = 0;
    FEof = FFailed = false;
    FInSync = true;
    FStream = MpegHeader{};
    FGap = 0;
    return true;
}

// Makes `wanted` bytes from FPos readable if the bytes hold them; returns
// how many are.
size_t MpegFrames::fill(size_t wanted)
{
    while (FFill - FPos < wanted && !FEof) {
        if (FPos > 0) {
            std::memmove(FBuffer.data(), FBuffer.data() + FPos, FFill - FPos);
            FBufferAt += int64_t(FPos);
            FFill -= FPos;
            FPos = 0;
        }
        const int64_t at = FBufferAt + int64_t(FFill);
        const size_t room = size_t(std::min<int64_t>(int64_t(FBuffer.size() - FFill), std::max<int64_t>(0, FEnd - at)));
        if (room == 0) {
            FEof = true;
            break;
        }
        const int got = FBytes.read(FBuffer.data() + FFill, int(room));
        if (got <= 0) {
            FFailed = got < 0;
            FEof = true;
            break;
        }
        FFill += size_t(got);
    }
    return FFill - FPos;
}

// Passes over a tag of `size` bytes at FPos without looking into it.
bool MpegFrames::skipTag(int64_t size)
{
    const size_t held = FFill - FPos;
    if (size <= int64_t(held)) {
        FPos += size_t(size);
        return true;
    }
    const int64_t to = position() + size;
    if (FEof || to >= FEnd)
        return false;
    if (FBytes.seek(to, SEEK_SET) == to) {
        FBufferAt = to;
        FFill = FPos = 0;
        return true;
    }
    if (!FBytes.streamed())
        return false;
    for (int64_t left = size - int64_t(held); left > 0;) {
        const int got = FBytes.read(FBuffer.data(), int(std::min<int64_t>(left, int64_t(FBuffer.size()))));
        if (got <= 0) {
            FFailed = got < 0;
            FEof = true;
            return false;
        }
        left -= got;
    }
    FBufferAt = to;
    FFill = FPos = 0;
    return true;
}

bool MpegFrames::give(Frame& frame, const MpegHeader& header)
{
    FStream = header;
    FInSync = true;
    FGap = 0;
    const size_t bytes = size_t(header.bytes);
    const size_t available = fill(bytes);
    if (FBytes.brokenWithin(position(), position() + int64_t(std::min(available, bytes)))) {
        // Its tail came over another connection: junk that would play as a
        // burst of noise. The frames go on after the break. (Cut short by
        // a break that nothing followed, it is the last frame, as at an end.)
        ++FPos;
        ++FGap;
        FInSync = false;
        FAfterBreak = true;
        return resync(frame);
    }
    frame.afterBreak = std::exchange(FAfterBreak, false);
    frame.offset = position();
    frame.header = header;
    if (available >= bytes) {
        frame.data = FBuffer.data() + FPos;
        FPos += bytes;
        return true;
    }
    // The end cut the last frame short. Made whole with zeros it plays as
    // FFmpeg plays it; a decoder would drop it.
    FPadded.assign(FBuffer.begin() + ptrdiff_t(FPos), FBuffer.begin() + ptrdiff_t(FFill));
    FPadded.resize(bytes, 0);
    frame.data = FPadded.data();
    FPos = FFill;
    return true;
}

// Looks for the next place where kChain frames follow one another. Most
// bytes are passed over by looking for the first byte of a header alone.
bool MpegFrames::resync(Frame& frame)
{
    FInSync = false;
    for (;;) {
        if (FGap > kMaxGap)
            return false;
        // What is here is searched first: a live stream that lost its sync
        // (a connection made again) must not wait for bytes it may not need.
        const size_t available = fill(4);
        if (available < 4) {
            FPos = FFill;
            return false;
        }
        const uint8_t* from = FBuffer.data() + FPos;
        const size_t span = available - 3;
        const auto* sync = static_cast<const uint8_t*>(std::memchr(from, 0xFF, span));
        const size_t skip = sync ? size_t(sync - from) : span;
        FPos += skip;
        FGap += int64_t(skip);
        if (!sync)
            continue;
        if (MpegHeader::parse(FBuffer.data() + FPos) && chainAhead())
            return give(frame, *MpegHeader::parse(FBuffer.data() + FPos));
        ++FPos;
        ++FGap;
    }
}

bool MpegFrames::chainAhead()
{
    size_t need = 0;
    std::optional<MpegHeader> first;
    int frames = 0;
    for (; frames < kChain; ++frames) {
        if (fill(need + 4) < need + 4)
            break;
        const auto h = MpegHeader::parse(FBuffer.data() + FPos + need);
        if (!h || (first && !h->sameStream(*first)))
            break;
        if (!first)
            first = h;
        need += size_t(h->bytes);
    }
    if (frames == kChain)
        return fill(need) >= need;
    // Fewer, where the bytes end: the last frames of a file after damage.
    return frames > 0 && endsAfter(need)
           && shortRunIsAudio(FBuffer.data() + FPos, need, FStream.version ? &FStream : nullptr, false);
}

// True when the bytes from FPos hold `need` and, after them, only zeros and
// end tags. Where the bytes do not say their size, only their very end
// counts: a live stream is never read ahead for it.
bool MpegFrames::endsAfter(size_t need)
{
    const int64_t end = FEnd != INT64_MAX ? FEnd : FBytes.size();
    size_t wanted = need + 1;
    if (end >= 0) {
        const int64_t left = end - position() - int64_t(need);
        if (left < 0 || left > kMaxTail)
            return false;
        wanted = need + size_t(left);
    }
    const size_t held = fill(wanted);
    if (FFailed || held < need || (end < 0 && held >= wanted))
        return false;
    return onlyEndTags(FBuffer.data() + FPos + need, held - need);
}

bool MpegFrames::next(Frame& frame)
{
    if (!FInSync)
        return resync(frame);
    if (fill(4) < 4) {
        FPos = FFill;
        return false;
    }
    const auto h = MpegHeader::parse(FBuffer.data() + FPos);
    if (h && (FStream.version == 0 || h->sameStream(FStream)))
        return give(frame, *h);
    // The sync is lost. A tag just where the next frame was due (files
    // joined one after another) is passed over whole: its picture could
    // hold anything.
    if (fill(10) >= 10) {
        const int64_t tag = id3v2Size(FBuffer.data() + FPos);
        if (tag > 0 && !skipTag(tag))
            return false;
    }
    return resync(frame);
}

}  // namespace snd
