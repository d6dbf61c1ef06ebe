// The quavix-sdl module: the device through SDL2 (ALSA, or a sound server
// when the user picks SDL's driver).
//
// A paused SDL device still runs its thread, writing silence, so an output
// that has rested for a while closes the device and opens it again when
// something plays.
//
// Only SDL's audio thread renders. The device is never paused: pausing
// takes SDL's lock on the callback, and so would wait for a period being
// mixed; instead the callback hands out silence, rendering nothing, while
// the output is stopped or has rested past the fade of what stopped.
//
// The device's periods are short (512 frames, two of them queued), and the
// callback keeps a few milliseconds rendered ahead of what it hands out: a
// change (a pause, a seek, the volume) makes those anew at the next period,
// crossing over from the old sound, so it is heard within about 40 ms and
// never clicks. A device that rests is silenced only once that fade is out.
//
// A device chosen (SdlWatch.h) is opened while SDL lists it, else the
// default; when that changes (chosen, unplugged, back) the device is
// opened anew on the closer thread, and the sound goes on from the first
// frame the old device had not played, fading in.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sound/Log.h"
#include "engine/sound/output/DeviceModule.h"
#include "engine/sound/output/Output.h"
#include "engine/sound/output/SdlWatch.h"

namespace snd {

namespace {

constexpr auto kCloseAfterRest = std::chrono::seconds(3);
constexpr auto kSilenceAfterRest = std::chrono::milliseconds(100);
constexpr int kPeriodFrames = 512;
// A sound that starts waits at most this long for its decoder before the
// rendered-ahead frames are made anew anyway.
constexpr auto kStartLimit = std::chrono::milliseconds(200);

class SdlOutput : public Output {
public:
    SdlOutput(Mixer& mixer, DeviceFeed& feed, SdlWatch* watch)
        : Output(mixer), FFeed(feed), FWatch(watch), FScratch(size_t(DeviceFeed::kFrames) * 2)
    {
    }
    ~SdlOutput() override
    {
        if (FWatch)
            FWatch->setListener({});
        {
            std::lock_guard lk(FLock);
            FQuit = true;
        }
        FWake.notify_all();
        if (FCloser.joinable())
            FCloser.join();
        std::lock_guard sdl(sdlAudioLock());
        if (FDevice != 0)
            SDL_CloseAudioDevice(FDevice);
        if (FAudioUp)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Nothing is opened yet: the device, and SDL's audio with it, opens
    // when something first plays, so a start shows the window sooner. One
    // that will not open then leaves the library on the null output.
    void open(uint32_t rate)
    {
        FRate = rate;
        FCloser = std::thread([this] { closeWhenRested(); });
        // Called with the watch's lock held: the watch is never asked with
        // ours held.
        if (FWatch) {
            FWatch->setListener([this] {
                {
                    std::lock_guard lk(FLock);
                    FRetarget = true;
                }
                FWake.notify_all();
            });
        }
    }

    bool start() override
    {
        const std::string target = FWatch ? FWatch->target() : std::string();
        Held lk(FLock);
        FTarget = target;
        FStarted = true;
        return apply(lk);
    }
    void stop() override
    {
        Held lk(FLock);
        FStarted = false;
        apply(lk);
    }
    bool setIdle(bool idle) override
    {
        const std::string target = FWatch ? FWatch->target() : std::string();
        {
            Held lk(FLock);
            FTarget = target;
            FIdle = idle;
            FIdleSince = std::chrono::steady_clock::now();
            if (!apply(lk))
                return false;
        }
        FWake.notify_all();
        return true;
    }
    int latencyFrames() const override { return FLatency + DeviceFeed::kFade; }
    void refresh(Change change) override { FChanges.fetch_or(1u << int(change)); }

private:
    // FLock, held.
    using Held = std::unique_lock<std::mutex>;

    // Opened running: the callback hands out silence till it is to play.
    bool openDevice(const Held&)
    {
        std::lock_guard sdl(sdlAudioLock());
        if (!FAudioUp && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            writeLog(LogRoom::Output, LogLevel::Warning, "SDL's audio did not start: %s", SDL_GetError());
            return false;
        }
        FAudioUp = true;
        SDL_AudioSpec want{};
        want.freq = int(FRate);
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kPeriodFrames;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        FDevice = FTarget.empty() ? 0 : SDL_OpenAudioDevice(FTarget.c_str(), 0, &want, &have, 0);
        FOpenedOn = FDevice != 0 ? FTarget : std::string();
        if (FDevice == 0)
            FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        FLatency = 2 * int(have.samples);
        if (FDevice == 0)
            writeLog(LogRoom::Output, LogLevel::Warning, "SDL's device did not open: %s", SDL_GetError());
        else
            SDL_PauseAudioDevice(FDevice, 0);  // none of our callbacks runs yet to wait for
        return FDevice != 0;
    }

    // The device plays while started and something plays (and a little
    // longer, for the fade of what stopped); false when it had to be opened
    // again and would not open.
    bool apply(const Held& lk)
    {
        const bool run = FStarted && !FIdle;
        if (run && FDevice == 0 && !openDevice(lk))
            return false;
        if (run && FSilent.load()) {
            FChanges.fetch_or(kResumed);  // seen by the first callback that renders
            FSilent = false;
        } else if (!FStarted) {
            FSilent = true;
        }
        return true;
    }

    // Closer thread: silences, then closes, a device that has rested long
    // enough.
    void closeWhenRested()
    {
        Held lk(FLock);
        while (!FQuit) {
            if (FRetarget) {
                FRetarget = false;
                lk.unlock();
                const std::string target = FWatch->target();
                lk.lock();
                FTarget = target;
                if (FDevice != 0 && FTarget != FOpenedOn)
                    reopen(lk);
                continue;
            }
            if (FDevice == 0 || !FIdle) {
                FWake.wait(lk);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!FSilent.load()) {
                if (now < FIdleSince + kSilenceAfterRest) {
                    FWake.wait_until(lk, FIdleSince + kSilenceAfterRest);
                    continue;
                }
                FSilent = true;
            }
            const auto due = FIdleSince + kCloseAfterRest;
            if (now < due) {
                FWake.wait_until(lk, due);
                continue;
            }
            closeDevice(lk);
        }
    }

    void closeDevice(const Held&)
    {
        std::lock_guard sdl(sdlAudioLock());
        SDL_CloseAudioDevice(FDevice);  // waits for a callback under way
        FDevice = 0;
    }

    // Closer thread: the device opened anew on FTarget. What the old one
    // held unplayed is handed out again, the sound fading in there.
    void reopen(const Held& lk)
    {
        closeDevice(lk);
        // No callback runs now: its own state is ours for the moment.
        FHanded = std::max<int64_t>(0, FHanded - FLatency);
        FChanges.fetch_or(kResumed);
        if (!openDevice(lk))
            writeLog(LogRoom::Output, LogLevel::Warning, "SDL's device did not open again");
    }

    // SDL's audio thread.
    static void callback(void* self, Uint8* stream, int bytes)
    {
        static_cast<SdlOutput*>(self)->feed(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
    }

    // SDL's audio thread: the changes asked for are made on the frames
    // rendered ahead, then `frames` are handed out, kFade kept ahead.
    void feed(float* out, int frames)
    {
        if (FSilent.load()) {
            std::fill(out, out + size_t(frames) * 2, 0.0f);
            return;
        }
        const unsigned changes = FChanges.exchange(0);
        if (changes & kResumed)
            FFeed.fadeIn(0);  // the frames kept ahead were never heard
        if (changes & (1u << int(Change::Start))) {
            FStarting = true;
            FStartSince = std::chrono::steady_clock::now();
        }
        if (changes & ((1u << int(Change::Mix)) | kResumed))
            FFeed.rewriteMix(FHanded, FScratch.data());
        if (changes & (1u << int(Change::Gain)))
            FFeed.rewriteGain(FHanded, FScratch.data());
        if (FStarting && (FFeed.soundReady() || std::chrono::steady_clock::now() - FStartSince > kStartLimit)) {
            FFeed.rewriteMix(FHanded, FScratch.data());
            FStarting = false;
        }
        const int64_t wanted = FHanded + frames + DeviceFeed::kFade;
        while (FFeed.end() < wanted)
            FFeed.render(FScratch.data(), int(std::min<int64_t>(wanted - FFeed.end(), DeviceFeed::kFrames)));
        FFeed.copy(FHanded, frames, out);
        FHanded += frames;
    }

    static constexpr unsigned kResumed = 1u << 8;

    DeviceFeed& FFeed;
    SdlWatch* const FWatch;  // the module's, outliving us; may be null
    // SDL's audio thread.
    std::vector<float> FScratch;
    int64_t FHanded = 0;  // frames handed to SDL
    bool FStarting = false;
    std::chrono::steady_clock::time_point FStartSince;
    std::atomic<unsigned> FChanges{0};  // bits of Change, and kResumed
    // The callback hands out silence and renders nothing: stopped, or
    // rested past the fade (or closed). Set with FLock held.
    std::atomic<bool> FSilent{true};
    std::mutex FLock;  // every call into SDL's device functions
    std::condition_variable FWake;
    std::thread FCloser;
    uint32_t FRate = 0;
    SDL_AudioDeviceID FDevice = 0;
    int FLatency = 0;
    bool FStarted = false;
    bool FIdle = true;
    bool FQuit = false;
    bool FAudioUp = false;  // SDL's audio subsystem is initialised
    std::string FTarget;    // the device to open, empty for the default
    std::string FOpenedOn;  // the device open, empty for the default
    bool FRetarget = false;  // the watch's target may have changed
    std::chrono::steady_clock::time_point FIdleSince = std::chrono::steady_clock::now();
};

}  // namespace

}  // namespace snd

QUAVIX_MODULE_ENTRY snd::Output* quavix_sdl_open(snd::Mixer& mixer, snd::DeviceFeed& feed, uint32_t rate,
                                                 snd::DeviceWatch* watch)
{
    static_assert(std::is_same_v<decltype(&quavix_sdl_open), snd::OutputOpen>);
    // The watch this module made, if any.
    auto* output = new snd::SdlOutput(mixer, feed, static_cast<snd::SdlWatch*>(watch));
    output->open(rate);
    return output;
}

QUAVIX_MODULE_ENTRY snd::DeviceWatch* quavix_sdl_watch()
{
    static_assert(std::is_same_v<decltype(&quavix_sdl_watch), snd::WatchOpen>);
    return new snd::SdlWatch;
}
