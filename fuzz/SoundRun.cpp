/*
 * Drives an opened channel through effects, playback, measurements and seeks, pulling output
 * blocks by hand. The library is built on first use and shared by later inputs, so each run frees
 * its channel at the end. The output is cast without a test, so the library passed in must have
 * been made with the manual output, as fuzzLibrary makes it.
 */
#include "SoundRun.h"

#include <cstdlib>
#include <vector>

#include "Check.h"
#include "engine/sound/SoundLibrary.h"

namespace fuzzing {

namespace {

constexpr int kBlock = 4096;
constexpr int kBlocks = 4;

}  // namespace

snd::SoundLibrary& fuzzLibrary()
{
    // The lambda initialises a static, so Init and the settings run once, before the first caller
    // gets the reference.
    static snd::SoundLibrary& lib = []() -> snd::SoundLibrary& {
        static snd::SoundLibrary made(snd::manualOutputFactory());
        made.Init(-1, 44100, 0, nullptr);
        made.SetConfig(snd::CONFIG_BUFFER, 150);
        made.SetConfig(snd::CONFIG_NET_TIMEOUT, 2000);
        made.SetConfig(snd::CONFIG_NET_STALL, 1000);
        return made;
    }();
    return lib;
}

void playBriefly(snd::SoundLibrary& lib, uint32_t handle, bool music)
{
    auto* out = static_cast<snd::ManualOutput*>(lib.output());
    static std::vector<float> block(size_t(kBlock) * 2);
    static float fft[513];

    const uint32_t eq = lib.ChannelSetFX(handle, snd::FX_PARAMEQ, 0);
    lib.FXSetParameters(eq, snd::ParamEqParams{1000.0f, 18.0f, 6.0f});
    const uint32_t reverb = lib.ChannelSetFX(handle, snd::FX_REVERB, 0);
    lib.FXSetParameters(reverb, snd::ReverbParams{0.0f, -10.0f, 1200.0f, 0.1f});
    FUZZ_CHECK(lib.ChannelPlay(handle, false));

    const int64_t length = lib.ChannelGetLength(handle);
    // At most 4 * 4096 = 16384 frames, about 0.37 s at 44100 Hz; a channel that stops sooner ends
    // the loop.
    for (int i = 0; i < kBlocks && lib.ChannelIsActive(handle) != snd::Activity::Stopped; ++i) {
        out->render(block.data(), kBlock);
        for (float s : block)
            FUZZ_CHECK(s >= -1.0f && s <= 1.0f);  // also: no NaN reaches the device
        lib.ChannelGetLevel(handle);
        lib.ChannelGetData(handle, fft, snd::DATA_FFT1024);
        const int64_t position = lib.ChannelGetPosition(handle);
        FUZZ_CHECK(position >= 0);
        lib.StreamGetFilePosition(handle, snd::FILEPOS_DOWNLOAD);
    }
    // Without a positive length there is no middle to seek to. Play is called again because the
    // loop may have reached the end.
    if (length > 0) {
        lib.ChannelSetPosition(handle, uint64_t(length / 2));
        lib.ChannelPlay(handle, false);
        out->render(block.data(), kBlock);
        lib.ChannelSetPosition(handle, uint64_t(length));
        out->render(block.data(), kBlock);
    }
    lib.ChannelStop(handle);
    FUZZ_CHECK(music ? lib.MusicFree(handle) : lib.StreamFree(handle));
}

}  // namespace fuzzing
