#pragma once
// The frames of MPEG audio (layers 1, 2 and 3) in a ByteStream, found as
// strictly after the stream lost its sync as at its start: a frame counts
// only where several follow one another, each where the one before ends.
// Bytes between frames (garbage, zeros, tags) are passed over cheaply, and
// a long run of them ends the audio: what follows an unfinished download or
// a damaged file never plays as noise, and no scan reads through it.
// Fewer frames count where they run to the end of the bytes and their
// content says they are audio as surely (see shortRunIsAudio).

#include <cstdint>
#include <vector>

#include "engine/sound/ByteStream.h"
#include "engine/sound/decode/MpegHeader.h"

namespace snd {

// Bytes of an ID3v2 tag starting at p (10 readable): 0 when there is none,
// -1 when its header is broken.
int64_t id3v2Size(const uint8_t* p);

// True when the n bytes at p, all that follow the last frame, are zeros
// then an APE tag then an ID3v1 tag (each optional): the end of a file.
bool onlyEndTags(const uint8_t* p, size_t n);

// Runs on one thread at a time: the opening one, then the decoding one.
class MpegFrames {
public:
    // Frames in a row that make MPEG audio, at the start and after a loss
    // of sync alike, unless fewer run to the end. Random bytes give four by
    // chance about once in 10^20 places.
    static constexpr int kChain = 4;
    // Bytes without a frame after which the audio has ended. Damage in the
    // middle of a file is passed over up to this; far more than any gap a
    // real file holds, and scanned in about a millisecond.
    static constexpr int64_t kMaxGap = 1 << 20;
    // Bytes of zeros and tags after the last frame that are looked through
    // to find the end of a short run.
    static constexpr int64_t kMaxTail = 32 * 1024;

    struct Frame {
        int64_t offset = 0;
        MpegHeader header;
        // header.bytes of it; a last frame cut short is made whole with zeros.
        const uint8_t* data = nullptr;
        // The first frame after the bytes broke off and went on from
        // elsewhere: what the decoder keeps of the frames before it (layer
        // III's bit reservoir) belongs to another stream.
        bool afterBreak = false;
    };

    explicit MpegFrames(ByteStream& bytes);

    // Starts at `offset`, where a frame of the stream is known to begin;
    // false when the bytes cannot go there. The bytes are read from there on.
    bool start(int64_t offset);
    // No byte at or after `end` is read (the end a scan found).
    void setEnd(int64_t end) { FEnd = end; }
    // The next frame, valid until the next call; false at the end of the
    // audio: the bytes ended or failed, or kMaxGap of them held no frame.
    bool next(Frame& frame);
    // True when kChain whole frames of one stream lie where the next frame
    // is due, read as far as needed, or fewer that run to the end of the
    // bytes and pass shortRunIsAudio: a stream that stops before that is no
    // stream to play.
    bool chainAhead();
    // Where the next read starts: after the last frame given.
    int64_t position() const { return FBufferAt + int64_t(FPos); }
    // A read failed (the bytes stopped coming), as against a plain end.
    bool failed() const { return FFailed; }

private:
    size_t fill(size_t wanted);
    bool skipTag(int64_t size);
    bool endsAfter(size_t need);
    bool resync(Frame& frame);
    bool FAfterBreak = false;
    bool give(Frame& frame, const MpegHeader& header);

    ByteStream& FBytes;
    std::vector<uint8_t> FBuffer;  // bytes [FBufferAt, FBufferAt + FFill) of the stream
    int64_t FBufferAt = 0;
    size_t FFill = 0;
    size_t FPos = 0;  // in FBuffer: where the next frame is looked for
    int64_t FEnd = INT64_MAX;
    bool FEof = false;  // nothing more to read
    bool FFailed = false;
    bool FInSync = false;  // a frame of FStream is expected at FPos
    MpegHeader FStream;
    int64_t FGap = 0;              // bytes passed over since the last frame
    std::vector<uint8_t> FPadded;  // a last frame cut short, made whole
};

}  // namespace snd
