#pragma once
// An engine on its own sound library whose output the test pulls by hand:
// time advances only when the test renders, in 10 ms steps with the end
// watch run after each, as its timer would.

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "WaitUntil.h"
#include "engine/AudioEngine.h"
#include "engine/sound/SoundLibrary.h"

class EngineTest : public ::testing::Test {
public:
    static constexpr int kRate = 44100;

protected:
    EngineTest() : lib(snd::manualOutputFactory()), engine(nullptr, &lib) {}

    // Renders ms of output, running the end watch every 10 ms.
    std::vector<float> render(int ms)
    {
        std::vector<float> out;
        out.reserve(size_t(ms) * kRate / 1000 * 2);
        for (int t = 0; t < ms; t += 10) {
            auto block = static_cast<snd::ManualOutput*>(lib.output())->render(kRate / 100);
            out.insert(out.end(), block.begin(), block.end());
            engine.CheckTrackEnd();
        }
        return out;
    }

    // Waits (without rendering) until an address opening in the background
    // has opened or failed; false when it still opens after ms.
    bool waitForOpen(int ms = 8000)
    {
        return testing_support::waitUntil([&] { return !engine.Opening(); }, std::chrono::milliseconds(ms),
                                          std::chrono::milliseconds(1));
    }

    // Renders until the end watch ends the track; the ms it took, or -1.
    int renderUntilEnded(int limitMs = 10000)
    {
        for (int t = 0; t < limitMs; t += 10) {
            render(10);
            if (engine.State == TAudioEngine::kStateEnded)
                return t + 10;
        }
        return -1;
    }

    std::string wav(const std::string& name, const std::vector<float>& samples, int rate = kRate, int channels = 2,
                    int bits = 16, bool isFloat = false)
    {
        const std::string path = dir.file(name);
        testing_support::writeWav(path, samples, rate, channels, bits, isFloat);
        return path;
    }

    std::string tone(double hz, double seconds = 1.0, double amplitude = 0.5)
    {
        return wav("tone" + std::to_string(int(hz)) + "_" + std::to_string(amplitude) + ".wav",
                   testing_support::sine(hz, seconds, kRate, 2, amplitude));
    }

    static double amplitudeAt(const std::vector<float>& s, double hz, int channel = 0)
    {
        return testing_support::amplitudeAt(s, hz, channel);
    }

    static double peak(const std::vector<float>& s, int channel, size_t fromFrame = 0)
    {
        double p = 0;
        for (size_t i = fromFrame * 2 + size_t(channel); i < s.size(); i += 2)
            p = std::max(p, double(std::fabs(s[i])));
        return p;
    }

    // First frame whose sample in channel 0 reaches the threshold; -1 if none.
    static long firstSound(const std::vector<float>& s, double threshold = 0.05)
    {
        for (size_t i = 0; i < s.size(); i += 2)
            if (std::fabs(s[i]) >= threshold)
                return long(i / 2);
        return -1;
    }

    testing_support::TempDir dir;
    snd::SoundLibrary lib;
    TAudioEngine engine;
};
