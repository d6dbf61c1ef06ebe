// The .cda reader on any bytes, and the track it names opened on a small
// two-track disc image: a record that names a track plays that track, any
// other record is refused.

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "CdImage.h"
#include "Check.h"
#include "ScratchFolder.h"
#include "engine/sound/decode/CdSource.h"

namespace {

const std::string& discImage()
{
    static const std::string cue = [] {
        const std::string folder = fuzzing::ScratchFolder::instance().file("disc");
        std::filesystem::create_directories(folder);
        return testing_support::writeCdImage(folder, {{440.0, 0.5, 30}, {880.0, 0.25, 20}});
    }();
    return cue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string cue = discImage();
    const std::string cda = fuzzing::ScratchFolder::instance().write("Track.cda", data, size);
    const int track = snd::CdSource::trackOfCda(cda);
    FUZZ_CHECK(track >= 0 && track <= 99);
    auto source = snd::CdSource::open(cda, cue);
    FUZZ_CHECK(bool(source) == (track == 1 || track == 2));
    if (!source)
        return 0;
    std::vector<float> frames(2 * 4096);
    source->read(frames.data(), 4096);
    source->seek(source->lengthFrames() - 100);
    FUZZ_CHECK(source->read(frames.data(), 4096) == 100);
    return 0;
}
