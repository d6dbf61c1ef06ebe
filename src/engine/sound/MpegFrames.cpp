#include "engine/sound/MpegFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace snd {

namespace {

// The largest frame (layer II at 160 kbit/s and 8 kHz) is 2881 bytes: a
// chain of them, and the header after it, fit in this.
constexpr size_t kBuffer = 64 * 1024;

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
    static constexpr short kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    MpegHeader h;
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

int64_t id3v2Size(const uint8_t* p)
{
    if (std::memcmp(p, "ID3", 3) != 0)
        return 0;
    if (p[3] == 0xFF || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return -1;
    const int64_t body = int64_t(p[6]) << 21 | int64_t(p[7]) << 14 | int64_t(p[8]) << 7 | p[9];
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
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
    for (int i = 0; i < kChain; ++i) {
        if (fill(need + 4) < need + 4)
            return false;
        const auto h = MpegHeader::parse(FBuffer.data() + FPos + need);
        if (!h || (first && !h->sameStream(*first)))
            return false;
        if (!first)
            first = h;
        need += size_t(h->bytes);
    }
    return fill(need) >= need;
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
