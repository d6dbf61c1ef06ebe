// The real device through SDL2 (PipeWire, PulseAudio or ALSA).

#include <SDL.h>

#include "engine/sound/Output.h"

namespace snd {

namespace {

class SdlOutput : public Output {
public:
    explicit SdlOutput(Mixer& mixer) : Output(mixer) {}
    ~SdlOutput() override
    {
        if (FDevice != 0)
            SDL_CloseAudioDevice(FDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(uint32_t rate)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec want{};
        want.freq = int(rate);
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        FLatency = 2 * int(have.samples);
        return FDevice != 0;
    }

    bool start() override
    {
        FStarted = true;
        apply();
        return true;
    }
    void stop() override
    {
        FStarted = false;
        apply();
    }
    void setIdle(bool idle) override
    {
        FIdle = idle;
        apply();
    }
    int latencyFrames() const override { return FLatency; }

private:
    // The device runs while started and something plays.
    void apply() { SDL_PauseAudioDevice(FDevice, FStarted && !FIdle ? 0 : 1); }

    // SDL's audio thread.
    static void callback(void* self, Uint8* stream, int bytes)
    {
        auto* out = static_cast<SdlOutput*>(self);
        out->FMixer.render(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)), false);
    }

    SDL_AudioDeviceID FDevice = 0;
    int FLatency = 0;
    bool FStarted = false;
    bool FIdle = true;
};

}  // namespace

std::unique_ptr<Output> openSdlOutput(Mixer& mixer, uint32_t rate)
{
    auto output = std::make_unique<SdlOutput>(mixer);
    if (!output->open(rate))
        return nullptr;
    return output;
}

}  // namespace snd
