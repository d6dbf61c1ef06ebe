#pragma once
// Fixed-capacity FIFO of interleaved stereo frames. Not synchronised: the
// channel guards it with its lock and only copies while holding it.
//
// The last `keep` frames read stay behind the read position, untouched by
// writes, so that an output that drops sound it had not yet played can give
// them back (unread) and have them played again.

#include <algorithm>
#include <cstring>
#include <vector>

namespace snd {

class RingBuffer {
public:
    explicit RingBuffer(int capacityFrames, int keepFrames = 0)
        : FData(size_t(capacityFrames + keepFrames) * 2), FCapacity(capacityFrames + keepFrames), FKeep(keepFrames)
    {
    }

    int size() const { return FSize; }
    // What may be written ahead of the read position.
    int capacity() const { return FCapacity - FKeep; }
    int space() const { return std::max(0, capacity() - FSize); }
    // Frames read that unread may still give back.
    int kept() const { return FKept; }
    void clear()
    {
        FSize = 0;
        FRead = 0;
        FKept = 0;
    }

    // Appends up to `frames`; returns how many fitted.
    int write(const float* in, int frames)
    {
        frames = std::min(frames, space());
        int writePos = (FRead + FSize) % FCapacity;
        int done = 0;
        while (done < frames) {
            int run = std::min(frames - done, FCapacity - writePos);
            std::memcpy(&FData[size_t(writePos) * 2], in + size_t(done) * 2, sizeof(float) * 2 * size_t(run));
            done += run;
            writePos = (writePos + run) % FCapacity;
        }
        FSize += frames;
        return frames;
    }

    // Removes up to `frames` into out; returns how many.
    int read(float* out, int frames)
    {
        frames = std::min(frames, FSize);
        int done = 0;
        while (done < frames) {
            int run = std::min(frames - done, FCapacity - FRead);
            std::memcpy(out + size_t(done) * 2, &FData[size_t(FRead) * 2], sizeof(float) * 2 * size_t(run));
            done += run;
            FRead = (FRead + run) % FCapacity;
        }
        FSize -= frames;
        FKept = std::min(FKeep, FKept + frames);
        return frames;
    }

    // Moves the read position back over up to `frames` of those kept;
    // returns how many.
    int unread(int frames)
    {
        frames = std::clamp(frames, 0, FKept);
        FRead = (FRead - frames + FCapacity) % FCapacity;
        FSize += frames;
        FKept -= frames;
        return frames;
    }

private:
    std::vector<float> FData;
    int FCapacity;
    int FKeep;
    int FRead = 0;
    int FSize = 0;
    int FKept = 0;
};

}  // namespace snd
