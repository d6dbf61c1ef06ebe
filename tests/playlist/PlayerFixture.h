#pragma once
// The player over a sound library whose output the test pulls, with tiny
// real tracks to step through.

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"

class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() : lib(snd::manualOutputFactory()), player(nullptr, &lib) {}

    // n tiny tracks t0.wav, t1.wav, ...
    QStringList tracks(int n, const std::string& prefix = "t")
    {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            const std::string path = dir.file(prefix + std::to_string(i) + ".wav");
            testing_support::writeWav(path, testing_support::sine(440, 0.1, 44100, 2, 0.3), 44100, 2);
            out << QString::fromStdString(path);
        }
        return out;
    }
    QString playing() const { return player.GetFileName(); }

    testing_support::TempDir dir;
    snd::SoundLibrary lib;
    TAudioObject player;
};
