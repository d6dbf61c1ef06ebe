// The sound library opening any bytes as the body of an http address, as
// the player does (a stream first, then a tracker module), and playing what
// opened: curl, the download thread and its buffer, FFmpeg's reads through
// it and libopenmpt. The first byte picks how the body is framed.

#include <string>

#include "BodyServer.h"
#include "SoundRun.h"
#include "engine/sound/SoundLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static fuzzing::BodyServer server;
    const auto framing = fuzzing::BodyServer::Framing(data[0] & 3);
    const bool ranges = (data[0] & 4) != 0;
    server.serve(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), framing, ranges);

    auto& lib = fuzzing::fuzzLibrary();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/body.mp3";
    bool music = false;
    uint32_t handle = lib.StreamCreateURL(url, 0, snd::SAMPLE_FX);
    if (handle == 0) {
        handle = lib.MusicLoad(url, 0, 0, snd::SAMPLE_FX, 0);
        music = true;
    }
    if (handle != 0)
        fuzzing::playBriefly(lib, handle, music);
    return 0;
}
