/*
 * Runs lame and ffmpeg as child processes for tests that need encoded files. lameEncode and
 * ffmpegEncode build a command line, and runTool starts it, waits for its end and turns its exit
 * status into true or false.
 */
#include "Encoders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

bool runTool(const std::vector<std::string>& words)
{
    // The argument array needs writable char pointers, which the const words cannot give; the copy
    // must outlive the spawn.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (auto& w : copy)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool lameEncode(const std::string& wav, const std::string& mp3, const std::vector<std::string>& extra)
{
    std::vector<std::string> words{"lame", "--quiet"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back(wav);
    words.push_back(mp3);
    return runTool(words);
}

bool ffmpegEncode(const std::string& in, const std::string& out, const std::vector<std::string>& codec)
{
    // -nostdin matters because runTool leaves the child the test's own standard input.
    std::vector<std::string> words{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", in};
    words.insert(words.end(), codec.begin(), codec.end());
    words.push_back(out);
    return runTool(words);
}

}  // namespace testing_support
