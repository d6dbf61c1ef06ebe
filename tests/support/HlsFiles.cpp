/*
 * Makes test tones with ffmpeg's sine source, either cut into HLS segments with a playlist or as
 * one plain file. Both writers start from the words of toneInput, add what they need, put the
 * output path last and hand the result to runTool.
 */
#include "HlsFiles.h"

#include "Encoders.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace testing_support {

namespace {

// The tool reading the tone, up to where its output is named.
std::vector<std::string> toneInput(const HlsTone& tone)
{
    // The tool's sine has an amplitude of 1/8.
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
            "volume=" + std::to_string(tone.amplitude * 8),
            "-c:a",
            tone.codec,
            "-b:a",
            "64k"};
}

}  // namespace

bool writeHlsTone(const std::string& folder, const std::string& name, const HlsTone& tone)
{
    const bool fmp4 = std::strcmp(tone.segments, "fmp4") == 0;
    const std::string base = folder + "/" + name;
    // An amplitude of 0.5 becomes volume 4, and 4 times the source's 1/8 is 0.5 again.
    std::vector<std::string> words = toneInput(tone);
    words.insert(words.end(), {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_type",
                               tone.segments, "-hls_segment_filename", base + (fmp4 ? "%d.m4s" : "%d.ts")});
    // The init file is given by name alone, since ffmpeg puts it in the playlist's folder.
    if (fmp4)
        words.insert(words.end(), {"-hls_fmp4_init_filename", name + "_init.mp4"});
    if (tone.encrypted) {
        // AES-128 takes a key of exactly 16 bytes, so this text must keep its length.
        std::ofstream(base + ".key", std::ios::binary) << "0123456789abcdef";
        // The first line is the key's address as the playlist gives it, the second the path ffmpeg
        // reads the key from.
        std::ofstream(base + ".keyinfo") << name << ".key\n" << base << ".key\n";
        words.insert(words.end(), {"-hls_key_info_file", base + ".keyinfo"});
    }
    words.push_back(base + ".m3u8");
    return runTool(words) && std::filesystem::exists(base + ".m3u8");
}

bool writeTone(const std::string& path, const HlsTone& tone)
{
    std::vector<std::string> words = toneInput(tone);
    words.push_back(path);
    return runTool(words) && std::filesystem::exists(path);
}

}  // namespace testing_support
