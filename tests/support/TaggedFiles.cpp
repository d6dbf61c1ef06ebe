/*
 * Turns a tone and its tags into command lines for ffmpeg and lame and runs them through runTool.
 * Both writers begin with the words of toneInput, then append what follows the input: codec, tags,
 * output path. Success means that the tool reported it and the file is there.
 */
#include "TaggedFiles.h"

#include "Encoders.h"

#include <filesystem>

namespace testing_support {

namespace {

// The tool's sine has an amplitude of 1/8.
std::vector<std::string> toneInput(const TaggedTone& tone)
{
    // An amplitude of 0.25 gives volume 0.25 * 8 = 2, and 2 * 1/8 is 0.25 again.
    return {"/usr/bin/ffmpeg",
            "-nostdin",
            "-hide_banner",
            "-loglevel",
            "error",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=" + std::to_string(tone.hz) + ":sample_rate=44100:duration=" + std::to_string(tone.seconds),
            "-af",
            // Both sides at the tone's amplitude (-ac 2 would lower them 3 dB).
            "volume=" + std::to_string(tone.amplitude * 8) + ",pan=stereo|c0=c0|c1=c0"};
}

}  // namespace

bool writeTaggedTone(const std::string& path, const Metadata& tags, const TaggedTone& tone, const std::string& codec)
{
    std::vector<std::string> words = toneInput(tone);
    if (!codec.empty())
        words.insert(words.end(), {"-c:a", codec});
    // ffmpeg applies options to the output named after them, so the tags must come before the
    // path.
    for (const auto& [key, value] : tags)
        words.insert(words.end(), {"-metadata", key + "=" + value});
    words.push_back(path);
    return runTool(words) && std::filesystem::exists(path);
}

bool writeLameTone(const std::string& path, const std::vector<std::string>& frames, const TaggedTone& tone)
{
    const std::string wav = path + ".wav";
    std::vector<std::string> words = toneInput(tone);
    words.insert(words.end(), {"-c:a", "pcm_s16le", wav});
    if (!runTool(words))
        return false;
    std::vector<std::string> lame{"/usr/bin/lame", "--quiet", "-b", "192"};
    for (const std::string& frame : frames)
        lame.insert(lame.end(), {"--tv", frame});
    lame.insert(lame.end(), {wav, path});
    const bool made = runTool(lame);
    // The WAV between the two tools goes whether or not lame succeeded, so its result is kept in
    // made first.
    std::filesystem::remove(wav);
    return made && std::filesystem::exists(path);
}

}  // namespace testing_support
