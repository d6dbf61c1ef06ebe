#include "engine/sound/decode/MpegFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/sound/decode/MpegEvidence.h"

namespace snd {

namespace {

// The largest frame (layer II at 160 kbit/s and 8 kHz) is 2881 bytes: a
// chain of them, and the header after it, or a short run and the tail after
// it, fit in this.
constexpr size_t kBuffer = 64 * 1024;

uint32_t littleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int64_t id3v2Size(const uint8_t* p)
{
    if (std::memcmp(p, "ID3", 3) != 0)
        return 0;
    if (p[3] == 0xFF || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return -1;
    const int64_t body = int64_t(p[6]) << 21 | int64_t(p[7]) << 14 | int64_t(p[8]) << 7 | p[9];
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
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
