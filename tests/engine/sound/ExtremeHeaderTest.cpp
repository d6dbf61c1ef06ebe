// WAV files whose header claims rates and channel counts at their extremes.
// Whatever a file claims, opening and playing it takes bounded memory: the
// converter once made one buffer for a whole packet, 1.4 GB for 4 KB at
// 1 Hz, and a larger one ended the program. Each case runs in a child
// process under an address-space limit, so a fault cannot take the machine.

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Room for the library, its threads and FFmpeg's tables beyond what the
// process already maps.
constexpr rlim_t kHeadroom = rlim_t(768) << 20;

std::string le16(uint32_t v)
{
    return {char(v), char(v >> 8)};
}

std::string le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

struct HeaderCase {
    const char* label;
    uint32_t rate;
    uint32_t channels;
    uint32_t blockAlign;
    uint32_t bits;
    uint32_t dataBytes;
    bool plays;  // opens and plays on; else refused (or ended) cleanly
};

std::ostream& operator<<(std::ostream& os, const HeaderCase& c)
{
    return os << c.label;
}

// PCM with the header's fields as given, over a ramp of bytes.
std::string wav(const HeaderCase& c)
{
    std::string data(c.dataBytes, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 37) & 0xFF);
    const std::string fmt =
        le16(1) + le16(c.channels) + le32(c.rate) + le32(c.rate * c.blockAlign) + le16(c.blockAlign) + le16(c.bits);
    const std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(uint32_t(data.size())) + data;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// A figure of /proc/self/status, in kB.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

enum ChildExit { Played = 0, Refused = 1, Ended = 2, Silent = 3, Threw = 4 };

// In the child: open as the player does, play, render a second.
ChildExit openAndPlay(const std::string& path)
{
    if (!kSanitized) {
        // Sanitizers map terabytes of shadow memory: there the fuzz
        // targets' malloc limit guards instead.
        const rlim_t limit = (rlim_t(statusKb("VmSize:")) << 10) + kHeadroom;
        const rlimit lim{limit, limit};
        setrlimit(RLIMIT_AS, &lim);
    }
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    const uint32_t h = lib.StreamCreateFile(path, 0, 0, SAMPLE_FX);
    if (h == 0)
        return Refused;
    lib.ChannelPlay(h, false);
    auto* out = static_cast<ManualOutput*>(lib.output());
    bool heard = false;
    for (int i = 0; i < 11; ++i) {
        for (float s : out->render(4096))
            heard = heard || s != 0.0f;
    }
    if (lib.ChannelIsActive(h) != Activity::Playing)
        return Ended;
    return heard ? Played : Silent;
}

class ExtremeHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ExtremeHeader, PlaysOrIsRefusedInBoundedMemory)
{
    const HeaderCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = dir.file("extreme.wav");
    testing_support::writeFile(path, wav(c));

    const long before = statusKb("VmRSS:");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60);  // a hang ends as a signal
        try {
            _exit(openAndPlay(path));
        } catch (...) {
            _exit(Threw);  // never back into the test runner
        }
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status)
                                   << (WTERMSIG(status) == SIGABRT ? " (abort: out of memory?)" : "");
    if (c.plays)
        EXPECT_EQ(WEXITSTATUS(status), Played) << "0 played, 1 refused, 2 ended, 3 silent, 4 threw";
    else
        EXPECT_TRUE(WEXITSTATUS(status) != Played && WEXITSTATUS(status) != Threw)
            << "exit " << WEXITSTATUS(status) << ": a header no audio has played, or threw";
    if (!kSanitized) {
        EXPECT_LT(usage.ru_maxrss - before, 200 << 10) << "kB the child took beyond the test's own";
    }
}

INSTANTIATE_TEST_SUITE_P(Wav, ExtremeHeader,
                         ::testing::Values(HeaderCase{"1 Hz stereo", 1, 2, 4, 16, 48000, true},
                                           HeaderCase{"1 Hz mono 8 bit", 1, 1, 1, 8, 4096, true},
                                           HeaderCase{"1 Hz, 64 KB blocks", 1, 1, 65534, 16, 200000, true},
                                           HeaderCase{"2 Hz, 8 channels", 2, 8, 16, 16, 64000, true},
                                           HeaderCase{"768 kHz", 768000, 2, 4, 16, 4000000, true},
                                           HeaderCase{"rate 0", 0, 2, 4, 16, 4000, false},
                                           HeaderCase{"rate 2^31 - 1", 2147483647u, 2, 4, 16, 4000, false},
                                           HeaderCase{"rate 2^32 - 1", 4294967295u, 2, 4, 16, 4000, false},
                                           HeaderCase{"0 channels", 44100, 0, 4, 16, 4000, false},
                                           HeaderCase{"65535 channels", 44100, 65535, 65534, 16, 400000, false},
                                           HeaderCase{"65 channels", 44100, 65, 130, 16, 52000, false}));

}  // namespace
