#pragma once
// The real main window, offscreen, with its settings file and readme folder
// in a temporary folder and a sound library whose output the test pulls by
// hand. Timers are not waited for: tests call the tick handlers.

#include <memory>
#include <utility>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"

class FormTest : public ::testing::Test {
protected:
    // An empty factory gives the library its real device.
    explicit FormTest(snd::OutputFactory output = snd::manualOutputFactory()) : lib(std::move(output)) {}

    QString settingsFile() const { return QString::fromStdString(dir.file("quavix.ini")); }

    TForm1& make(const QStringList& arguments = {})
    {
        TFormOptions options;
        options.settingsFile = settingsFile();
        options.exeFolder = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
        options.arguments = arguments;
        options.library = &lib;
        form = std::make_unique<TForm1>(options);
        return *form;
    }

    TForm1& shown(const QStringList& arguments = {})
    {
        make(arguments);
        form->show();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
        return *form;
    }

    // Renders ms of sound, running the engine's end watch every 10 ms.
    void render(int ms)
    {
        auto* output = static_cast<snd::ManualOutput*>(lib.output());
        for (int t = 0; t < ms; t += 10) {
            output->render(441);
            form->player().CheckTrackEnd();
        }
    }

    int renderUntilEnded(int limitMs = 10000)
    {
        for (int t = 0; t < limitMs; t += 10) {
            render(10);
            if (form->player().State == TAudioEngine::kStateEnded)
                return t + 10;
        }
        return -1;
    }

    QString track(const std::string& name, double seconds = 1.0)
    {
        const std::string path = dir.file(name);
        testing_support::writeWav(path, testing_support::sine(440, seconds, 44100, 2, 0.3), 44100, 2);
        return QString::fromStdString(path);
    }

    void closeWindow()
    {
        form.reset();  // writes the settings
    }

    testing_support::TempDir dir;
    snd::SoundLibrary lib;
    std::unique_ptr<TForm1> form;
};
