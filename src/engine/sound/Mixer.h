#pragma once
// Sums the playing channels and applies the master volume. The output's
// thread calls render; the control thread changes the channel list and the
// effect chains only while holding lock(), which render holds throughout.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace snd {

class Channel;

class Mixer {
public:
    static constexpr int kBlock = 1024;

    Mixer();

    // Audio thread: the next `frames` interleaved stereo frames.
    void render(float* out, int frames, bool waitForData);

    // Control thread.
    std::mutex& lock() { return FLock; }
    void add(std::shared_ptr<Channel> channel);     // with lock() held
    void remove(const Channel* channel);            // with lock() held
    void clear();                                   // with lock() held
    // 0..100 on a perceptual curve: 100 is unity, 0 silence.
    void setVolume(uint32_t volume);
    uint32_t volume() const { return FVolume.load(); }

private:
    std::mutex FLock;
    std::vector<std::shared_ptr<Channel>> FChannels;
    std::vector<float> FScratch;
    std::atomic<uint32_t> FVolume{100};
    std::atomic<float> FGain{1.0f};
};

}  // namespace snd
