/*
 * Shows a form wired to its own manual-output library and handles the pending events before a
 * benchmark drives it.
 */
#pragma once
// The real main window, offscreen, playing into an output nobody pulls.

#include <QApplication>
#include <QString>

#include <memory>

#include "engine/sound/SoundLibrary.h"
#include "engine/sound/output/Output.h"
#include "ui/MainForm.h"

class BenchWindow {
public:
    explicit BenchWindow(const QString& settingsFile) : FLibrary(snd::manualOutputFactory())
    {
        TFormOptions options;
        options.settingsFile = settingsFile;
        options.library = &FLibrary;
        FForm = std::make_unique<TForm1>(options);
        FForm->show();
        QApplication::processEvents();
    }
    TForm1& form() { return *FForm; }

private:
    // Must stay declared before FForm: members die in reverse order, and the form is given this
    // library's address.
    snd::SoundLibrary FLibrary;
    std::unique_ptr<TForm1> FForm;
};
