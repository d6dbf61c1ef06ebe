#pragma once
// One open channel: a source decoding ahead on its own thread, converted
// there to the output rate, into a ring of output-rate frames; the effects
// attached to it, its pan and volume, and a history of what it played for
// levels and the spectrum. A channel may also open its source on that
// thread (an address that may take seconds to answer): until then it is
// silent, has no length and cannot seek.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sound/OpenCancel.h"
#include "engine/sound/Source.h"
#include "engine/sound/decode/RateConverter.h"
#include "engine/sound/effects/EffectChain.h"
#include "engine/sound/effects/Glide.h"
#include "engine/sound/effects/LoudnessGain.h"
#include "engine/sound/mix/RingBuffer.h"

namespace snd {

enum class Activity { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };
enum class OpenState { Opening, Open, Failed };

// What an open on the decode thread found; no source when nothing plays.
struct OpenedSource {
    std::unique_ptr<Source> source;
    bool music = false;
};
// Runs on the decode thread; gives up soon once `cancel` is cancelled.
using SourceOpener = std::function<OpenedSource(OpenCancel& cancel)>;
// Runs once on the decode thread and gives the channel's loudness gain in
// dB (NaN: none, the sound untouched). It may read the disk.
using GainProbe = std::function<float()>;

class Channel {
public:
    Channel(std::unique_ptr<Source> source, uint32_t bufferMs, bool music, bool autoFree);
    // Opens in the background; the bytes come over the network.
    Channel(SourceOpener opener, uint32_t bufferMs, bool autoFree);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Any thread. Until the source is open the units are those of the
    // output (stereo at OUTPUT_RATE); nothing is measured in them by then.
    bool isMusic() const { return FMusic.load(); }
    bool autoFree() const { return FAutoFree; }
    int sampleRate() const { return FRate.load(); }
    int sourceChannels() const { return FChannels.load(); }
    int blockAlign() const { return FChannels.load() * 2; }
    OpenState openState() const { return FOpenState.load(); }

    // Control thread.
    void play(bool restart);
    // The position stays where the sound was heard when the pause came,
    // the output's latency (in output frames) before what was taken,
    // however late the output takes back what it had queued.
    void pause(int latency = 0);
    // Drops what is buffered; a later play goes on from what was heard, the
    // output's latency (in output frames) before what was taken.
    void stop(int latency = 0);
    Activity activity() const { return FState.load(); }
    // Waiting for a network stream to fill the buffer: silent, not moving.
    bool buffering() const;
    // Played to the end of its sound (or its stream broke), not stopped by hand.
    bool ended() const;
    int64_t lengthFrames() const { return isOpen() ? FSource->lengthFrames() : -1; }
    int64_t filePosition(uint32_t mode) const { return isOpen() ? FSource->filePosition(mode) : -1; }
    bool tags(StreamTags& out) const { return isOpen() && FSource->tags(out); }
    // Source frame being heard, given the output's latency in output frames.
    int64_t positionFrames(int latency) const;
    void setPosition(int64_t frame);
    void setPan(int pan);        // -100..100
    void setVolume(int volume);  // 0..100
    // The loudness gain ahead of the effects, in dB (-96..48; NaN is
    // ignored); what is heard glides to it.
    void setLoudnessGain(float db);
    // The loudness gain found by probe on the decode thread. A channel that
    // has not started yet keeps its sound back (silent, not moving) until
    // the probe has run, so its first sound has that gain; a gain set by
    // setLoudnessGain meanwhile wins over the probe's.
    void setGainProbe(GainProbe probe);
    // Peak of the last 20 ms heard, left in the low 16 bits.
    uint32_t level(int latency) const;
    // The 1024 frames most recently heard, interleaved stereo.
    void recentFrames(float* out, int latency) const;

    // Control thread: the effects, changed as EffectChain says.
    EffectChain& effects() { return *FEffects; }
    bool sharesEffectsWith(const Channel& other) const { return FEffects == other.FEffects; }

    // Control thread. The channel that begins where this one's sound ends;
    // null for none. The follower is linked with awaitLeader() after it
    // took on this channel's effects (takeEffectsOf), while it is stopped.
    Channel* follower() const { return FFollower.load(); }
    void setFollower(Channel* next) { FFollower.store(next); }
    void takeEffectsOf(const Channel& leader) { FEffects = leader.FEffects; }
    void awaitLeader() { FWaitsToFollow.store(true); }
    // Any thread: linked and waiting for the end of the channel it follows.
    bool waitsToFollow() const { return FWaitsToFollow.load(); }
    // Control thread: no longer waits for a leader; true when it still did
    // (it has not begun, and now will not by itself).
    bool leaveLeader();

    // Audio thread: adds `frames` of this channel's sound into mix, at
    // output frame `at` of the mixer's count. scratch holds at least
    // 2 * frames floats. Frames the decoder has not yet delivered are
    // silence.
    // A follower that begins inside the block is rendered from there, and
    // the later call for the same block is then skipped.
    void renderAdd(float* mix, float* scratch, int frames, int64_t at);
    // Audio thread, between renders: the output dropped what it had not
    // played from output frame `from` on, so the frames this channel gave
    // it from there go back into its ring (as far as it kept them) and its
    // position with them. A channel that played to its end keeps its end.
    void rewind(int64_t from);
    // Audio thread: the sound from the position on is decoded (or none
    // will come soon: an ended source, a network stream filling its
    // buffer), so an output may replace what it queued with it now.
    bool soundReady() const;

    // Frames a channel keeps after playing them, for rewind: more than any
    // output queues.
    static constexpr int kKeptFrames = 8192;

    // An output pulled by hand, on its rendering thread before it renders:
    // blocks until the decoder has `frames` ready (or has no more: the
    // sound ended), and sound held for its gain probe is let go, so what
    // the next render hears does not depend on the decoder's pace. A
    // network stream whose decoder waits for bytes, or
    // one still opening, is not waited for: that could take as long as the
    // server likes, and it plays silence as it would on a device.
    void waitForDecoder(int frames);

private:
    bool isOpen() const { return FOpenState.load() == OpenState::Open; }
    void openOnDecodeThread();
    bool starvedLocked() const { return !FSource || FSource->starved(); }
    void decodeLoop();
    void runGainProbe(std::unique_lock<std::mutex>& lk);
    int takeDecoded(float* out, int frames, int64_t at, bool& endedNow, bool& held);
    bool beginFollowing();
    void applyPanAndVolume(float* frames, int count);
    void writeHistory(const float* frames, int count);

    static constexpr int kChunk = 1024;
    static constexpr int kHistory = 16384;

    // Set once, by the decode thread before FOpenState becomes Open; read
    // without FLock only after seeing Open.
    std::unique_ptr<Source> FSource;
    SourceOpener FOpener;  // decode thread only
    OpenCancel FCancel;
    std::atomic<OpenState> FOpenState{OpenState::Open};
    std::atomic<int> FRate;
    std::atomic<int> FChannels;
    std::atomic<bool> FMusic;
    const bool FAutoFree;
    const bool FStreamed;

    std::atomic<Activity> FState{Activity::Stopped};
    std::atomic<float> FGainL{1.0f};
    std::atomic<float> FGainR{1.0f};
    std::atomic<int> FPan{0};
    std::atomic<int> FVolume{100};
    std::atomic<float> FLoudness{1.0f};  // the loudness gain's factor

    // Guarded by FLock.
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    RingBuffer FRing;
    bool FSeekPending = false;
    int64_t FSeekTarget = 0;
    int64_t FSeekFallback = 0;  // where the source goes on if the seek fails
    bool FSourceEnded = false;
    bool FEnded = false;  // played to its end, not stopped by hand
    bool FQuit = false;
    bool FBuffering = false;  // filling the ring before playing (streams)
    // Once the ring is full the decoder sleeps until a quarter of it is
    // free (or a waiting reader wants more than is there): a few large
    // refills a second instead of one after every period the device takes.
    bool FDecoderResting = false;
    int FWanted = 0;  // frames a waiting reader needs
    bool decoderWanted();
    int refillSpace() const { return std::max(kChunk, FRing.capacity() / 4); }
    int64_t FBaseFrame = 0;  // source frame where the ring's stream began
    int64_t FPlayedOut = 0;  // output frames taken from the ring since then
    int64_t FPausedOut = 0;  // FPlayedOut heard when paused
    // The mixer's output frame after the last one taken from the ring, and
    // how many were taken in a row up to it since the position last moved.
    int64_t FTakenEnd = 0;
    int64_t FTakenRun = 0;
    GainProbe FGainProbe;       // still to run on the decode thread
    bool FGainHeld = false;     // the sound waits for the probe
    bool FGainSetHere = false;  // setLoudnessGain was called: the probe's gain is late

    // Audio thread: the pan and volume being heard, gliding to FGainL/R.
    Glide<float> FHeardL{1.0f};
    Glide<float> FHeardR{1.0f};
    bool FGainsHeard = false;
    LoudnessGain FLoudnessHeard;

    RateConverter FConverter;  // decode thread only

    // Shared with the channel this one follows, or that follows it.
    std::shared_ptr<EffectChain> FEffects = std::make_shared<EffectChain>();
    std::atomic<Channel*> FFollower{nullptr};
    std::atomic<bool> FWaitsToFollow{false};
    // Audio thread: the mixer frame after the last one rendered.
    int64_t FRenderedTo = INT64_MIN;

    // Guarded by FHistoryLock.
    mutable std::mutex FHistoryLock;
    std::vector<float> FHistory;
    int FHistoryWrite = 0;

    std::thread FThread;
};

}  // namespace snd
