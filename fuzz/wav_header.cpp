// WAV headers whose fields the fuzz bytes choose, mostly from their
// extremes (rates of 0, 1 and 2^32 - 1 Hz, no channels or 65535, huge
// blocks, sizes that lie), over sample data from the rest of the bytes,
// sometimes followed by zeros. Opened and played as a file: whatever the
// header claims, nothing crashes and memory stays bounded (libFuzzer's
// malloc and RSS limits).

#include <string>

#include "ScratchFolder.h"
#include "SoundRun.h"
#include "engine/sound/SoundLibrary.h"

namespace {

// Takes the header's fields from the front of the fuzz bytes.
class Fields {
public:
    Fields(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    // One of `choices`, or now and then any value of `bytes` bytes.
    template <size_t N>
    uint32_t pick(const uint32_t (&choices)[N], int bytes)
    {
        const uint8_t which = next();
        if (which < 0xF0)
            return choices[which % N];
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(next()) << (8 * i);
        return v;
    }
    uint8_t next() { return FAt < FSize ? FData[FAt++] : 0; }
    std::string rest() const { return std::string(reinterpret_cast<const char*>(FData) + FAt, FSize - FAt); }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

void put(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr uint32_t kFormats[] = {1, 3, 1, 2, 6, 7, 0x11, 0x55, 0xFFFE, 0};
    static constexpr uint32_t kChannels[] = {1, 2, 0, 3, 6, 8, 64, 65, 255, 256, 65535};
    static constexpr uint32_t kRates[] = {44100, 1,     0,     2,      100,    1000,   7999,       8000,
                                          22050, 48000, 96000, 192000, 768000, 768001, 0x7FFFFFFF, 0xFFFFFFFF};
    static constexpr uint32_t kBits[] = {16, 8, 24, 32, 0, 1, 4, 12, 64, 65535};
    static constexpr uint32_t kAligns[] = {0, 1, 2, 4, 6, 8, 65534, 65535, 1024};
    static constexpr uint32_t kSizes[] = {0, 1, 2, 3, 4};  // what the data and RIFF sizes say, see below
    static constexpr uint32_t kTails[] = {0, 0, 0, 1, 4096, 65536};

    Fields fields(data, size);
    const uint32_t format = fields.pick(kFormats, 2);
    const uint32_t channels = fields.pick(kChannels, 2);
    const uint32_t rate = fields.pick(kRates, 4);
    const uint32_t bits = fields.pick(kBits, 2);
    uint32_t align = fields.pick(kAligns, 2);
    if (align == 0)
        align = channels * ((bits + 7) / 8);  // what a writer would put
    const uint32_t dataSays = fields.pick(kSizes, 4);
    const uint32_t riffSays = fields.pick(kSizes, 4);
    const uint32_t tail = fields.pick(kTails, 2) & 0xFFFF;
    const std::string samples = fields.rest();

    // 0: the true size; 1: none; 2: the largest; 3: half; 4: twice.
    const auto claim = [](uint32_t says, uint32_t truth) -> uint32_t {
        switch (says) {
        case 0:
            return truth;
        case 1:
            return 0;
        case 2:
            return 0xFFFFFFFF;
        case 3:
            return truth / 2;
        case 4:
            return truth * 2;
        default:
            return says;
        }
    };
    std::string fmt;
    put(fmt, format, 2);
    put(fmt, channels, 2);
    put(fmt, rate, 4);
    put(fmt, rate * align, 4);
    put(fmt, align, 2);
    put(fmt, bits, 2);
    if (format == 0xFFFE) {
        // The extensible form: valid bits, channel mask, PCM's GUID.
        put(fmt, 22, 2);
        put(fmt, bits, 2);
        put(fmt, 0x3, 4);
        fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    }
    std::string body = "WAVEfmt ";
    put(body, uint32_t(fmt.size()), 4);
    body += fmt + "data";
    put(body, claim(dataSays, uint32_t(samples.size())), 4);
    body += samples;
    std::string file = "RIFF";
    put(file, claim(riffSays, uint32_t(body.size())), 4);
    file += body + std::string(tail, '\0');

    auto& lib = fuzzing::fuzzLibrary();
    const std::string path = fuzzing::ScratchFolder::instance().write(
        "header.wav", reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (const uint32_t handle = lib.StreamCreateFile(path, 0, 0, snd::SAMPLE_FX))
        fuzzing::playBriefly(lib, handle, false);
    return 0;
}
