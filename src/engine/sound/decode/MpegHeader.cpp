/*
 * Turns the four bytes of a frame header into the stream's properties and the frame's length,
 * which tells callers where the next header is due. Parsing fills the fields in order: version and
 * layer select the bitrate row, then rate and bitrate give the length. No state is kept, and
 * callers must have the bytes readable.
 */
#include "engine/sound/decode/MpegHeader.h"

#include <cstring>

namespace snd {

namespace {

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

}  // namespace

std::optional<MpegHeader> MpegHeader::parse(const uint8_t* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // These checks also guard the tables: bitrate index 15 or rate index 3 would read past their
    // ends.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
        || (p[3] & 3) == 2)
        return std::nullopt;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    MpegHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    h.layer = 4 - layerBits;
    // Each later version halves the rate: 44100 becomes 22050, then 11025.
    h.rate = kRates[rateIndex] >> (h.version - 1);
    h.bitrate = bitrateOf(h, bitrateIndex);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.bytes = h.bytesAt(bitrateIndex, (p[2] >> 1) & 1);
    h.samples = h.layer == 1 ? 384 : h.layer == 2 || h.version == 1 ? 1152 : 576;
    return h;
}

int MpegHeader::bytesAt(int index, bool padded) const
{
    const int bitsPerSecond = bitrateOf(*this, index);
    const int padding = padded ? 1 : 0;
    // Layer 1 counts in four-byte slots, so rounding down comes before the multiplication.
    if (layer == 1)
        return (12 * bitsPerSecond / rate + padding) * 4;
    // The factor is samples / 8: 128000 bit/s at 44100 Hz gives 144 * 128000 / 44100 = 417 bytes,
    // 418 padded.
    return (layer == 3 && version != 1 ? 72 : 144) * bitsPerSecond / rate + padding;
}

int infoTagOffset(const uint8_t* frame, const MpegHeader& h)
{
    if (h.layer != 3)
        return -1;
    // Eight bytes cover the name and the flags, which readInfoTag reads unchecked.
    const auto isTag = [&](int at) {
        return h.bytes - at >= 8
               && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
    };
    // After the side information, and its CRC if the header says there is one.
    const int at = 4 + (h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17));
    if (isTag(at))
        return at;
    return !(frame[1] & 1) && isTag(at + 2) ? at + 2 : -1;
}

}  // namespace snd
