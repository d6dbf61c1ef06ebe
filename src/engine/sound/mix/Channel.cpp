#include "engine/sound/mix/Channel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/sound/Log.h"
#include "engine/sound/effects/EffectParams.h"
#include "engine/sound/mix/Spectrum.h"

namespace snd {

namespace {

// A pan or volume change glides over this long, so a turning knob does
// not step audibly.
constexpr int kGainGlideFrames = OUTPUT_RATE * 5 / 1000;

int framesForMs(uint32_t ms)
{
    return int(int64_t(ms) * OUTPUT_RATE / 1000);
}

// A decoder that throws (out of memory on a file that claims absurd
// sizes) ends or fails like one that returns -1, instead of ending the
// program from its thread.
template <class Call>
auto guarded(Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const std::exception& e) {
        writeLog(LogRoom::Decode, LogLevel::Warning, "the decoder failed: %s", e.what());
        return -1;
    }
}

}  // namespace

Channel::Channel(std::unique_ptr<Source> source, uint32_t bufferMs, bool music, bool autoFree)
    : FSource(std::move(source)),
      FRate(std::max(1, FSource->sampleRate())),
      FChannels(std::max(1, FSource->channels())),
      FMusic(music),
      FAutoFree(autoFree),
      FStreamed(FSource->streamed()),
      FRing(std::max(framesForMs(bufferMs), 2 * kChunk), kKeptFrames),
      FConverter(kChunk),
      FHistory(size_t(kHistory) * 2, 0.0f)
{
    FBuffering = FStreamed;
    FThread = std::thread([this] { decodeLoop(); });
}

Channel::Channel(SourceOpener opener, uint32_t bufferMs, bool autoFree)
    : FOpener(std::move(opener)),
      FOpenState(OpenState::Opening),
      FRate(OUTPUT_RATE),
      FChannels(2),
      FMusic(false),
      FAutoFree(autoFree),
      FStreamed(true),
      FRing(std::max(framesForMs(bufferMs), 2 * kChunk), kKeptFrames),
      FConverter(kChunk),
      FHistory(size_t(kHistory) * 2, 0.0f)
{
    FBuffering = true;
    FThread = std::thread([this] { decodeLoop(); });
}

Channel::~Channel()
{
    Source* source;
    {
        std::lock_guard lk(FLock);
        FQuit = true;
        source = FSource.get();
    }
    FChanged.notify_all();
    FCancel.cancel();  // an open still waiting for its server gives up
    if (source)
        source->interrupt();  // a decoder waiting for a stalled server lets go
    FThread.join();
}

// Decode thread, before anything else: a background open. What it finds
// is published under FLock; a failed open ends the channel as a broken
// stream would.
void Channel::openOnDecodeThread()
{
    OpenedSource opened;
    try {
        opened = FOpener(FCancel);
    } catch (const std::exception& e) {
        writeLog(LogRoom::Decode, LogLevel::Warning, "opening failed: %s", e.what());
        opened = {};  // out of memory on absurd sizes: nothing opened
    }
    FOpener = nullptr;
    {
        std::lock_guard lk(FLock);
        if (!opened.source || FQuit) {
            FSourceEnded = true;
            FOpenState = OpenState::Failed;
        } else {
            FRate = std::max(1, opened.source->sampleRate());
            FChannels = std::max(1, opened.source->channels());
            FMusic = opened.music;
            FSource = std::move(opened.source);
            FOpenState = OpenState::Open;
        }
    }
    FChanged.notify_all();
    // A source opened too late (the channel is going) is freed here, with
    // no lock held.
}

// Decode thread: keeps the ring full of the source's sound at OUTPUT_RATE,
// and carries out seeks asked for by the control thread.
void Channel::decodeLoop()
{
    if (FOpener)
        openOnDecodeThread();
    std::vector<float> chunk(size_t(kChunk) * 2);
    std::unique_lock lk(FLock);
    while (!FQuit) {
        if (FGainProbe) {
            runGainProbe(lk);
            continue;
        }
        if (FSeekPending) {
            const int64_t target = FSeekTarget;
            FSeekPending = false;
            lk.unlock();
            const int64_t actual = guarded([&] { return FSource->seek(target); });
            // What the converter holds is of the sound before; after a seek
            // that failed the sound goes on, and so does it.
            if (actual >= 0)
                FConverter.flush();
            lk.lock();
            if (!FSeekPending) {
                FRing.clear();
                FPlayedOut = 0;
                // A seek that cannot be done (a part of a download not yet
                // there) leaves the sound going on from where it was.
                FBaseFrame = actual >= 0 ? actual : FSeekFallback;
            }
            FChanged.notify_all();
            continue;
        }
        if (FSourceEnded || !decoderWanted()) {
            FChanged.wait(lk);
            continue;
        }
        lk.unlock();
        const int got = guarded([&] { return FConverter.read(*FSource, chunk.data(), kChunk); });
        lk.lock();
        if (FSeekPending)
            continue;  // decoded before the seek: not wanted
        if (got <= 0)
            FSourceEnded = true;
        else
            FRing.write(chunk.data(), got);
        FChanged.notify_all();
    }
}

// Decode thread, FLock held by lk: the probe runs without it, as it may
// read the disk; whatever it finds, the sound held for it goes on.
void Channel::runGainProbe(std::unique_lock<std::mutex>& lk)
{
    GainProbe probe = std::move(FGainProbe);
    FGainProbe = nullptr;
    lk.unlock();
    float db = std::numeric_limits<float>::quiet_NaN();
    try {
        db = probe();
    } catch (const std::exception& e) {
        writeLog(LogRoom::Decode, LogLevel::Warning, "reading the loudness failed: %s", e.what());
    }
    probe = nullptr;
    lk.lock();
    if (!FGainSetHere && !std::isnan(db))
        FLoudness = dbToGain(std::clamp(db, -96.0f, 48.0f));
    FGainHeld = false;
    FChanged.notify_all();
}

// FLock held.
bool Channel::decoderWanted()
{
    const int space = FRing.space();
    if (space < kChunk) {
        FDecoderResting = true;
        return false;
    }
    if (FDecoderResting && space < refillSpace() && FRing.size() >= FWanted && !FBuffering)
        return false;
    FDecoderResting = false;
    return true;
}

void Channel::play(bool restart)
{
    bool rewind;
    {
        std::lock_guard lk(FLock);
        rewind = restart || FEnded;
    }
    if (rewind && isOpen())
        setPosition(0);
    FState = Activity::Playing;
}

void Channel::pause(int latency)
{
    std::lock_guard lk(FLock);
    FPausedOut = std::max<int64_t>(0, FPlayedOut - latency);
    FState = Activity::Paused;
}

void Channel::stop(int latency)
{
    // Stopping a stopped channel does nothing: no buffer to drop, and the
    // decoder is not sent to seek again.
    if (FState.load() == Activity::Stopped)
        return;
    // What is buffered goes; a later play continues where the sound stopped.
    const int64_t heard = positionFrames(latency);
    FState = Activity::Stopped;
    bool ended;
    {
        std::lock_guard lk(FLock);
        ended = FEnded;
    }
    if (!ended)
        setPosition(heard);
}

int64_t Channel::positionFrames(int latency) const
{
    std::lock_guard lk(FLock);
    int64_t out = FPlayedOut;
    const Activity state = FState.load();
    if (state == Activity::Playing)
        out = std::max<int64_t>(0, out - latency);
    else if (state == Activity::Paused)
        out = std::min(out, FPausedOut);
    return FBaseFrame + out * FRate / OUTPUT_RATE;
}

void Channel::setPosition(int64_t frame)
{
    if (!isOpen())
        return;  // nothing to seek in yet, or ever
    {
        std::lock_guard lk(FLock);
        if (!FSeekPending)
            FSeekFallback = FBaseFrame + (FPlayedOut + FRing.size()) * FRate / OUTPUT_RATE;
        FSeekPending = true;
        FSeekTarget = std::max<int64_t>(0, frame);
        FRing.clear();
        FBaseFrame = FSeekTarget;
        FPlayedOut = 0;
        FPausedOut = 0;
        FTakenRun = 0;
        FSourceEnded = false;
        FEnded = false;
    }
    FChanged.notify_all();
}

void Channel::setPan(int pan)
{
    FPan = std::clamp(pan, -100, 100);
    const float volume = float(FVolume.load()) / 100.0f;
    FGainL = volume * (FPan > 0 ? 1.0f - float(FPan) / 100.0f : 1.0f);
    FGainR = volume * (FPan < 0 ? 1.0f + float(FPan) / 100.0f : 1.0f);
}

void Channel::setVolume(int volume)
{
    FVolume = std::clamp(volume, 0, 100);
    setPan(FPan);
}

void Channel::setLoudnessGain(float db)
{
    if (std::isnan(db))
        return;
    std::lock_guard lk(FLock);
    FGainSetHere = true;
    FLoudness = dbToGain(std::clamp(db, -96.0f, 48.0f));
}

void Channel::setGainProbe(GainProbe probe)
{
    {
        std::lock_guard lk(FLock);
        FGainProbe = std::move(probe);
        FGainHeld = FGainProbe && FState.load() == Activity::Stopped;
    }
    FChanged.notify_all();
}

bool Channel::buffering() const
{
    std::lock_guard lk(FLock);
    return FBuffering;
}

bool Channel::ended() const
{
    std::lock_guard lk(FLock);
    return FEnded;
}

// Not the audio thread. A stalled server must not hold the output, so a
// network stream is waited for only while its decoder is not starved.
void Channel::waitForDecoder(int frames)
{
    std::unique_lock lk(FLock);
    const auto ready = [&] {
        if (FQuit)
            return true;
        if (FGainHeld)
            return false;
        if (FSourceEnded && !FSeekPending)
            return true;
        return FBuffering ? FRing.space() < kChunk : FRing.size() >= frames;
    };
    FWanted = frames;
    FChanged.notify_all();  // a resting decoder looks again
    if (!FStreamed) {
        FChanged.wait(lk, ready);
        FWanted = 0;
        return;
    }
    // The decoder says nothing when it starts waiting for bytes, so look.
    while (!ready() && !starvedLocked())
        FChanged.wait_for(lk, std::chrono::milliseconds(2));
    FWanted = 0;
}

// The channel's own chain, on the audio thread: decoded frames -> loudness
// gain -> effects -> pan and volume -> the history levels and the spectrum
// read -> the mix. Sound held back for its gain is silence here. When the
// sound ends inside the block and a follower takes over, only this
// channel's own frames go through the effects; the follower's go on through
// them from the next frame, so no silence comes between.
void Channel::renderAdd(float* mix, float* scratch, int frames, int64_t at)
{
    if (at + frames <= FRenderedTo)
        return;
    FRenderedTo = at + frames;
    bool endedNow = false;
    bool held = false;
    const int got = takeDecoded(scratch, frames, at, endedNow, held);
    Channel* next = endedNow ? FFollower.load() : nullptr;
    if (next && !next->beginFollowing())
        next = nullptr;
    const int shaped = next ? got : frames;
    if (!held)
        FLoudnessHeard.process(scratch, shaped, FLoudness.load());
    FEffects->process(scratch, shaped);
    applyPanAndVolume(scratch, shaped);
    writeHistory(scratch, shaped);
    for (int i = 0; i < 2 * shaped; ++i)
        mix[i] += scratch[i];
    if (next && got < frames)
        next->renderAdd(mix + size_t(got) * 2, scratch, frames - got, at + got);
}

// Audio thread: the leader's sound has ended; false when this channel no
// longer waits for it, or has nothing to play.
bool Channel::beginFollowing()
{
    if (FOpenState.load() == OpenState::Failed)
        return false;
    bool waiting = true;
    if (!FWaitsToFollow.compare_exchange_strong(waiting, false))
        return false;
    FState = Activity::Playing;
    return true;
}

bool Channel::leaveLeader()
{
    bool waiting = true;
    return FWaitsToFollow.compare_exchange_strong(waiting, false);
}

void Channel::rewind(int64_t from)
{
    FRenderedTo = std::min(FRenderedTo, from);
    int back = 0;
    {
        std::lock_guard lk(FLock);
        if (FEnded || FSeekPending || FTakenEnd <= from)
            return;
        back = FRing.unread(int(std::min<int64_t>(FTakenEnd - from, FTakenRun)));
        FPlayedOut -= back;
        FTakenEnd -= back;
        FTakenRun -= back;
    }
    std::lock_guard lk(FHistoryLock);
    FHistoryWrite = (FHistoryWrite - back % kHistory + kHistory) % kHistory;
}

bool Channel::soundReady() const
{
    std::lock_guard lk(FLock);
    if (FQuit)
        return true;
    if (FGainHeld)
        return false;
    if (FSourceEnded && !FSeekPending)
        return true;
    if (FSeekPending)
        return false;
    if (FStreamed && (FBuffering || starvedLocked()))
        return true;
    return FRing.size() >= kChunk;
}

// Audio thread: the next frames from the ring, silence after what it has.
// Notes the end of the sound, and a network stream that ran dry; held
// while the sound is held back for its loudness gain.
int Channel::takeDecoded(float* out, int frames, int64_t at, bool& endedNow, bool& heldBack)
{
    int got = 0;
    bool wakeDecoder = false;
    bool held = false;
    {
        std::lock_guard lk(FLock);
        held = FGainHeld;
        if (FBuffering && (FRing.space() < kChunk || FSourceEnded))
            FBuffering = false;
        if (!FBuffering && !held) {
            got = FRing.read(out, frames);
            FPlayedOut += got;
            if (got > 0) {
                if (at != FTakenEnd)
                    FTakenRun = 0;
                FTakenEnd = at + got;
                FTakenRun += got;
            }
            if (got < frames && FSourceEnded && !FSeekPending && FRing.size() == 0) {
                FEnded = true;
                endedNow = FState.load() == Activity::Playing;
                FState = Activity::Stopped;
            } else if (got < frames && FStreamed && !FSourceEnded && starvedLocked()) {
                FBuffering = true;  // ran dry: gather a full buffer again
            }
        }
        wakeDecoder = !FDecoderResting || FRing.space() >= refillSpace() || FBuffering;
    }
    if (wakeDecoder)
        FChanged.notify_all();
    std::fill(out + size_t(got) * 2, out + size_t(frames) * 2, 0.0f);
    heldBack = held;
    return got;
}

void Channel::applyPanAndVolume(float* frames, int count)
{
    const float gl = FGainL.load();
    const float gr = FGainR.load();
    // A channel's first sound starts at its own pan and volume.
    const int steps = FGainsHeard ? kGainGlideFrames : 1;
    FGainsHeard = true;
    if (gl != FHeardL.target())
        FHeardL.to(gl, steps);
    if (gr != FHeardR.target())
        FHeardR.to(gr, steps);
    int i = 0;
    for (; i < count && (FHeardL.gliding() || FHeardR.gliding()); ++i) {
        frames[2 * i] *= FHeardL.next();
        frames[2 * i + 1] *= FHeardR.next();
    }
    const float l = FHeardL.value();
    const float r = FHeardR.value();
    for (; i < count; ++i) {
        frames[2 * i] *= l;
        frames[2 * i + 1] *= r;
    }
}

void Channel::writeHistory(const float* frames, int count)
{
    std::lock_guard lk(FHistoryLock);
    for (int done = 0; done < count;) {
        const int run = std::min(count - done, kHistory - FHistoryWrite);
        std::copy(frames + size_t(done) * 2, frames + size_t(done + run) * 2,
                  FHistory.begin() + ptrdiff_t(FHistoryWrite) * 2);
        done += run;
        FHistoryWrite = (FHistoryWrite + run) % kHistory;
    }
}

void Channel::recentFrames(float* out, int latency) const
{
    constexpr int kFrames = 1024;
    latency = std::clamp(latency, 0, kHistory - kFrames);
    std::lock_guard lk(FHistoryLock);
    int at = (FHistoryWrite - latency - kFrames + 2 * kHistory) % kHistory;
    for (int i = 0; i < kFrames; ++i) {
        out[2 * i] = FHistory[size_t(at) * 2];
        out[2 * i + 1] = FHistory[size_t(at) * 2 + 1];
        at = (at + 1) % kHistory;
    }
}

uint32_t Channel::level(int latency) const
{
    constexpr int kWindow = OUTPUT_RATE / 50;  // 20 ms
    float recent[1024 * 2];
    recentFrames(recent, latency);
    return Spectrum::peakLevel(recent + (1024 - kWindow) * 2, kWindow);
}

}  // namespace snd
