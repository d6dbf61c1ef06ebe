/*
 * Makes the material tests work on and measures what comes back. writeWav builds a whole file in
 * memory, with put16 and put32 laying down its little-endian fields, and leaves the writing to
 * writeFile. sine and amplitudeAt are counterparts: one fills interleaved frames, the other finds
 * how strong a frequency is in one side of a stereo recording.
 */
#include "TestFiles.h"

#include <random>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace testing_support {

std::string dataFile(const std::string& name)
{
    return std::string(QUAVIX_TEST_DATA) + "/" + name;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "quavix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads keep a failed clean-up from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    // A test may have made a folder unwritable; give rights back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A folder gets its rights here before increment descends into it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(FPath, ec);
}

namespace {
void put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
}  // namespace

void writeWav(const std::string& path, const std::vector<float>& samples, int rate, int channels, int bits,
              bool isFloat)
{
    const int bytesPer = bits / 8;
    std::string data;
    data.reserve(samples.size() * bytesPer);
    for (float s : samples) {
        // Samples beyond full scale saturate; without this the integer forms would wrap round.
        double v = std::clamp<double>(s, -1.0, 1.0);
        if (isFloat) {
            float f = float(v);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            put32(data, u);
        } else if (bits == 8) {
            // 8-bit WAV is unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
            data.push_back(char(uint8_t(std::lround(v * 127.0) + 128)));
        } else {
            // At 16 bits the scale is 32767, so -1 becomes -32767 and both signs reach equally
            // far.
            const double scale = std::ldexp(1.0, bits - 1) - 1.0;
            int64_t q = std::llround(v * scale);
            for (int b = 0; b < bytesPer; ++b)
                data.push_back(char((uint64_t(q) >> (8 * b)) & 0xff));
        }
    }
    std::string out = "RIFF";
    // The RIFF size leaves out the file's first 8 bytes: a 44-byte header less 8 is 36.
    put32(out, uint32_t(36 + data.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, isFloat ? 3 : 1);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bytesPer);
    put16(out, channels * bytesPer);
    put16(out, bits);
    out += "data";
    put32(out, uint32_t(data.size()));
    out += data;
    writeFile(path, out);
}

std::vector<float> sine(double hz, double seconds, int rate, int channels, double amplitude)
{
    const size_t frames = size_t(std::llround(seconds * rate));
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        float v = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
    return out;
}

// Correlates with a cosine and a sine, so the phase of the tone does not matter. A sine of
// amplitude 0.5 over n frames sums to about 0.5 * n / 2, which the factor 2 / n turns back into
// 0.5; the fit is closest when the stretch holds whole periods. An empty recording gives 0.
double amplitudeAt(const std::vector<float>& stereo, double hz, int channel)
{
    constexpr double kRate = 44100;
    double re = 0, im = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2, ++n) {
        re += stereo[i] * std::cos(2 * M_PI * hz * double(n) / kRate);
        im += stereo[i] * std::sin(2 * M_PI * hz * double(n) / kRate);
    }
    return n ? 2.0 * std::hypot(re, im) / double(n) : 0.0;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string hexBytes(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, as a negative char would index before the digits.
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string randomBytes(size_t n, uint32_t seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes whatever the
    // library.
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

}  // namespace testing_support
