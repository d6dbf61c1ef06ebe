/*
 * Turns a WAV file into another music format by running ffmpeg or mpcenc as a child process.
 * encodeWav picks the tool by whether the format carries ffmpeg arguments, and run starts it,
 * waits for it and leaves its output in a log beside the target. After a failure that log becomes
 * the error text; it is deleted either way.
 */
#include "EncodedFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// Runs the tool with its output into a file; true when it ends with 0.
bool run(std::vector<std::string> words, const std::string& log)
{
    // argv points into the strings of words, so words must stay unchanged until the spawn is done.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the log is opened: stderr becomes a copy of what stdout is at that moment, so
    // complaints reach the log too.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid)
        return false;
    // A tool killed by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const std::vector<EncodedFormat>& EncodedFormats()
{
    // Built at the first call and kept for the run, so callers may hold the reference.
    static const std::vector<EncodedFormat> formats{
        {"Flac", "flac", {"-c:a", "flac"}},
        {"Opus", "opus", {"-c:a", "libopus", "-b:a", "128k"}},
        {"VorbisInOga", "oga", {"-c:a", "libvorbis", "-q:a", "5"}},
        {"AacInM4a", "m4a", {"-c:a", "aac", "-b:a", "160k"}},
        {"AacInMp4", "mp4", {"-c:a", "aac", "-b:a", "160k"}},
        {"AacBare", "aac", {"-c:a", "aac", "-b:a", "160k", "-f", "adts"}},
        {"AlacInM4a", "m4a", {"-c:a", "alac"}},
        {"WavPack", "wv", {"-c:a", "wavpack"}},
        {"Musepack", "mpc", {}},
        {"Aiff", "aiff", {"-c:a", "pcm_s16be", "-f", "aiff"}},
        {"AiffAsAif", "aif", {"-c:a", "pcm_s16be", "-f", "aiff"}},
        {"AiffAsAifc", "aifc", {"-c:a", "pcm_s16le", "-f", "aiff"}},
    };
    return formats;
}

bool encodeWav(const std::string& wav, const std::string& path, const EncodedFormat& format, std::string* error)
{
    const std::string log = path + ".log";
    std::vector<std::string> words;
    if (format.ffmpegArgs.empty()) {
        words = {"mpcenc", "--silent", "--overwrite", wav, path};
    } else {
        // -map_metadata -1 keeps the WAV file's tags out of the result; -y overwrites without
        // asking.
        words = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", wav, "-map_metadata", "-1"};
        words.insert(words.end(), format.ffmpegArgs.begin(), format.ffmpegArgs.end());
        words.push_back(path);
    }
    const bool ok = run(words, log) && std::filesystem::exists(path);
    if (!ok && error) {
        std::ifstream f(log);
        *error = words.front() + ": " + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::remove(log.c_str());
    return ok;
}

}  // namespace testing_support
