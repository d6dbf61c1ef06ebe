#pragma once
// Music files in the formats beyond the described ones, encoded by the
// tools a desktop system has (ffmpeg, mpcenc) from a WAV file a test wrote,
// so what was put in is known to the sample.

#include <string>
#include <vector>

namespace testing_support {

struct EncodedFormat {
    const char* name;       // as the test's name shows it
    const char* extension;  // of the file written, without the dot
    // The encoder's arguments after ffmpeg's input; empty for a Musepack
    // file, which ffmpeg cannot write (mpcenc does).
    std::vector<std::string> ffmpegArgs;
};

// Every one of them that a tool here writes: FLAC, Opus, Vorbis in .oga,
// AAC in .m4a, .mp4 and a bare .aac, ALAC in .m4a, WavPack, Musepack and
// AIFF (also .aif and .aifc). Monkey's Audio has no encoder on Debian.
const std::vector<EncodedFormat>& EncodedFormats();

// Encodes the WAV file into path in the format; false, with the tool's
// complaint in error, when the tool is missing or fails.
bool encodeWav(const std::string& wav, const std::string& path, const EncodedFormat& format, std::string* error);

}  // namespace testing_support
