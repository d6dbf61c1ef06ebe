#pragma once
// Helpers shared by the tests: fixture paths, a temporary folder that cleans
// up after itself, and a WAV writer for signals a test makes itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Path of a fixture in tests/data.
std::string dataFile(const std::string& name);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return FPath; }
    std::string file(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// Writes interleaved samples in -1..1 as a WAV file: bits 8, 16, 24 or 32
// integer PCM, or 32 with isFloat for IEEE float.
void writeWav(const std::string& path, const std::vector<float>& samples, int rate, int channels, int bits = 16,
              bool isFloat = false);

// A sine of the given frequency and amplitude, interleaved over all channels.
std::vector<float> sine(double hz, double seconds, int rate, int channels, double amplitude = 1.0);

// Amplitude of a frequency in one channel of interleaved stereo at 44.1 kHz.
double amplitudeAt(const std::vector<float>& stereo, double hz, int channel = 0);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// The bytes as lowercase hex digits, two a byte.
std::string hexBytes(const std::string& bytes);

// n bytes of noise, the same for the same seed.
std::string randomBytes(size_t n, uint32_t seed);

}  // namespace testing_support
