// The output gain in an Opus file's header is the decoder's to apply, and
// FFmpeg's does: an R128 gain tag, which is relative to the sound with it
// applied, needs nothing added for it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "TaggedFiles.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"

using namespace snd;

namespace {

uint32_t oggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Sets the output gain (dB in Q7.8) of the OpusHead on the file's first
// page, and the page's checksum with it.
bool setOutputGain(std::string& file, int16_t q78)
{
    if (file.compare(0, 4, "OggS") != 0 || file.size() < 28)
        return false;
    const size_t segments = uint8_t(file[26]);
    size_t length = 0;
    for (size_t i = 0; i < segments; ++i)
        length += uint8_t(file[27 + i]);
    const size_t head = 27 + segments;
    if (file.compare(head, 8, "OpusHead") != 0 || file.size() < head + length)
        return false;
    file[head + 16] = char(uint16_t(q78) & 0xFF);
    file[head + 17] = char(uint16_t(q78) >> 8);
    std::string page = file.substr(0, head + length);
    page.replace(22, 4, 4, '\0');
    const uint32_t crc = oggCrc(page);
    for (int i = 0; i < 4; ++i)
        file[22 + size_t(i)] = char(crc >> (8 * i));
    return true;
}

double heardAmplitude(const std::string& path)
{
    SoundLibrary lib(manualOutputFactory());
    lib.Init(-1, 44100, 0, nullptr);
    const uint32_t stream = lib.StreamCreateFile(path, 0, 0, 0);
    EXPECT_NE(stream, 0u) << path;
    lib.ChannelPlay(stream, false);
    auto* out = static_cast<ManualOutput*>(lib.output());
    out->render(4410);
    return testing_support::amplitudeAt(out->render(22050), 1000);
}

TEST(OpusOutputGain, DecoderAppliesTheHeadersGain)
{
    testing_support::TempDir dir;
    const std::string plain = dir.file("plain.opus");
    ASSERT_TRUE(testing_support::writeTaggedTone(plain, {{"R128_TRACK_GAIN", "0"}}, {.amplitude = 0.1}));
    std::string bytes = testing_support::readFile(plain);
    ASSERT_TRUE(setOutputGain(bytes, 6 * 256));
    const std::string raised = dir.file("raised.opus");
    testing_support::writeFile(raised, bytes);

    const double before = heardAmplitude(plain);
    ASSERT_NEAR(before, 0.1, 0.01);
    EXPECT_NEAR(20 * std::log10(heardAmplitude(raised) / before), 6.0, 0.1);
}

}  // namespace
