#pragma once
// Real encoders for the tests' own files: lame and the ffmpeg command-line
// tool, run with the arguments given, their output thrown away.

#include <string>
#include <vector>

namespace testing_support {

// Runs the program (a path, or a name looked for on the search path) with
// its arguments; true when it exited with status 0.
bool runTool(const std::vector<std::string>& words);

// lame on a WAV file, quietly; extra arguments before the file names.
bool lameEncode(const std::string& wav, const std::string& mp3, const std::vector<std::string>& extra = {});

// ffmpeg from one file to another; codec arguments between the two.
bool ffmpegEncode(const std::string& in, const std::string& out, const std::vector<std::string>& codec);

}  // namespace testing_support
