// The key table: 46 virtual key codes and their commands. Shift, Ctrl and
// Alt are not looked at. A list command does nothing while the playlist is
// hidden, but its key is still taken.

#include <QListView>
#include <QSlider>

#include "playlist/AudioObject.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/SpeedButton.h"

// Turns a virtual key code into an action on the player, a knob, an equalizer slider or a window
// button. The event filter calls KeyCommand before the target widget sees the key; true makes it
// swallow the event, false lets the event go on. Ranges of codes for the sliders are tested first,
// then a switch handles the single keys. Keys for the playlist ask listShown, so what they do
// depends on the current panel layout.
bool TForm1::listShown() const
{
    return !pnlList->isHidden();
}

bool TForm1::KeyCommand(int virtualKey)
{
    // Quit has already stopped the player and the timers, so from here on a key is swallowed
    // without starting anything again.
    if (FQuitting)
        return true;
    const bool list = listShown();
    // '1' moves slider 0 and '9' slider 8. '0' lies below '1' in code order, so the switch handles
    // it separately as slider 9.
    if (virtualKey >= '1' && virtualKey <= '9') {
        IncTrackBar(TrackBars[size_t(virtualKey - '1')]);
        return true;
    }
    // The lowering keys run without a gap: 112 gives slider 0 and 121 gives slider 9.
    if (virtualKey >= 112 && virtualKey <= 121) {
        DecTrackBar(TrackBars[size_t(virtualKey - 112)]);
        return true;
    }
    switch (virtualKey) {
    case 8:  // Backspace
        FPlayer->Stop();
        break;
    case 27:  // Escape: mute
        KnobVol->SetPosition(0);
        break;
    case 33:  // Page Up
        IncKnob(KnobVol, kVolumeKeyStep);
        break;
    case 34:  // Page Down
        DecKnob(KnobVol, kVolumeKeyStep);
        break;
    case 36:  // Home
        if (list) {
            ListBox->setFocus();
            selectIndex(0);
        }
        break;
    case 37: {  // Left: one second back
        // Clamped at the start: from 400 the target is -600, so the position becomes 0.
        const int target = FPlayer->GetPosition() - 1000;
        FPlayer->SetPosition(target > 0 ? target : 0);
        break;
    }
    case 39: {  // Right: one second on
        // Clamped at the end: at 9500 of 10000 the target 10500 becomes 10000.
        const int target = FPlayer->GetPosition() + 1000;
        const int length = FPlayer->GetLength();
        FPlayer->SetPosition(target < length ? target : length);
        break;
    }
    case '0':
        IncTrackBar(TrackBars[9]);
        break;
    case 'B':
        if (list) {
            // Before the track starts, this revives any timer that a failing tick had stopped; a
            // state change alone would leave it stopped.
            RestartTimers();
            FPlayer->PlayTrack(selectedIndex());
        }
        break;
    case 'C':
        if (list)
            btnClear->click();
        break;
    case 'D':
        if (list)
            btnDown->click();
        break;
    case 'F':
        myFolderOpen();
        break;
    case 'G':
        FPlayer->PlayPrevious();
        break;
    case 'H':
        btnPlayClick();
        break;
    case 'J':
        FPlayer->Pause();
        break;
    case 'L':
        FPlayer->PlayNext();
        break;
    case 'M':
        KnobPan->SetPosition(0);
        break;
    case 'N':
        KnobVol->SetPosition(50);
        break;
    case 'O':
        myFileOpen();
        break;
    case 'P':
        btnEqFlat->click();
        break;
    case 'Q':
        if (list)
            btnDelete->click();
        break;
    case 'R':
        if (list)
            btnNamhen->click();
        break;
    case 'S':
        if (list)
            btnSave->click();
        break;
    case 'U':
        if (list)
            btnUp->click();
        break;
    case 'W':
        btnFormSize->click();
        break;
    case 'X':
        IncKnob(KnobPan, kPanKeyStep);
        break;
    case 'Z':
        DecKnob(KnobPan, kPanKeyStep);
        break;
    // An unlisted key stays free for the filter's paste check and then for the focused widget.
    default:
        return false;
    }
    return true;
}
