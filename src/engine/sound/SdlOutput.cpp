// The quavix-sdl module: the device through SDL2 (ALSA, or a sound server
// when the user picks SDL's driver).
//
// A paused SDL device still runs its thread, writing silence, so an output
// that has rested for a while closes the device and opens it again when
// something plays.

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/sound/ModuleEntries.h"
#include "engine/sound/Output.h"

namespace snd {

namespace {

constexpr auto kCloseAfterRest = std::chrono::seconds(3);

class SdlOutput : public Output {
public:
    SdlOutput(Mixer& mixer, RenderFn render) : Output(mixer), FRender(render) {}
    ~SdlOutput() override
    {
        {
            std::lock_guard lk(FLock);
            FQuit = true;
        }
        FWake.notify_all();
        if (FCloser.joinable())
            FCloser.join();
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
    }

    bool start() override
    {
        std::lock_guard lk(FLock);
        FStarted = true;
        return apply();
    }
    void stop() override
    {
        std::lock_guard lk(FLock);
        FStarted = false;
        apply();
    }
    bool setIdle(bool idle) override
    {
        {
            std::lock_guard lk(FLock);
            FIdle = idle;
            FIdleSince = std::chrono::steady_clock::now();
            if (!apply())
                return false;
        }
        FWake.notify_all();
        return true;
    }
    int latencyFrames() const override { return FLatency; }

private:
    // With FLock held.
    bool openDevice()
    {
        if (!FAudioUp && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        FAudioUp = true;
        SDL_AudioSpec want{};
        want.freq = int(FRate);
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 4096;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        FLatency = 2 * int(have.samples);
        return FDevice != 0;
    }

    // With FLock held. The device runs while started and something plays;
    // false when it had to be opened again and would not open.
    bool apply()
    {
        const bool run = FStarted && !FIdle;
        if (run && FDevice == 0 && !openDevice())
            return false;
        if (FDevice != 0)
            SDL_PauseAudioDevice(FDevice, run ? 0 : 1);
        return true;
    }

    // Closer thread: closes a device that has rested long enough.
    void closeWhenRested()
    {
        std::unique_lock lk(FLock);
        while (!FQuit) {
            if (FDevice == 0 || !FIdle) {
                FWake.wait(lk);
                continue;
            }
            const auto due = FIdleSince + kCloseAfterRest;
            if (std::chrono::steady_clock::now() < due) {
                FWake.wait_until(lk, due);
                continue;
            }
            SDL_CloseAudioDevice(FDevice);
            FDevice = 0;
        }
    }

    // SDL's audio thread.
    static void callback(void* self, Uint8* stream, int bytes)
    {
        auto* out = static_cast<SdlOutput*>(self);
        out->FRender(out->FMixer, reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
    }

    const RenderFn FRender;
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
    std::chrono::steady_clock::time_point FIdleSince = std::chrono::steady_clock::now();
};

}  // namespace

}  // namespace snd

QUAVIX_MODULE_ENTRY snd::Output* quavix_sdl_open(snd::Mixer& mixer, snd::RenderFn render, uint32_t rate)
{
    static_assert(std::is_same_v<decltype(&quavix_sdl_open), snd::OutputOpen>);
    auto* output = new snd::SdlOutput(mixer, render);
    output->open(rate);
    return output;
}
