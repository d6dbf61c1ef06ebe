#pragma once
// Fixed-capacity FIFO of interleaved stereo frames. Not synchronised: the
// channel guards it with its lock and only copies while holding it.

#include <algorithm>
#include <cstring>
#include <vector>

namespace snd {

class RingBuffer {
public:
    explicit RingBuffer(int capacityFrames) : FData(size_t(capacityFrames) * 2), FCapacity(capacityFrames) {}

    int size() const { return FSize; }
    int capacity() const { return FCapacity; }
    int space() const { return FCapacity - FSize; }
    void clear()
    {
        FSize = 0;
        FRead = 0;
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
        return frames;
    }

private:
    std::vector<float> FData;
    int FCapacity;
    int FRead = 0;
    int FSize = 0;
};

}  // namespace snd
