#include "engine/sound/decode/AudioEnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace snd {

namespace {

// Where the RIFF chunk of a WAVE file ends when more bytes follow it, as
// the zeros of an unfinished download do; -1 when nothing follows, or the
// header does not say. FFmpeg would walk what follows 8 bytes at a time
// looking for more chunks, and on reaching the end of the audio again.
int64_t riffEnd(ByteStream& bytes)
{
    const int64_t size = bytes.size();
    uint8_t head[12];
    if (size < 12 || bytes.seek(0, SEEK_SET) != 0 || !bytes.readFully(head, sizeof head)
        || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return -1;
    const uint32_t riffSize = AV_RL32(head + 4);
    int64_t end = riffSize >= 4 && riffSize != 0xFFFFFFFFu ? 8 + int64_t(riffSize) + (riffSize & 1) : -1;
    // The data chunk must lie within, whatever the RIFF size says.
    bool data = false;
    int64_t at = 12;
    for (int i = 0; i < 64 && at + 8 <= size && !data; ++i) {
        uint8_t chunk[8];
        if (bytes.seek(at, SEEK_SET) != at || !bytes.readFully(chunk, sizeof chunk))
            return -1;
        const uint32_t chunkSize = AV_RL32(chunk + 4);
        data = std::memcmp(chunk, "data", 4) == 0;
        // A data chunk of no stated size runs to the end of the file.
        if (data && (chunkSize == 0 || chunkSize == 0xFFFFFFFFu))
            return -1;
        at += 8 + int64_t(chunkSize) + (chunkSize & 1);
        if (data)
            end = std::max(end, at);
    }
    return data && end < size ? end : -1;
}

// Where the objects of an ASF file (header, data, indexes) end when more
// bytes follow them; -1 when nothing follows, or the data's size is not
// given. FFmpeg would take its length from the size of the whole file.
int64_t asfEnd(ByteStream& bytes)
{
    static constexpr uint8_t kHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static constexpr uint8_t kData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const int64_t size = bytes.size();
    uint8_t object[24];
    const auto objectAt = [&](int64_t at) {
        return at >= 0 && at + 24 <= size && bytes.seek(at, SEEK_SET) == at && bytes.readFully(object, sizeof object);
    };
    if (!objectAt(0) || std::memcmp(object, kHeader, 16) != 0)
        return -1;
    int64_t at = int64_t(AV_RL64(object + 16));
    if (!objectAt(at) || std::memcmp(object, kData, 16) != 0 || AV_RL64(object + 16) < 50)
        return -1;
    for (int i = 0; i < 16 && objectAt(at); ++i) {
        const uint64_t objectSize = AV_RL64(object + 16);
        if (objectSize < 24 || objectSize > uint64_t(size - at)
            || std::all_of(object, object + 16, [](uint8_t b) { return b == 0; }))
            break;
        at += int64_t(objectSize);
    }
    return at < size ? at : -1;
}

// Where zeros that run to the end of a file begin (an unfinished download),
// for containers of compressed audio, which never hold so many zeros in a
// row: FFmpeg would count them in a length it estimates from the size.
// -1 when the file does not end in them.
int64_t zeroTail(ByteStream& bytes)
{
    constexpr int kBlock = 256 << 10;
    constexpr int64_t kTailSlack = 16 << 10;
    const int64_t size = bytes.size();
    uint8_t magic[4];
    if (size < 4 * int64_t(kBlock) || bytes.seek(0, SEEK_SET) != 0 || !bytes.readFully(magic, sizeof magic)
        || (std::memcmp(magic, "OggS", 4) != 0 && std::memcmp(magic, "fLaC", 4) != 0))
        return -1;
    std::vector<uint8_t> block(kBlock);
    const auto zeros = [&](int64_t at) {
        return bytes.seek(at, SEEK_SET) == at && bytes.readFully(block.data(), kBlock)
               && std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
    };
    // Sound, then zeros: a few blocks looked at find where they meet.
    int64_t sound = 0;
    int64_t zero = size - kBlock;
    if (!zeros(zero))
        return -1;
    while (zero - sound > kBlock) {
        const int64_t mid = sound + (zero - sound) / 2;
        (zeros(mid) ? zero : sound) = mid;
    }
    // To the byte, with room for a last packet that ends in zeros.
    if (bytes.seek(sound, SEEK_SET) != sound || !bytes.readFully(block.data(), kBlock))
        return -1;
    const auto last = std::find_if(block.rbegin(), block.rend(), [](uint8_t b) { return b != 0; });
    return std::min(zero, sound + (block.rend() - last) + kTailSlack);
}

// The first `limit` bytes of a stream, as if it ended there; the file's
// own positions still say how large it is.
class Prefix : public ByteStream {
public:
    Prefix(std::unique_ptr<ByteStream> bytes, int64_t limit) : FBytes(std::move(bytes)), FLimit(limit) {}

    int read(uint8_t* buffer, int size) override
    {
        const int n = int(std::clamp<int64_t>(FLimit - FPos, 0, size));
        if (n == 0)
            return 0;
        const int got = FBytes->read(buffer, n);
        FPos += std::max(got, 0);
        return got;
    }
    int64_t seek(int64_t offset, int whence) override
    {
        const int64_t target = whence == SEEK_SET   ? offset
                               : whence == SEEK_CUR ? FPos + offset
                               : whence == SEEK_END ? FLimit + offset
                                                    : -1;
        if (target < 0 || target > FLimit || FBytes->seek(target, SEEK_SET) != target)
            return -1;
        FPos = target;
        return target;
    }
    int64_t size() const override { return FLimit; }
    int64_t filePosition(uint32_t mode) const override { return FBytes->filePosition(mode); }
    std::unique_ptr<ByteStream> reopen() const override
    {
        auto second = FBytes->reopen();
        return second ? std::make_unique<Prefix>(std::move(second), FLimit) : nullptr;
    }

private:
    std::unique_ptr<ByteStream> FBytes;
    const int64_t FLimit;
    int64_t FPos = 0;
};

}  // namespace

std::unique_ptr<ByteStream> cutAtAudioEnd(std::unique_ptr<ByteStream> bytes)
{
    int64_t end = riffEnd(*bytes);
    if (end < 0)
        end = asfEnd(*bytes);
    if (end < 0)
        end = zeroTail(*bytes);
    if (end > 0)
        bytes = std::make_unique<Prefix>(std::move(bytes), end);
    bytes->seek(0, SEEK_SET);
    return bytes;
}

}  // namespace snd
