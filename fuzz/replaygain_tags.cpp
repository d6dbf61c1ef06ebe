// The ReplayGain tag reader on any bytes, named as any of the formats it
// knows (the bytes, not the name, decide how they are read): nothing
// crashes, memory stays bounded, and whatever it takes is a sane gain and
// peak.

#include <cmath>
#include <optional>
#include <string>

#include "Check.h"
#include "ScratchFolder.h"
#include "tags/ReplayGainTags.h"

namespace {

void checkSane(const tags::ReplayGainTags& t)
{
    for (const std::optional<double>& gain : {t.trackGainDb, t.albumGainDb})
        FUZZ_CHECK(!gain || (std::isfinite(*gain) && std::fabs(*gain) <= 64));
    for (const std::optional<double>& peak : {t.trackPeak, t.albumPeak})
        FUZZ_CHECK(!peak || (*peak > 0 && *peak <= 64));
    for (const bool album : {false, true})
        FUZZ_CHECK(std::isfinite(tags::PlaybackGainDb(t, album, 15, true)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"t.mp3", "t.flac", "t.ogg", "t.opus", "t.oga", "t.m4a", "t.wv",
                                         "t.ape", "t.mpc", "t.wav", "t.aiff", "t.tta", "t.wma", "t"};
    if (size == 0)
        return 0;
    const char* name = kNames[data[0] % (sizeof kNames / sizeof *kNames)];
    const std::string path = fuzzing::ScratchFolder::instance().write(name, data + 1, size - 1);
    checkSane(tags::ReadReplayGainTags(path));
    return 0;
}
