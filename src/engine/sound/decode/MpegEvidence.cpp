#include "engine/sound/decode/MpegEvidence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace snd {

namespace {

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
        for (const bool padded : {false, true})
            fits += h.bytesAt(index, padded) == h.bytes ? 1 : 0;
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
    static constexpr uint16_t k4a[16] = {0,   3,    7,    15,   31,   63,    127,   255,
                                         511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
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

}  // namespace snd
