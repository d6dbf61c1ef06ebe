#pragma once
// The bytes a decoder reads: a local file or a download in progress.

#include <cstdint>
#include <memory>

#include "engine/sound/StreamTags.h"

namespace snd {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Decode thread. Returns bytes read, 0 at the end, negative on failure.
    virtual int read(uint8_t* buffer, int size) = 0;
    // Decode thread. whence as for lseek; returns the new offset or -1.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    // Total bytes, -1 when not known.
    virtual int64_t size() const = 0;
    // Any thread: bytes available (FILEPOS_DOWNLOAD) or in all (FILEPOS_END).
    virtual int64_t filePosition(uint32_t mode) const = 0;
    // A second independent reader of the same bytes, for a scan that must
    // not disturb this one; nullptr when there can be none.
    virtual std::unique_ptr<ByteStream> reopen() const { return nullptr; }
    // True for bytes coming in over the network.
    virtual bool streamed() const { return false; }
    // Any thread: true while a read waits for bytes that have not arrived.
    virtual bool starved() const { return false; }
    // Any thread: a read waiting now or later gives up at once. Called before
    // the reader's thread is joined, so a stalled server cannot hold it.
    virtual void interrupt() {}
    // Any thread: what the stream says about what plays at the reader's
    // place; false when it says nothing (files, servers without titles).
    virtual bool tags(StreamTags& /*out*/) const { return false; }
    // Decode thread: true when the bytes [from, to) do not all come from one
    // connection (a station asked again goes on from elsewhere): whatever
    // spans the break is no whole frame.
    virtual bool brokenWithin(int64_t /*from*/, int64_t /*to*/) const { return false; }

    // Decode thread: exactly `size` bytes; false when fewer come.
    bool readFully(uint8_t* out, int size)
    {
        for (int done = 0; done < size;) {
            const int got = read(out + done, size - done);
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    }
};

}  // namespace snd
