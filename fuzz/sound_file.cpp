// The sound library opening any bytes as a local file, as the player does
// (a stream first, then a tracker module), and playing what opened: FFmpeg
// and libopenmpt behind our code, the decode thread, effects and output.

#include "ScratchFolder.h"
#include "SoundRun.h"
#include "engine/sound/SoundLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& lib = fuzzing::fuzzLibrary();
    const std::string path = fuzzing::ScratchFolder::instance().write("input", data, size);
    bool music = false;
    uint32_t handle = lib.StreamCreateFile(path, 0, 0, snd::SAMPLE_FX);
    if (handle == 0) {
        handle = lib.MusicLoad(path, 0, 0, snd::SAMPLE_FX, 0);
        music = true;
    }
    if (handle != 0)
        fuzzing::playBriefly(lib, handle, music);
    if (const uint32_t wma = lib.WMA_StreamCreateFile(path, 0, 0, snd::SAMPLE_FX))
        fuzzing::playBriefly(lib, wma, false);
    return 0;
}
